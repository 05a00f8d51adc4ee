# Makes the release archive of the build in BUILD with CPack, into a fresh
# temporary folder, unpacks it whole into a folder that holds a game's usual
# files, as a player who unpacks it into the game's folder does, and fails
# unless it replaced none of them and added only what it should:
# - KIND=linux: one top folder, named like the archive, holding fix_npcs,
#   README.md and LICENSE, with every link of the README to a file leading
#   to one of these, and every link within it to one of its headings;
# - KIND=windows: fix_npcs.exe, fix_npcs-run.bat, fix_npcs-README.txt and
#   fix_npcs-LICENSE.txt, all at the top, each named after the program,
#   the script in ASCII with CR LF line ends;
# and, where SIZE_BOUND is on, that the program in it weighs no more than
# its bound below.
# The temporary folder is removed on success and kept on failure.

cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/../cmake/run_checked.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/markdown.cmake")

make_temporary_folder(scratch fix_npcs_archive)
set(made "${scratch}/made")
set(game "${scratch}/game")
run_checked(cpack --config "${BUILD}/CPackConfig.cmake" -B "${made}"
  LOG "${scratch}/cpack.log")
file(GLOB archive "${made}/fix_npcs-*.tar.gz" "${made}/fix_npcs-*.zip")
list(LENGTH archive archives)
if(NOT archives EQUAL 1)
  message(FATAL_ERROR "CPack made ${archives} archives in ${made}, not 1")
endif()

# What game folders hold beside the executable, the names of the files
# that earlier archives held among them. Each file holds its own name.
set(game_files KARV.exe README.txt README.md README LICENSE LICENSE.txt
  CHANGELOG.md Manual.pdf bin/launcher share/doc/readme.txt data/world.dat)
foreach(name IN LISTS game_files)
  file(WRITE "${game}/${name}" "${name}")
endforeach()
file(GLOB before RELATIVE "${game}" "${game}/*")

run_checked("${CMAKE_COMMAND}" -E tar xf "${archive}" IN "${game}")

foreach(name IN LISTS game_files)
  file(READ "${game}/${name}" content)
  if(NOT content STREQUAL name)
    message(FATAL_ERROR "unpacking ${archive} replaced the game's ${name}; "
      "see ${scratch}")
  endif()
endforeach()
file(GLOB after RELATIVE "${game}" "${game}/*")
set(added ${after})
list(REMOVE_ITEM added ${before})

get_filename_component(archive_name "${archive}" NAME)
if(KIND STREQUAL "linux")
  string(REGEX REPLACE "\\.tar\\.gz$" "" top "${archive_name}")
  set(expected_top "${top}")
  set(expected_inside LICENSE README.md fix_npcs)
  file(GLOB inside RELATIVE "${game}/${top}" "${game}/${top}/*")
elseif(KIND STREQUAL "windows")
  set(expected_top fix_npcs-LICENSE.txt fix_npcs-README.txt fix_npcs-run.bat
    fix_npcs.exe)
  set(expected_inside)
  set(inside)
else()
  message(FATAL_ERROR "KIND must be linux or windows, not '${KIND}'")
endif()
# In byte order, as the expected lists are written.
list(SORT added)
list(SORT inside)
if(NOT "${added}" STREQUAL "${expected_top}" OR
   NOT "${inside}" STREQUAL "${expected_inside}")
  message(FATAL_ERROR "${archive_name} added '${added}' (inside: "
    "'${inside}'), not '${expected_top}' (inside: '${expected_inside}'); "
    "see ${scratch}")
endif()
# cmd reads a script with bare LF line ends wrongly, and one that is not
# ASCII in the console's code page: the zip's script is ASCII with CR LF.
if(KIND STREQUAL "windows")
  file(READ "${game}/fix_npcs-run.bat" script HEX)
  string(LENGTH "${script}" digits)
  if(digits EQUAL 0)
    message(FATAL_ERROR "fix_npcs-run.bat is empty; see ${scratch}")
  endif()
  set(previous "")
  math(EXPR last "${digits} - 2")
  foreach(at RANGE 0 ${last} 2)
    string(SUBSTRING "${script}" ${at} 2 byte)
    if(byte MATCHES "^[89a-f]" OR (byte STREQUAL "0a" AND
                                   NOT previous STREQUAL "0d"))
      math(EXPR offset "${at} / 2")
      message(FATAL_ERROR "fix_npcs-run.bat: byte ${offset} is 0x${byte}, "
        "not ASCII with CR LF line ends; see ${scratch}")
    endif()
    set(previous "${byte}")
  endforeach()
  if(NOT previous STREQUAL "0a")
    message(FATAL_ERROR "fix_npcs-run.bat does not end its last line")
  endif()
endif()
# The most each program may weigh as it ships: the .exe with its version
# resource and manifest, and the static Linux program built with musl,
# stripped. The C++ runtime linked back in would weigh many times more,
# and so would glibc's static start-up (docs/performance.md gives what
# 1.2.0 and 1.3.0 weighed with them).
set(windows_size_bound 32768)
set(linux_size_bound 49152)
if(SIZE_BOUND)
  if(KIND STREQUAL "linux")
    set(program "${game}/${top}/fix_npcs")
  else()
    set(program "${game}/fix_npcs.exe")
  endif()
  file(SIZE "${program}" size)
  if(size GREATER ${KIND}_size_bound)
    message(FATAL_ERROR "${archive_name}: its program weighs ${size} bytes, "
      "more than its bound of ${${KIND}_size_bound}; see ${scratch}")
  endif()
  message(STATUS "${archive_name}: its program weighs ${size} bytes, at "
    "most ${${KIND}_size_bound}")
endif()
# The README's links lead to what the archive holds, to one of its own
# headings, or to the web.
if(KIND STREQUAL "linux")
  markdown_broken_links("${game}/${top}/README.md" broken)
  if(broken)
    message(FATAL_ERROR "the README in ${archive_name} links to what it "
      "does not hold:\n${broken}see ${scratch}")
  endif()
endif()
message(STATUS "${archive_name} adds ${added} and replaces no file of the game")
file(REMOVE_RECURSE "${scratch}")
