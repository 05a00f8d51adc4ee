# Makes the release of the commit checked out in SOURCE, and shows that it
# is reproducible. It clones SOURCE twice, into folders of different names
# under a fresh temporary folder, and in each builds both programs without
# their tests and makes their archives; the second time later, in another
# time zone and under umask 077 (the clone too). It checks every archive
# against its SHA-256 sum with `sha256sum -c`, fails unless the two
# programs, the two archives and their sums are the same, byte for byte,
# in both, and then copies the archives and their sums into OUTPUT. What is
# not committed is not built. The temporary folder is removed on success
# and kept on failure.

include("${CMAKE_CURRENT_LIST_DIR}/../cmake/run_checked.cmake")

make_temporary_folder(scratch fix_npcs_release)
message(STATUS "building in ${scratch}, which is kept if the check fails")

# Each kind of release: the configure preset it is built with, and the
# folder of the build within a clone.
set(kinds linux windows)
set(linux_preset musl)
set(windows_preset windows)
set(linux_folder build/release-linux)
set(windows_folder build/release-windows)

set(copies "${scratch}/a" "${scratch}/second-checkout-of-fix_npcs")
set(release_files
  ${linux_folder}/fix_npcs
  ${windows_folder}/fix_npcs.exe)
set(archives)
foreach(copy IN LISTS copies)
  # Builders far apart: whole seconds apart at the least, so that any time
  # a build writes into what it makes differs; in two time zones; and with
  # two umasks, the usual 022 and 077, under which every file the clone and
  # the build write is readable by its owner alone.
  if(copy STREQUAL "${scratch}/a")
    set(zone UTC0)
    set(mask 022)
  else()
    execute_process(COMMAND sleep 2)
    set(zone NZST-13)
    set(mask 077)
  endif()
  set(as_builder sh -c [=[umask "$1" && shift && exec "$@"]=] sh ${mask}
    "${CMAKE_COMMAND}" -E env TZ=${zone})
  run_checked(${as_builder} git clone --quiet --no-hardlinks "${SOURCE}"
    "${copy}" IN "${scratch}" LOG "${copy}.log")
  foreach(kind IN LISTS kinds)
    set(folder "${${kind}_folder}")
    set(log "${copy}.${kind}.log")
    run_checked(${as_builder} "${CMAKE_COMMAND}" --preset ${${kind}_preset}
      -B ${folder} -DBUILD_TESTING=OFF IN "${copy}" LOG "${log}")
    run_checked(${as_builder} "${CMAKE_COMMAND}" --build ${folder}
      --target fix_npcs IN "${copy}" LOG "${log}")
    run_checked(${as_builder} cpack --config ${folder}/CPackConfig.cmake
      -B ${folder} IN "${copy}" LOG "${log}")
    file(GLOB made RELATIVE "${copy}"
      "${copy}/${folder}/fix_npcs-*.tar.gz" "${copy}/${folder}/fix_npcs-*.zip")
    if(NOT made)
      message(FATAL_ERROR "no archive made in ${copy}/${folder}")
    endif()
    foreach(archive IN LISTS made)
      get_filename_component(name "${archive}" NAME)
      run_checked(sha256sum -c "${name}.sha256"
        IN "${copy}/${folder}" LOG "${copy}.sha256.log")
      list(APPEND release_files "${archive}" "${archive}.sha256")
      list(APPEND archives "${archive}" "${archive}.sha256")
    endforeach()
  endforeach()
endforeach()

list(REMOVE_DUPLICATES release_files)
list(REMOVE_DUPLICATES archives)
list(GET copies 0 first)
list(GET copies 1 second)
foreach(file IN LISTS release_files)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files
    "${first}/${file}" "${second}/${file}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${file} differs between the two builds; "
      "they are kept in ${scratch}")
  endif()
  file(SHA256 "${first}/${file}" sum)
  message(STATUS "the same in both builds: ${file} ${sum}")
endforeach()

file(REMOVE_RECURSE "${OUTPUT}")
file(MAKE_DIRECTORY "${OUTPUT}")
foreach(file IN LISTS archives)
  file(COPY "${first}/${file}" DESTINATION "${OUTPUT}")
endforeach()
file(REMOVE_RECURSE "${scratch}")
message(STATUS "the release is in ${OUTPUT}")
