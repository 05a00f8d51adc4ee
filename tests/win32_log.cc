/*
 * Turns the text log of a run's calls into win32_call records, then expands those records into the
 * faults to stage, one win32_fault for each run of the sweep. win32_calls_in parses the log line
 * by line. win32_faults_to_stage walks the calls in order: for each call, errors_of supplies its
 * errors and fault_on builds each fault's description and staging word. It then adds one combined
 * fault on the first FlushFileBuffers when a WriteFile came before it. Each fault keeps its call's
 * index into the vector it was built from, so fault.at must only be used with that same vector.
 */
#include "win32_log.h"

#include <algorithm>
#include <sstream>

namespace {

// A Win32 error code, or an errno of msvcrt's, with its name.
struct named_error {
  // Printed in the fault's description, as in "fails with ERROR_CRC".
  const char* name;
  // Written into the staging word after "error:". EPIPE and ERROR_SHARING_VIOLATION are both 32,
  // so only the call whose list holds the entry tells them apart.
  unsigned long code;
};

constexpr named_error file_not_found = {"ERROR_FILE_NOT_FOUND", 2};
constexpr named_error path_not_found = {"ERROR_PATH_NOT_FOUND", 3};
constexpr named_error too_many_open_files = {"ERROR_TOO_MANY_OPEN_FILES", 4};
constexpr named_error access_denied = {"ERROR_ACCESS_DENIED", 5};
constexpr named_error invalid_handle = {"ERROR_INVALID_HANDLE", 6};
constexpr named_error not_enough_memory = {"ERROR_NOT_ENOUGH_MEMORY", 8};
constexpr named_error no_more_files = {"ERROR_NO_MORE_FILES", 18};
constexpr named_error write_protect = {"ERROR_WRITE_PROTECT", 19};
constexpr named_error crc = {"ERROR_CRC", 23};
constexpr named_error sharing_violation = {"ERROR_SHARING_VIOLATION", 32};
constexpr named_error lock_violation = {"ERROR_LOCK_VIOLATION", 33};
constexpr named_error handle_disk_full = {"ERROR_HANDLE_DISK_FULL", 39};
constexpr named_error netname_deleted = {"ERROR_NETNAME_DELETED", 64};
constexpr named_error disk_full = {"ERROR_DISK_FULL", 112};
constexpr named_error io_device = {"ERROR_IO_DEVICE", 1117};
constexpr named_error bad_file = {"EBADF", 9};
constexpr named_error no_space = {"ENOSPC", 28};
constexpr named_error broken_pipe = {"EPIPE", 32};

// The errors that each call fails with, as Windows documents them for it
// and a player's disk or system can give them: a file or folder gone, a
// file another program holds or has locked, a full or read-only disk, a
// failing disk, a network share that went away, memory or handles run
// out. The listing's end comes as ERROR_NO_MORE_FILES at any step.
std::vector<named_error> errors_of(const std::string& name) {
  if (name == "GetFileAttributesW") {
    return {file_not_found,    path_not_found,    access_denied,
            sharing_violation, not_enough_memory, io_device};
  }
  if (name == "FindFirstFileW") {
    return {file_not_found, path_not_found, access_denied, not_enough_memory,
            io_device};
  }
  if (name == "FindNextFileW") {
    return {no_more_files, access_denied, not_enough_memory, io_device,
            invalid_handle};
  }
  if (name == "CreateFileW") {
    return {file_not_found,      path_not_found,    access_denied,
            sharing_violation,   lock_violation,    write_protect,
            too_many_open_files, not_enough_memory, io_device};
  }
  if (name == "GetFileType") return {invalid_handle};
  if (name == "GetFileInformationByHandle") {
    return {access_denied, invalid_handle, not_enough_memory, io_device};
  }
  if (name == "ReadFile") {
    return {access_denied, invalid_handle, not_enough_memory, lock_violation,
            crc,           io_device,      netname_deleted};
  }
  if (name == "WriteFile") {
    return {access_denied,    invalid_handle, not_enough_memory,
            lock_violation,   write_protect,  disk_full,
            handle_disk_full, io_device,      netname_deleted};
  }
  if (name == "FlushFileBuffers") {
    return {access_denied, invalid_handle, disk_full, io_device,
            netname_deleted};
  }
  if (name == "CloseHandle") {
    return {invalid_handle, io_device, netname_deleted};
  }
  if (name == "FindClose") return {invalid_handle};
  if (name == "puts") return {bad_file, no_space, broken_pipe};
  // Any name not matched above gets no error faults, and add_faults_on adds no other kind of fault
  // for it either.
  return {};
}

std::string call_name(const win32_call& call) {
  // A call named ReadFile numbered 2 gives "ReadFile #2", the form used in fault.what.
  return call.name + " #" + std::to_string(call.number);
}

// The fault `does` with `code` on calls[at], once or from then on.
win32_fault fault_on(const std::vector<win32_call>& calls, std::size_t at,
                     win32_action does, unsigned long code, bool onward,
                     const std::string& outcome) {
  const win32_call& call = calls[at];
  // Indexed by the enumerator's value, so this order must follow win32_action's declaration: error
  // 0, fewer 1 ("short"), none 2, type 3, directory 4, beyond4g 5.
  static const char* const actions[] = {"error:", "short",     "none",
                                        "type:",  "directory", "beyond4g"};
  const auto index = static_cast<std::size_t>(does);
  std::string action = actions[index];
  // Only these two actions carry a number: error 23 gives "error:23", and type 3 gives "type:3".
  // The other actions ignore code, which callers pass as 0.
  if (does == win32_action::error || does == win32_action::type) {
    action += std::to_string(code);
  }
  win32_fault fault;
  fault.what = (onward ? "every " + call.name + " from #" +
                             std::to_string(call.number) + " on"
                       : call_name(call)) +
               " " + outcome;
  // The staging word has no space before the number, and onward faults add "+" before "=", as in
  // "WriteFile#1+=error:112".
  fault.staged = call.name + "#" + std::to_string(call.number) +
                 (onward ? "+" : "") + "=" + action;
  fault.at = at;
  fault.does = does;
  fault.code = code;
  fault.onward = onward;
  return fault;
}

// The faults staged on calls[at] alone.
void add_faults_on(const std::vector<win32_call>& calls, std::size_t at,
                   std::vector<win32_fault>* faults) {
  const std::string& name = calls[at].name;
  // All once-only faults for this call come first, then the onward ones, each group in the order
  // errors_of lists the errors.
  for (const bool onward : {false, true}) {
    for (const named_error& error : errors_of(name)) {
      faults->push_back(fault_on(calls, at, win32_action::error, error.code,
                                 onward,
                                 "fails with " + std::string(error.name)));
    }
    if (name == "ReadFile" || name == "WriteFile") {
      const std::string moved = name == "ReadFile" ? "reads" : "writes";
      faults->push_back(fault_on(calls, at, win32_action::fewer, 0, onward,
                                 moved + " fewer bytes than asked"));
      faults->push_back(fault_on(calls, at, win32_action::none, 0, onward,
                                 moved + " no byte"));
    }
  }
  if (name == "GetFileType") {
    // FILE_TYPE_UNKNOWN, FILE_TYPE_CHAR, FILE_TYPE_PIPE, FILE_TYPE_REMOTE.
    for (const unsigned long type : {0UL, 2UL, 3UL, 0x8000UL}) {
      // Staged once only, outside the onward loop, so no "+" form exists for types. Each value
      // appears in decimal in both strings, so 0x8000 gives "says type 32768" and
      // "GetFileType#1=type:32768".
      faults->push_back(fault_on(calls, at, win32_action::type, type, false,
                                 "says type " + std::to_string(type)));
    }
  }
  if (name == "GetFileInformationByHandle") {
    // Both GetFileInformationByHandle faults are once-only and carry code 0.
    faults->push_back(fault_on(calls, at, win32_action::directory, 0, false,
                               "reports a directory"));
    faults->push_back(fault_on(calls, at, win32_action::beyond4g, 0, false,
                               "reports 4 GiB more than the file holds"));
  }
}

}  // namespace

