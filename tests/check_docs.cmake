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
#   backticks, by its path within that folder;
# - the part "Skipped under Wine" of docs/building.md names, in
#   backticks, other cases than those of the suite that skip whole under
#   Wine (their body opens a test of `emulated` with GTEST_SKIP);
# - a line of the zip's README, as the build writes it, is longer than 78
#   characters, since players open it in Notepad;
# - a link of README.md, CHANGELOG.md or docs/*.md to a file of the source
#   leads to no file, or, with #part, to none of its headings, named as
#   GitHub names them.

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

# The cases of the suite that skip whole under Wine, read from its sources:
# each case runs from its TEST_ line to the next.
set(suite_skips "")
file(GLOB case_files "${SOURCE}/tests/*_test.cc")
foreach(case_file IN LISTS case_files)
  file(READ "${case_file}" rest)
  string(REGEX MATCH "\nTEST_[FP]?\\(" found "${rest}")
  while(found)
    string(FIND "${rest}" "${found}" at)
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${rest}" ${at} -1 rest)
    string(REGEX MATCH "^TEST_[FP]?\\([A-Za-z]+, ([A-Za-z]+)\\)" ignored
      "${rest}")
    set(name "${CMAKE_MATCH_1}")
    string(REGEX MATCH "\nTEST_[FP]?\\(" found "${rest}")
    set(body "${rest}")
    if(found)
      string(FIND "${rest}" "${found}" end)
      string(SUBSTRING "${rest}" 0 ${end} body)
    endif()
    if(body MATCHES "if \\(emulated\\) {[ \n]*GTEST_SKIP\\(\\)")
      list(APPEND suite_skips "${name}")
    endif()
  endwhile()
endforeach()
set(building "${SOURCE}/docs/building.md")
file(READ "${building}" text)
string(FIND "${text}" "\n### Skipped under Wine\n" start)
if(start EQUAL -1)
  string(APPEND problems "${building}: no part \"Skipped under Wine\"\n")
else()
  math(EXPR start "${start} + 1")
  string(SUBSTRING "${text}" ${start} -1 text)
  string(REGEX REPLACE "\n#.*$" "" text "${text}")
  # The cases' names, each in backticks of its own, a command's aside.
  string(REGEX MATCHALL "`[A-Za-z]+`" doc_skips "${text}")
  list(TRANSFORM doc_skips REPLACE "`" "")
  foreach(name IN LISTS doc_skips)
    if(NOT name IN_LIST suite_skips)
      string(APPEND problems "${building}: ${name} is named as skipped "
        "under Wine, but the suite does not skip it there\n")
    endif()
  endforeach()
  foreach(name IN LISTS suite_skips)
    if(NOT name IN_LIST doc_skips)
      string(APPEND problems "${building}: the suite skips ${name} under "
        "Wine, but \"Skipped under Wine\" does not name it\n")
    endif()
  endforeach()
endif()

set(zip_readme "${SOURCE}/packaging/README.txt.in")
file(STRINGS "${zip_readme}" lines)
set(number 0)
foreach(line IN LISTS lines)
  math(EXPR number "${number} + 1")
  string(REPLACE "@PROJECT_VERSION@" "${VERSION}" line "${line}")
  string(LENGTH "${line}" length)
  if(length GREATER 78)
    string(APPEND problems "${zip_readme}:${number}: ${length} characters, "
      "more than 78\n")
  endif()
endforeach()

include("${CMAKE_CURRENT_LIST_DIR}/../cmake/markdown.cmake")
foreach(doc IN LISTS docs ITEMS "${SOURCE}/CHANGELOG.md")
  if(doc MATCHES "[.]md$")
    markdown_broken_links("${doc}" broken)
    string(APPEND problems "${broken}")
  endif()
endforeach()

if(problems)
  message(FATAL_ERROR "the docs have drifted:\n${problems}")
endif()
message(STATUS "the docs name version ${VERSION} and presets that exist, "
  "the layout map every file of src/ and tests/, the skips under Wine "
  "those of the suite, the zip's README has no line over 78 characters, "
  "and every link into the tree leads to a file and a heading there")
