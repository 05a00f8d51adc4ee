# Reads the built PROGRAM back with the tools of its toolchain and fails
# unless it holds what each of CHECKS (separated by commas) names:
# - imports: the .exe's import table (OBJDUMP -p) names KERNEL32.dll and
#   msvcrt.dll and nothing else: two DLLs that every Windows ships, so that
#   it needs nothing installed;
# - static: the Linux program names no interpreter (READELF -l, no INTERP
#   segment) and needs no shared library (READELF -d, no NEEDED entry), so
#   that it runs on any x86-64 Linux, whatever C library it has;
# - version: VERSION, the one project() sets, in the .exe's version
#   resource (RC, the toolchain's windres), numbers and strings, beside the
#   product's name; or in the Linux program's package note (READELF -n);
# - manifest: the .exe's application manifest (resource 1 of type 24) asks
#   to run as the invoker and declares every Windows from Vista to 11;
# - symbols: the program's own object files, OBJECTS (its object and the
#   archive of the rest), need nothing (NM -u) that allocates, throws or
#   belongs to the C++ runtime: no operator new or delete, malloc, calloc,
#   realloc or free, no __cxa_*, _Unwind_* or __gxx_personality_*, and no
#   std::. They may need the C library, the system's calls, and their own.
# - seam: every function of a DLL that the .exe imports and its own object
#   files, OBJECTS, call (NM -u, with or without __imp_) has its wrapper in
#   FAULTS, the Win32 sweep's win32_faults.dll, which names each faulty_
#   and the function's name (NM --defined-only), and it has no other: so
#   the sweep can fail each call the program makes, and only those.
#   GetLastError and memcpy, which cannot fail, are the exceptions.

cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/../cmake/run_checked.cmake")

string(REPLACE "," ";" checks "${CHECKS}")

# The .exe's resources, as the script that windres writes back, for the
# checks that read them.
if(PROGRAM MATCHES "\\.exe$" AND
   ("version" IN_LIST checks OR "manifest" IN_LIST checks))
  run_checked("${RC}" --input "${PROGRAM}" --input-format coff
    --output-format rc OUTPUT resources)
endif()

# Fails unless `text` holds each of the rest of the arguments.
function(expect_in text what)
  foreach(expected IN LISTS ARGN)
    string(FIND "${text}" "${expected}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the ${what} of ${PROGRAM} lacks ${expected}:\n${text}")
    endif()
  endforeach()
endfunction()

