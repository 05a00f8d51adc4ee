# Fails where a copy of the records in SOURCE has drifted from the program's
# own, in src/patch.cc: the benchmark writes the old record itself
# (bench/bench.py), and the fuzzer's seeds (fuzz/corpus) hold it, all but
# already-patched, which holds the new one instead. With another record
# they would measure and fuzz another program.

cmake_minimum_required(VERSION 3.25)

# The record named `name` in src/patch.cc, as "0x00, 0x02, ...".
function(record_in_program name out)
  file(READ "${SOURCE}/src/patch.cc" program)
  string(REGEX MATCH "${name}\\[size_of_sequence\\] = {([^}]*)}" ignored
    "${program}")
  string(REGEX MATCHALL "0x[0-9a-f][0-9a-f]" bytes "${CMAKE_MATCH_1}")
  list(LENGTH bytes count)
  if(NOT count EQUAL 8)
    message(FATAL_ERROR "src/patch.cc: no ${name} of 8 bytes: '${bytes}'")
  endif()
  list(JOIN bytes ", " bytes)
  set(${out} "${bytes}" PARENT_SCOPE)
endfunction()

record_in_program(old_bytes old_record)
record_in_program(new_bytes new_record)
set(problems "")

file(READ "${SOURCE}/bench/bench.py" bench)
string(FIND "${bench}" "OLD_RECORD = bytes([${old_record}])" at)
if(at EQUAL -1)
  string(APPEND problems "bench/bench.py: no OLD_RECORD = bytes([${old_record}])\n")
endif()

# A record as the hex digits that file(READ ... HEX) gives.
string(REGEX REPLACE "0x|, " "" old_hex "${old_record}")
string(REGEX REPLACE "0x|, " "" new_hex "${new_record}")

file(GLOB seeds "${SOURCE}/fuzz/corpus/*")
if(NOT seeds)
  string(APPEND problems "fuzz/corpus: no seeds\n")
endif()
foreach(seed IN LISTS seeds)
  get_filename_component(name "${seed}" NAME)
  file(READ "${seed}" data HEX)
  # A record at a whole byte: after an even number of hex digits.
  set(holds_old FALSE)
  set(holds_new FALSE)
  if(data MATCHES "^(..)*${old_hex}")
    set(holds_old TRUE)
  endif()
  if(data MATCHES "^(..)*${new_hex}")
    set(holds_new TRUE)
  endif()
  if(name STREQUAL "already-patched")
    set(wanted_old FALSE)
    set(wanted_new TRUE)
  else()
    set(wanted_old TRUE)
    set(wanted_new FALSE)
  endif()
  if(NOT holds_old STREQUAL wanted_old OR NOT holds_new STREQUAL wanted_new)
    string(APPEND problems "fuzz/corpus/${name}: holds the old record "
      "${holds_old}, the new ${holds_new}; wanted ${wanted_old}, ${wanted_new}\n")
  endif()
endforeach()

if(problems)
  message(FATAL_ERROR "copies of the records have drifted:\n${problems}")
endif()
message(STATUS "bench.py and the fuzz seeds hold the program's records")
