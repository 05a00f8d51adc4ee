# Checks that read the sources without building them: `format-check` fails
# on a source that clang-format would change, `cppcheck` on any finding,
# `tidy-windows` on any finding of clang-tidy in the sources of the .exe and
# of the Windows suite's helpers. (clang-tidy reads the rest in the checks
# preset, as part of the build.)

file(GLOB checked_sources CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/*.cc ${CMAKE_SOURCE_DIR}/tests/*.cc
  ${CMAKE_SOURCE_DIR}/demo/*.cc ${CMAKE_SOURCE_DIR}/bench/*.cc
  ${CMAKE_SOURCE_DIR}/fuzz/*.cc)
file(GLOB checked_headers CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/*.h ${CMAKE_SOURCE_DIR}/tests/*.h
  ${CMAKE_SOURCE_DIR}/tests/scan_support/*.h)

find_program(FIX_NPCS_CLANG_FORMAT NAMES clang-format clang-format-14)
if(FIX_NPCS_CLANG_FORMAT)
  add_custom_target(format-check
    COMMAND ${FIX_NPCS_CLANG_FORMAT} --dry-run -Werror
      ${checked_sources} ${checked_headers}
    VERBATIM)
endif()

find_program(FIX_NPCS_CPPCHECK cppcheck)
if(FIX_NPCS_CPPCHECK)
  # Headers are checked through the sources that include them; the tests'
  # config.h is the one this build generates. useStlAlgorithm is off: a
  # plain loop that appends reads better here than std::transform with a
  # back_inserter. From 2.11 on, cppcheck limits its analysis of branches
  # unless told otherwise, and says so as a finding: every branch is
  # analysed instead, which takes a second.
  execute_process(COMMAND ${FIX_NPCS_CPPCHECK} --version
    OUTPUT_VARIABLE cppcheck_version OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX MATCH "[0-9]+[.][0-9]+" cppcheck_version "${cppcheck_version}")
  set(cppcheck_every_branch)
  if(cppcheck_version VERSION_GREATER_EQUAL 2.11)
    set(cppcheck_every_branch --check-level=exhaustive)
  endif()
  add_custom_target(cppcheck
    COMMAND ${FIX_NPCS_CPPCHECK} --language=c++ --std=c++17 --quiet
      --error-exitcode=1 ${cppcheck_every_branch}
      --enable=warning,style,performance,portability --inline-suppr
      --library=googletest --library=posix --suppress=useStlAlgorithm
      -I ${CMAKE_SOURCE_DIR}/src -I ${CMAKE_SOURCE_DIR}/tests
      -I ${CMAKE_SOURCE_DIR}/tests/scan_support -I ${CMAKE_BINARY_DIR}/tests/suite
      ${checked_sources}
    VERBATIM)
endif()

# Sources the native build does not otherwise compile, compiled in the
# checks preset so that clang-tidy reads them as the rest: the zip's script
# cases, which only the suite under Wine runs (tests/suite), and the
# fuzzer, which only the fuzz preset builds, with clang.
if(CMAKE_CXX_CLANG_TIDY AND NOT FIX_NPCS_FUZZ)
  add_library(scan_fuzzer_checked OBJECT ${CMAKE_SOURCE_DIR}/fuzz/scan_fuzzer.cc)
  target_link_libraries(scan_fuzzer_checked PRIVATE fix_npcs_core scan_support)
endif()

# The Windows side, read by clang-tidy as the .exe is built: clang's
# x86_64-w64-mingw32 target, with mingw-w64's headers, and the C++ library
# headers of mingw-w64's g++, which clang finds only when told (Debian
# installs them under a version named after GCC's, 12-posix or 14-posix).
# Every source of the .exe and of the suite's helpers, as their own build
# lists them (cmake/tidy_windows.cmake), since target.h reads otherwise for
# Windows.
find_program(FIX_NPCS_CLANG_TIDY NAMES clang-tidy clang-tidy-14)
find_program(FIX_NPCS_MINGW_CXX NAMES x86_64-w64-mingw32-g++-posix)
if(FIX_NPCS_CLANG_TIDY AND FIX_NPCS_MINGW_CXX)
  execute_process(COMMAND ${FIX_NPCS_MINGW_CXX} -xc++ -E -v -
    INPUT_FILE /dev/null OUTPUT_QUIET ERROR_VARIABLE search
    RESULT_VARIABLE result)
  string(REGEX MATCH "search starts here:\n(.*)End of search list" ignored
    "${search}")
  string(REGEX MATCHALL "[^ \n]+/include/c[+][+][^ \n]*" library_headers
    "${CMAKE_MATCH_1}")
  if(NOT result EQUAL 0 OR NOT library_headers)
    message(FATAL_ERROR "${FIX_NPCS_MINGW_CXX} names no C++ library headers")
  endif()
  set(windows_header_arguments)
  foreach(folder IN LISTS library_headers)
    list(APPEND windows_header_arguments -isystem ${folder})
  endforeach()
  add_custom_target(tidy-windows
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR}
      -DWORK=${CMAKE_BINARY_DIR}/tidy-windows
      -DCLANG_TIDY=${FIX_NPCS_CLANG_TIDY}
      "-DARGUMENTS=${windows_header_arguments}"
      -P ${CMAKE_SOURCE_DIR}/cmake/tidy_windows.cmake
    USES_TERMINAL VERBATIM)
endif()