// Lines with no space, no " = ", or no "#" right after the first space are skipped, such as the
// "wrapped ..." lines.
std::vector<win32_call> win32_calls_in(const std::string& log) {
  // "ReadFile #2 = 4096", "CreateFileW #1 KARV.exe = error 2 (staged)".
  std::vector<win32_call> calls;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t space = line.find(' ');
    const std::size_t equals = line.find(" = ");
    if (space == std::string::npos || equals == std::string::npos ||
        line.compare(space, 2, " #") != 0) {
      continue;
    }
    win32_call call;
    call.name = line.substr(0, space);
    // std::stoi stops at the first non-digit after "#", so an argument between the number and " =
    // " is dropped. If no digit follows, std::stoi throws std::invalid_argument.
    call.number = std::stoi(line.substr(space + 2));
    // The result is everything after the first " = ", such as "error 18 (staged)".
    call.result = line.substr(equals + 3);
    const std::string staged = " (staged)";
    // The size check keeps compare from starting before the string's beginning when the result is
    // shorter than the 9-character suffix. "error 18 (staged)" becomes result "error 18" with
    // staged set.
    if (call.result.size() >= staged.size() &&
        call.result.compare(call.result.size() - staged.size(), staged.size(),
                            staged) == 0) {
      call.staged = true;
      call.result.resize(call.result.size() - staged.size());
    }
    calls.push_back(call);
  }
  return calls;
}

std::vector<win32_fault> win32_faults_to_stage(
    const std::vector<win32_call>& calls) {
  std::vector<win32_fault> faults;
  // Faults are appended call by call, so the faults of earlier calls come first.
  for (std::size_t at = 0; at < calls.size(); ++at) {
    add_faults_on(calls, at, &faults);
  }

  // The first sync fails, and so does the write that puts the old record
  // back: the WriteFile after it.
  const auto sync = std::find_if(
      calls.begin(), calls.end(),
      [](const win32_call& call) { return call.name == "FlushFileBuffers"; });
  // Counts the WriteFile calls before the first sync. For ReadFile, WriteFile #1, FlushFileBuffers
  // #1, this gives 1, and the write after the sync is named WriteFile #2. When there is no sync,
  // the loop counts every write, but the check below then adds nothing.
  int writes_before = 0;
  for (auto call = calls.begin(); call != sync; ++call) {
    writes_before += call->name == "WriteFile" ? 1 : 0;
  }
  // No combined fault is added when no sync was made or no write preceded it.
  if (sync != calls.end() && writes_before > 0) {
    const auto at = static_cast<std::size_t>(sync - calls.begin());
    win32_fault fault =
        fault_on(calls, at, win32_action::error, io_device.code, false,
                 "and WriteFile #" + std::to_string(writes_before + 1) +
                     " fail with ERROR_IO_DEVICE");
    // Both calls' words go into one staging string, joined by a space, as in
    // "FlushFileBuffers#1=error:1117 WriteFile#2=error:1117". The WriteFile is named by its number
    // alone, without checking that calls holds it.
    fault.staged += " WriteFile#" + std::to_string(writes_before + 1) +
                    "=error:" + std::to_string(io_device.code);
    // The sweep reads this flag to expect the new record to stay rather than the old one to come
    // back.
    fault.restore_fails = true;
    faults.push_back(fault);
  }
  return faults;
}
