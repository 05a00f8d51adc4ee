# Starts (ACTION=start) or stops (ACTION=stop) the two Wine prefixes of the
# Windows test suite, each with its persistent wineserver: one for the runs
# as the user who runs the suite, and, when that is root, one of nobody's
# own, for the runs that drop privileges.
# Each prefix sits in a fresh folder under the system's temporary folder,
# never in the build folder: a prefix's drive Z: links to /, so a tool
# that walks the build tree would walk the whole file system. Wine runs
# only as the owner of its prefix, and nobody may be unable to reach the
# build folder, so nobody's folder is nobody's own and holds its HOME too.
# The start writes the user's folder to RECORD and nobody's to
# RECORD.nobody, where the suite reads them and the stop finds them; the
# stop removes both folders.
#
# The servers and the services that wineboot starts outlive this script, so
# their output goes to a log, never to a pipe that a caller would wait on.
set(ENV{WINEDEBUG} "-all")
# No Mono or Gecko: the suite needs neither, and a new prefix would offer to
# fetch them.
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")
set(log "${RECORD}.log")
set(nobody_record "${RECORD}.nobody")
# The user and group id of nobody, as the suite's harness names it too.
set(nobody 65534)
set(as_nobody setpriv --reuid=${nobody} --regid=${nobody} --clear-groups --)

include("${CMAKE_CURRENT_LIST_DIR}/../cmake/run_checked.cmake")

# Stops the wineserver of the prefix in WINEPREFIX, run by ARGN (a prefix of
# the command, to run it as another user), if one runs. A server that is not
# there is no error.
function(stop_server)
  execute_process(COMMAND ${ARGN} wineserver --kill
    INPUT_FILE /dev/null OUTPUT_FILE "${log}" ERROR_FILE "${log}")
  execute_process(COMMAND ${ARGN} wineserver --wait
    INPUT_FILE /dev/null OUTPUT_FILE "${log}" ERROR_FILE "${log}")
endfunction()

# Starts a persistent wineserver for the prefix in WINEPREFIX, and makes
# the prefix, run by ARGN as stop_server is.
function(start_server)
  run_checked(${ARGN} wineserver --persistent LOG "${log}")
  run_checked(${ARGN} wineboot --init LOG "${log}")
endfunction()

# Points WINEPREFIX at the prefix in `folder` and, when ARGN is the prefix
# of a command that runs as nobody, HOME at the home there.
function(use_folder folder)
  set(ENV{WINEPREFIX} "${folder}/prefix")
  if(ARGN)
    set(ENV{HOME} "${folder}/home")
  endif()
endfunction()

# Stops the server of the prefix whose folder `record` names, run by ARGN,
# removes that folder and the record. A server left by an earlier run that
# was cut short would refuse to be made persistent, so every start begins
# with this.
function(remove_recorded record)
  if(NOT EXISTS "${record}")
    return()
  endif()
  file(READ "${record}" folder)
  if(folder AND IS_DIRECTORY "${folder}")
    use_folder("${folder}" ${ARGN})
    stop_server(${ARGN})
    file(REMOVE_RECURSE "${folder}")
  endif()
  file(REMOVE "${record}")
endfunction()

remove_recorded("${RECORD}")
remove_recorded("${nobody_record}" ${as_nobody})

if(ACTION STREQUAL "start")
  make_temporary_folder(folder fix_npcs_wine)
  file(WRITE "${RECORD}" "${folder}")
  file(MAKE_DIRECTORY "${folder}/prefix")
  use_folder("${folder}")
  start_server()

  # Only root can make a prefix for nobody; without root, the cases that
  # run as nobody skip.
  execute_process(COMMAND id -u OUTPUT_VARIABLE user_id
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  if(NOT user_id STREQUAL "0")
    return()
  endif()
  make_temporary_folder(nobody_folder fix_npcs_wine)
  file(WRITE "${nobody_record}" "${nobody_folder}")
  file(MAKE_DIRECTORY "${nobody_folder}/prefix" "${nobody_folder}/home")
  run_checked(chown -R ${nobody}:${nobody} "${nobody_folder}" LOG "${log}")
  use_folder("${nobody_folder}" ${as_nobody})
  start_server(${as_nobody})
endif()
