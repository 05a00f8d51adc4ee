# Line and branch coverage of the program's own code by the whole suite,
# for both programs: every source is built with gcov's instrumentation, the
# program for this machine here, and fix_npcs.exe, cross-built with
# mingw-w64, in a build of its own in windows/, whose suite runs under Wine
# as part of this build's. The `coverage` target reports, with gcovr, what
# the suites' runs took of the program's sources alone (src/ less the unit
# tests beside them), for each program with its own compiler's gcov. It
# reports and never fails on a figure.

add_compile_options(--coverage)
add_link_options(--coverage)

# The .exe's build only counts: the build that makes it reports.
if(CMAKE_CROSSCOMPILING)
  return()
endif()

find_program(FIX_NPCS_GCOVR gcovr)
find_program(FIX_NPCS_MINGW_GCOV
  NAMES x86_64-w64-mingw32-gcov-posix x86_64-w64-mingw32-gcov)
find_program(FIX_NPCS_WINE wine)
if(NOT FIX_NPCS_GCOVR OR NOT FIX_NPCS_MINGW_GCOV OR NOT FIX_NPCS_WINE)
  message(FATAL_ERROR "coverage needs gcovr, and for the .exe mingw-w64 "
    "and Wine: apt-get install gcovr g++-mingw-w64-x86-64-posix wine wine64 "
    "wine64-preloader")
endif()

# The .exe, built as the windows preset builds it, but as this build is
# (Debug, with counts), and its suite, whose cases this build runs as its
# own, since CTest reads its test file as a folder of this one's.
include(ExternalProject)
set(windows_build ${CMAKE_BINARY_DIR}/windows)
ExternalProject_Add(windows_coverage
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${windows_build}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-w64.cmake
    -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    -DCMAKE_COMPILE_WARNING_AS_ERROR=${CMAKE_COMPILE_WARNING_AS_ERROR}
    -DFIX_NPCS_COVERAGE=ON
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)
file(WRITE ${CMAKE_BINARY_DIR}/windows_tests.cmake
  "subdirs(\"${windows_build}\")\n")
set_property(DIRECTORY APPEND PROPERTY
  TEST_INCLUDE_FILES ${CMAKE_BINARY_DIR}/windows_tests.cmake)

# gcovr looks for each program's counts among its own objects alone, not in
# the whole source tree, which holds other builds and whatever a test left
# there, nor in the other program's build.
set(coverage_filters
  --root ${CMAKE_SOURCE_DIR}
  --filter ${CMAKE_SOURCE_DIR}/src/
  --exclude ".*_test\\.cc$"
  # A branch that only a thrown exception or the compiler's own code takes
  # is no branch of this program's.
  --exclude-throw-branches
  --exclude-unreachable-branches)
set(native_counts ${CMAKE_BINARY_DIR}/CMakeFiles
  --object-directory ${CMAKE_BINARY_DIR} ${coverage_filters})
set(windows_counts ${windows_build}/CMakeFiles
  --object-directory ${windows_build} ${coverage_filters}
  --gcov-executable ${FIX_NPCS_MINGW_GCOV})
# Counts add up over runs, so the coverage workflow zeroes them after the
# build and before the suite.
add_custom_target(coverage-zero
  COMMAND find ${CMAKE_BINARY_DIR} -name *.gcda -delete
  VERBATIM)
set(report ${CMAKE_BINARY_DIR}/report)
add_custom_target(coverage
  COMMAND ${CMAKE_COMMAND} -E make_directory ${report}/windows
  COMMAND ${CMAKE_COMMAND} -E echo "The program built for this machine:"
  COMMAND ${FIX_NPCS_GCOVR} ${native_counts} --txt
  COMMAND ${FIX_NPCS_GCOVR} ${native_counts} --branches --txt
    --html-details ${report}/index.html
  COMMAND ${CMAKE_COMMAND} -E echo "fix_npcs.exe, run under Wine:"
  COMMAND ${FIX_NPCS_GCOVR} ${windows_counts} --txt
  COMMAND ${FIX_NPCS_GCOVR} ${windows_counts} --branches --txt
    --html-details ${report}/windows/index.html
  USES_TERMINAL VERBATIM)
