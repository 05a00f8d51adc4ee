# clang-tidy over the sources of fix_npcs.exe and of the Windows suite's
# helpers, listed by their own build: the program and its tests are
# configured for Windows with mingw-w64 in WORK, and every C++ source that
# its compile commands name is read, with clang's x86_64-w64-mingw32
# target and ARGUMENTS (the headers of mingw-w64's g++). So a source added
# to the .exe or to a helper is read without being named here. (The suite
# itself is built for this machine, and clang-tidy reads it there.)
cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/run_checked.cmake")

run_checked(${CMAKE_COMMAND} -S "${SOURCE}" -B "${WORK}"
  "-DCMAKE_TOOLCHAIN_FILE=${SOURCE}/cmake/mingw-w64.cmake"
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
  LOG "${WORK}.log")
file(READ "${WORK}/compile_commands.json" commands)
string(JSON count LENGTH "${commands}")
set(sources)
if(count GREATER 0)
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    string(JSON source GET "${commands}" ${index} file)
    if(source MATCHES "[.]cc$")
      list(APPEND sources "${source}")
    endif()
  endforeach()
endif()
if(NOT "${SOURCE}/src/fix_npcs.cc" IN_LIST sources)
  message(FATAL_ERROR "the .exe's build in ${WORK} compiles no src/fix_npcs.cc")
endif()
list(REMOVE_DUPLICATES sources)
list(SORT sources)
list(JOIN sources "\n  " listed)
message(STATUS "The .exe's sources:\n  ${listed}")

run_checked(${CLANG_TIDY} --quiet --warnings-as-errors=* ${sources}
  -- --target=x86_64-w64-mingw32 -std=c++17 -I "${SOURCE}/src" ${ARGUMENTS})
