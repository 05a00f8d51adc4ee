# Fails where the docs in SOURCE have drifted from what the build makes:
# - a version that a reader copies (an archive's or its folder's name,
#   fix_npcs-X.Y.Z, or "version X.Y.Z") in README.md, docs/*.md or the
#   zip's README differs from VERSION, the one project() sets;
# - the newest entry of CHANGELOG.md is not VERSION;
# - a command in those docs or in .ci/run names a preset that
#   CMakePresets.json does not define for that command.

cmake_minimum_required(VERSION 3.25)

file(GLOB docs "${SOURCE}/docs/*.md")
list(APPEND docs "${SOURCE}/README.md" "${SOURCE}/packaging/README.txt.in")
set(problems "")

foreach(doc IN LISTS docs)
  file(READ "${doc}" text)
  string(REGEX MATCHALL "fix_npcs-[0-9]+\\.[0-9]+\\.[0-9]+|[Vv]ersion [0-9]+\\.[0-9]+\\.[0-9]+"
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

if(problems)
  message(FATAL_ERROR "the docs have drifted:\n${problems}")
endif()
message(STATUS "the docs name version ${VERSION} and presets that exist")