foreach(check IN LISTS checks)
  if(check STREQUAL "imports")
    run_checked("${OBJDUMP}" -p "${PROGRAM}" OUTPUT dump)
    string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
    if(NOT imports)
      message(FATAL_ERROR "no import table read from ${PROGRAM}")
    endif()
    list(TRANSFORM imports REPLACE "^DLL Name: " "")
    string(TOLOWER "${imports}" dlls)
    list(SORT dlls)
    if(NOT dlls STREQUAL "kernel32.dll;msvcrt.dll")
      string(REPLACE ";" ", " imports "${imports}")
      message(FATAL_ERROR "${PROGRAM} imports ${imports}; it must import "
        "KERNEL32.dll and msvcrt.dll, each once, and nothing else")
    endif()
    message(STATUS "imports KERNEL32.dll and msvcrt.dll, and nothing else")

  elseif(check STREQUAL "static")
    run_checked("${READELF}" --program-headers --wide "${PROGRAM}"
      OUTPUT segments)
    run_checked("${READELF}" --dynamic --wide "${PROGRAM}" OUTPUT dynamic)
    if(segments MATCHES "\n +INTERP ")
      message(FATAL_ERROR "${PROGRAM} names an interpreter:\n${segments}")
    endif()
    if(dynamic MATCHES "\\(NEEDED\\)")
      message(FATAL_ERROR "${PROGRAM} needs a shared library:\n${dynamic}")
    endif()
    message(STATUS "${PROGRAM} names no interpreter and needs no shared "
      "library")

  elseif(check STREQUAL "version" AND PROGRAM MATCHES "\\.exe$")
    string(REPLACE "." ", " numbers "${VERSION}")
    expect_in("${resources}" "version resource"
      "FILEVERSION ${numbers}, 0"
      "PRODUCTVERSION ${numbers}, 0"
      "VALUE \"FileVersion\", \"${VERSION}\""
      "VALUE \"ProductVersion\", \"${VERSION}\""
      "VALUE \"ProductName\", \"fix_npcs\""
      "VALUE \"OriginalFilename\", \"fix_npcs.exe\""
      "VALUE \"FileDescription\", \"")
    message(STATUS "its version resource names version ${VERSION}")

  elseif(check STREQUAL "version")
    run_checked("${READELF}" --notes "${PROGRAM}" OUTPUT notes)
    expect_in("${notes}" "package note" "\"version\":\"${VERSION}\"")
    message(STATUS "its package note names version ${VERSION}")

  elseif(check STREQUAL "manifest")
    # windres shows the manifest as quoted lines, with each quote doubled.
    expect_in("${resources}" "manifest"
      "1 24 /* RT_MANIFEST */"
      "level=\"\"asInvoker\"\""
      "version=\"\"${VERSION}.0\"\""
      # Vista, 7, 8, 8.1, and 10 and 11, which share one.
      "{e2011457-1546-43c5-a5fe-008deee3d3f0}"
      "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"
      "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"
      "{1f676c76-80e1-4239-95bb-83d0f6d0da78}"
      "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}")
    message(STATUS "its manifest is as expected, for ${VERSION}")

  elseif(check STREQUAL "symbols")
    run_checked("${NM}" --undefined-only --demangle ${OBJECTS}
      OUTPUT undefined)
    string(REGEX MATCHALL " U [^\r\n]+" needed "${undefined}")
    if(NOT needed)
      message(FATAL_ERROR "no undefined symbol read from ${OBJECTS}")
    endif()
    list(REMOVE_DUPLICATES needed)
    set(forbidden "")
    foreach(symbol IN LISTS needed)
      # "__imp_" comes before a function a DLL exports (mingw-w64).
      string(REGEX REPLACE "^ U (__imp_)?" "" symbol "${symbol}")
      if(symbol MATCHES "^operator (new|delete)|^(malloc|calloc|realloc|free)$|^(__cxa_|_Unwind_|__gxx_personality_)|std::")
        string(APPEND forbidden "  ${symbol}\n")
      endif()
    endforeach()
    if(forbidden)
      message(FATAL_ERROR "the program's own code needs what allocates, "
        "throws or belongs to the C++ runtime:\n${forbidden}")
    endif()
    list(LENGTH needed count)
    message(STATUS "the program's own code needs ${count} symbols, none that "
      "allocates, throws or belongs to the C++ runtime")

  elseif(check STREQUAL "seam")
    run_checked("${OBJDUMP}" -p "${PROGRAM}" OUTPUT dump)
    # The import table's lines: a tab, an address, then columns that
    # binutils has changed (hint, ordinal), the function's name last.
    string(FIND "${dump}" "The Import Tables" at)
    string(SUBSTRING "${dump}" ${at} -1 dump)
    string(REGEX MATCHALL "\n\t[0-9a-f]+[ \t][^\n]*" imported "${dump}")
    list(TRANSFORM imported REPLACE "^.*[ \t]" "")
    run_checked("${NM}" --undefined-only ${OBJECTS} OUTPUT undefined)
    string(REGEX MATCHALL " U [A-Za-z_][A-Za-z0-9_]*" needed "${undefined}")
    list(TRANSFORM needed REPLACE "^ U (__imp_)?" "")
    set(calls "")
    foreach(name IN LISTS needed)
      if(name IN_LIST imported AND NOT name MATCHES "^(GetLastError|memcpy)$")
        list(APPEND calls "${name}")
      endif()
    endforeach()
    run_checked("${NM}" --defined-only "${FAULTS}" OUTPUT defined)
    string(REGEX MATCHALL " T faulty_[A-Za-z0-9_]+" wrapped "${defined}")
    list(TRANSFORM wrapped REPLACE "^ T faulty_" "")
    foreach(list IN ITEMS calls wrapped)
      list(REMOVE_DUPLICATES ${list})
      list(SORT ${list})
    endforeach()
    if(NOT calls STREQUAL wrapped OR NOT calls)
      message(FATAL_ERROR "the program's own code calls '${calls}' through "
        "its imports, but ${FAULTS} wraps '${wrapped}'")
    endif()
    list(JOIN calls ", " listed)
    message(STATUS "win32_faults.dll wraps every call the program's own code "
      "makes through its imports but GetLastError and memcpy: ${listed}")

  else()
    message(FATAL_ERROR "no check named '${check}'")
  endif()
endforeach()
