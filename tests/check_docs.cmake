# Fails where the docs in SOURCE have drifted from what the build makes:
# - a version that a reader copies (an archive's or its folder's name,
#   fix_npcs-X.Y.Z, "fix_npcs X.Y.Z", "version X.Y.Z", or a tag, vX.Y.Z)
#   in README.md, docs/*.md or the zip's README differs from VERSION, the
#   one project() sets;
# - the newest entry of CHANGELOG.md is not VERSION;
# - a command in those docs or in .ci/run names a preset that
#   CMakePresets.json does not define for that command;
# - a file of src/ or tests/ that git tracks (every file there, where the
#   source is no git checkout) is missing from its folder's table in the
#   part "Layout" of docs/development.md, where it is named, in
#   backticks, by its path within that folder.

cmake_minimum_required(VERSION 3.25)

file(GLOB docs "${SOURCE}/docs/*.md")
list(APPEND docs "${SOURCE}/README.md" "${SOURCE}/packaging/README.txt.in")
set(problems "")

foreach(doc IN LISTS docs)
  file(READ "${doc}" text)
  string(REGEX MATCHALL "fix_npcs[- ][0-9]+\\.[0-9]+\\.[0-9]+|[Vv]ersion [0-9]+\\.[0-9]+\\.[0-9]+| v[0-9]+\\.[0-9]+\\.[0-9]+"
    versions "${text}")
  foreach(mention IN LISTS versions)
    string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+$" version "${mention}")
    if(NOT version STREQUAL VERSION)
      string(APPEND problems "${doc}: \"${mention}\", not ${VERSION}\n")
    endif()
  endforeach()
endforeach()

file(READ "${SOURCE}/CHANGELOG.md" changelog)
string(REGEX MATCH "\n## ([0-9]+\\.[0-9]+\\.[0-9]+)" newest "${changelog}")
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  string(APPEND problems
    "CHANGELOG.md: the newest entry is ${CMAKE_MATCH_1}, not ${VERSION}\n")
endif()

# The presets of each kind, as the command that takes them names the kind.
file(READ "${SOURCE}/CMakePresets.json" presets)
foreach(kind IN ITEMS configure build test package workflow)
  set(${kind}_presets "")
  string(JSON count ERROR_VARIABLE missing LENGTH "${presets}" ${kind}Presets)
  if(missing)
    continue()
  endif()
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    string(JSON name GET "${presets}" ${kind}Presets ${index} name)
    list(APPEND ${kind}_presets "${name}")
  endforeach()
endforeach()

foreach(doc IN LISTS docs ITEMS "${SOURCE}/.ci/run")
  file(READ "${doc}" text)
  string(REGEX MATCHALL
    "(cmake --workflow|cmake --build|cmake|ctest|cpack) --preset [a-z0-9-]+"
    commands "${text}")
  foreach(command IN LISTS commands)
    string(REGEX MATCH "^(.*) --preset (.*)$" ignored "${command}")
    set(program "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    if(program STREQUAL "cmake --workflow")
      set(kind workflow)
    elseif(program STREQUAL "cmake --build")
      set(kind build)
    elseif(program STREQUAL "cmake")
      set(kind configure)
    elseif(program STREQUAL "ctest")
      set(kind test)
    else()
      set(kind package)
    endif()
    if(NOT name IN_LIST ${kind}_presets)
      string(APPEND problems "${doc}: \"${command}\": no ${kind} preset ${name}\n")
    endif()
  endforeach()
endforeach()

set(development "${SOURCE}/docs/development.md")
file(READ "${development}" map)
string(FIND "${map}" "\n## Layout\n" layout)
string(FIND "${map}" "\n`tests/`" tests_table)
if(layout EQUAL -1 OR tests_table LESS layout)
  string(APPEND problems "${development}: no part \"Layout\" with a "
    "table for src/ and then one for tests/\n")
else()
  math(EXPR src_length "${tests_table} - ${layout}")
  string(SUBSTRING "${map}" ${layout} ${src_length} src_table)
  string(SUBSTRING "${map}" ${tests_table} -1 tests_table)
  execute_process(COMMAND git -C "${SOURCE}" ls-files -- src tests
    OUTPUT_VARIABLE tracked RESULT_VARIABLE result ERROR_QUIET)
  if(result EQUAL 0)
    string(REGEX MATCHALL "[^\n]+" tracked "${tracked}")
  else()
    file(GLOB_RECURSE tracked RELATIVE "${SOURCE}"
      "${SOURCE}/src/*" "${SOURCE}/tests/*")
  endif()
  foreach(file IN LISTS tracked)
    string(REGEX MATCH "^(src|tests)/(.*)$" ignored "${file}")
    string(FIND "${${CMAKE_MATCH_1}_table}" "`${CMAKE_MATCH_2}`" at)
    if(at EQUAL -1)
      string(APPEND problems
        "${development}: the layout map does not name ${file}\n")
    endif()
  endforeach()
endif()

if(problems)
  message(FATAL_ERROR "the docs have drifted:\n${problems}")
endif()
message(STATUS "the docs name version ${VERSION} and presets that exist, "
  "and the layout map every file of src/ and tests/")
