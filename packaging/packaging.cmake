# Installation and the release archives: fix_npcs-<version>-win64.zip from
# the Windows build, fix_npcs-<version>-Linux.tar.gz from the Linux one.

# Players unpack an archive into the game's folder, so no file in either
# may take the name of one of the game's.
if(WIN32)
  # The zip's files sit at its top, where the program must land, and each
  # is named after the program. Its texts have CRLF line ends, for Notepad
  # and for cmd, which reads a script with LF line ends wrongly.
  install(TARGETS fix_npcs RUNTIME DESTINATION .)
  configure_file(packaging/README.txt.in fix_npcs-README.txt
    NEWLINE_STYLE CRLF @ONLY)
  # The script that a double-click starts: it runs the program in its own
  # folder and waits for a key, so that the program's line stays on screen.
  configure_file(packaging/fix_npcs-run.bat.in fix_npcs-run.bat
    NEWLINE_STYLE CRLF @ONLY)
  # The license holds no @ signs, so nothing in it is substituted.
  configure_file(LICENSE fix_npcs-LICENSE.txt NEWLINE_STYLE CRLF @ONLY)
  install(FILES
    ${CMAKE_CURRENT_BINARY_DIR}/fix_npcs-README.txt
    ${CMAKE_CURRENT_BINARY_DIR}/fix_npcs-LICENSE.txt
    ${CMAKE_CURRENT_BINARY_DIR}/fix_npcs-run.bat
    DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  # `cmake --install`, for packagers: the program in bin/, its documents in
  # share/doc/fix_npcs.
  install(TARGETS fix_npcs RUNTIME DESTINATION bin)
  install(FILES README.md LICENSE CHANGELOG.md DESTINATION share/doc/fix_npcs)
  # The tar.gz, for players: one top folder named like the archive, holding
  # the program, its README and its license. A component of its own, which
  # `cmake --install` leaves out.
  install(TARGETS fix_npcs RUNTIME DESTINATION . COMPONENT archive
    EXCLUDE_FROM_ALL)
  # Its README is README.md less what is for developers, whose links lead
  # to what only the source holds: the part "Build and test", and the line
  # near the top that points to it.
  file(READ README.md readme)
  string(REGEX REPLACE "\n[^\n]*\\]\\(#build-and-test\\)[^\n]*\n" ""
    readme "${readme}")
  string(FIND "${readme}" "\n## Build and test\n" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "README.md has no part \"## Build and test\"")
  endif()
  string(SUBSTRING "${readme}" 0 ${start} archive_readme)
  math(EXPR heading "${start} + 1")
  string(SUBSTRING "${readme}" ${heading} -1 developers)
  string(FIND "${developers}" "\n## " next_part)
  if(next_part EQUAL -1)
    string(APPEND archive_readme "\n")
  else()
    string(SUBSTRING "${developers}" ${next_part} -1 rest)
    string(APPEND archive_readme "${rest}")
  endif()
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/archive/README.md
    "${archive_readme}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS README.md)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/archive/README.md LICENSE
    DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL archive)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_GENERATOR TGZ)
  set(CPACK_SYSTEM_NAME Linux)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()

set(CPACK_PACKAGE_NAME fix_npcs)
set(CPACK_PACKAGE_VENDOR "fix_npcs")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Patches Karvossa so that the Qelari walk the streets of Orvelle again")
set(CPACK_PACKAGE_FILE_NAME
  "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME}")
# The Windows program comes stripped from the linker (see CMakeLists.txt).
if(NOT MINGW)
  set(CPACK_STRIP_FILES ON)
endif()

# The same commit gives the same archive, and each archive comes with its
# SHA-256 sum in the format `sha256sum -c` reads.
set(CPACK_FIX_NPCS_SOURCE_DIR "${CMAKE_SOURCE_DIR}")
# The date of the entries when the source is not a git checkout and
# SOURCE_DATE_EPOCH is not set: a fixed one, 2026-12-11 00:00 UTC.
set(CPACK_FIX_NPCS_FALLBACK_DATE 1796947200)
set(CPACK_POST_BUILD_SCRIPTS
  "${CMAKE_SOURCE_DIR}/packaging/reproducible_archives.cmake")
set(CPACK_PACKAGE_CHECKSUM SHA256)
include(CPack)
