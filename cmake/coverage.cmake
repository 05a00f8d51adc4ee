# Line and branch coverage of the program's own code by the whole suite:
# every source is built with gcov's instrumentation, and the `coverage`
# target reports, with gcovr, what the suite's runs took of the program's
# sources alone: src/ less the unit tests beside them. It reports and never
# fails on a figure.

add_compile_options(--coverage)
add_link_options(--coverage)

find_program(FIX_NPCS_GCOVR gcovr)
if(NOT FIX_NPCS_GCOVR)
  message(STATUS "gcovr not found: no coverage report")
  return()
endif()

# gcovr looks for counts in this build alone, not in the whole source tree,
# which holds other builds and whatever a test left there.
set(coverage_filters
  --root ${CMAKE_SOURCE_DIR}
  --object-directory ${CMAKE_BINARY_DIR}
  --filter ${CMAKE_SOURCE_DIR}/src/
  --exclude ".*_test\\.cc$"
  # A branch that only a thrown exception or the compiler's own code takes
  # is no branch of this program's.
  --exclude-throw-branches
  --exclude-unreachable-branches)
# Counts add up over runs, so the coverage workflow zeroes them after the
# build and before the suite.
add_custom_target(coverage-zero
  COMMAND find ${CMAKE_BINARY_DIR} -name *.gcda -delete
  VERBATIM)
add_custom_target(coverage
  COMMAND ${FIX_NPCS_GCOVR} ${CMAKE_BINARY_DIR} ${coverage_filters} --txt
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/report
  COMMAND ${FIX_NPCS_GCOVR} ${CMAKE_BINARY_DIR} ${coverage_filters}
    --branches --txt --html-details ${CMAKE_BINARY_DIR}/report/index.html
  USES_TERMINAL VERBATIM)
