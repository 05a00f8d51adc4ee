# Fails unless `cmake --install BUILD --prefix DIR`, as a packager runs it,
# puts into a fresh DIR exactly the program in bin/, the same bytes as the
# build's, and its README, license and changelog in share/doc/fix_npcs/.
# DIR is BUILD/install-check, removed on success and kept on failure.
#
#   cmake -DBUILD=... -DSOURCE=... -P check_install.cmake

cmake_minimum_required(VERSION 3.25)

set(prefix ${BUILD}/install-check)
file(REMOVE_RECURSE ${prefix})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${output}")
endif()

file(GLOB_RECURSE installed RELATIVE ${prefix} LIST_DIRECTORIES false
  ${prefix}/*)
list(SORT installed)
set(expected bin/fix_npcs share/doc/fix_npcs/CHANGELOG.md
  share/doc/fix_npcs/LICENSE share/doc/fix_npcs/README.md)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed ${installed}, not ${expected}")
endif()

foreach(pair IN ITEMS "bin/fix_npcs=${BUILD}/fix_npcs"
    "share/doc/fix_npcs/README.md=${SOURCE}/README.md"
    "share/doc/fix_npcs/LICENSE=${SOURCE}/LICENSE"
    "share/doc/fix_npcs/CHANGELOG.md=${SOURCE}/CHANGELOG.md")
  string(REGEX MATCH "^([^=]*)=(.*)$" ignored "${pair}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
    ${prefix}/${CMAKE_MATCH_1} ${CMAKE_MATCH_2} RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(FATAL_ERROR "${CMAKE_MATCH_1} is not ${CMAKE_MATCH_2}")
  endif()
endforeach()
file(REMOVE_RECURSE ${prefix})
message(STATUS "cmake --install put the program and its documents in place")
