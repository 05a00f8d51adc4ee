# Reads the resources of the built PROGRAM back from the .exe with RC (the
# toolchain's windres) and fails unless they hold what CHECK names:
# - version: the version resource names the product and carries VERSION
#   (major.minor.patch) in both its numbers and its strings;
# - manifest: the application manifest (resource 1 of type 24) asks to run
#   as the invoker and declares every Windows from Vista to 11.
execute_process(COMMAND "${RC}" --input "${PROGRAM}" --input-format coff
    --output-format rc
  OUTPUT_VARIABLE resources ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${RC} could not read the resources of ${PROGRAM}: ${errors}")
endif()

if(CHECK STREQUAL "version")
  string(REPLACE "." ", " numbers "${VERSION}")
  set(expected
    "FILEVERSION ${numbers}, 0"
    "PRODUCTVERSION ${numbers}, 0"
    "VALUE \"FileVersion\", \"${VERSION}\""
    "VALUE \"ProductVersion\", \"${VERSION}\""
    "VALUE \"ProductName\", \"fix_npcs\""
    "VALUE \"OriginalFilename\", \"fix_npcs.exe\""
    "VALUE \"FileDescription\", \"")
elseif(CHECK STREQUAL "manifest")
  # windres shows the manifest as quoted lines, with each quote doubled.
  set(expected
    "1 24 /* RT_MANIFEST */"
    "level=\"\"asInvoker\"\""
    "version=\"\"${VERSION}.0\"\""
    # Vista, 7, 8, 8.1, and 10 and 11, which share one.
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}"
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}"
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}")
else()
  message(FATAL_ERROR "CHECK must be version or manifest, not '${CHECK}'")
endif()

foreach(text IN LISTS expected)
  string(FIND "${resources}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the ${CHECK} of ${PROGRAM} lacks ${text}:\n${resources}")
  endif()
endforeach()
message(STATUS "${CHECK}: as expected, for ${VERSION}")
