/*
 * Reads strace's log of a clean run into the calls made from the first line that names_target
 * accepts on, then turns each call into faults for later runs to stage with -e inject=. It can
 * also tell from a later run's log whether a staged fault took effect. Each call carries its
 * occurrence, counted per thread and name, which is what when= selects, so a fault lands on the
 * same call the clean run made.
 */
#include "strace_log.h"

#include <algorithm>
#include <map>
#include <sstream>
#include <utility>

#include "files.h"

namespace {

// A system call's name as strace writes it: a to z, 0 to 9 and _.
bool is_name_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The errors a single failure of `call` is staged with; "0" stands for a
// write that returns 0, having made no progress, or a read that returns 0,
// as at the end of the file.
std::vector<std::string> errors_that_fit(const traced_call& call) {
  const std::string& name = call.name;
  const bool writes = is_one_of(name, {"write", "pwrite64", "writev"});
  // Calls on the program's output never get "0" or disk-space errors; only writes there also get
  // EINTR and EPIPE.
  if (call.on_output) {
    if (writes) return {"EIO", "EINTR", "EPIPE"};
    return {"EIO"};
  }
  if (is_one_of(name, {"openat", "open", "openat2"})) {
    return {"EIO", "EINTR", "EACCES", "EMFILE"};
  }
  if (is_one_of(name, {"read", "pread64", "readv"})) {
    return {"EIO", "EINTR", "EAGAIN", "0"};
  }
  // Writes off the output add ENOSPC, EFBIG and "0"; a write matches here only after the output
  // case above.
  if (writes) return {"EIO", "EINTR", "ENOSPC", "EFBIG", "0"};
  if (is_one_of(name, {"fsync", "fdatasync"})) {
    return {"EIO", "EINTR", "ENOSPC", "EFBIG"};
  }
  if (name == "close") return {"EIO", "EINTR"};
  return {"EIO"};
}

std::string call_name(const traced_call& call) {
  // For example "pwrite64 #2".
  return call.name + " #" + std::to_string(call.occurrence);
}

}  // namespace

bool is_one_of(const std::string& name,
               std::initializer_list<const char*> names) {
  return std::any_of(names.begin(), names.end(),
                     [&](const char* n) { return name == n; });
}

std::vector<traced_call> calls_from_target_on(const std::string& trace) {
  std::vector<traced_call> calls;
  // Each thread counts its own calls, as strace's when= does.
  std::map<std::pair<std::string, std::string>, int> seen;
  bool target_reached = false;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    // "PID name(arguments) = result", or "PID name(arguments <unfinished
    // ...>" when another thread interrupts it; its "<... name resumed>"
    // line is not a call of its own, nor are signals and exits.
    std::size_t at = line.find_first_not_of("0123456789");
    const std::string thread = line.substr(0, at);
    at = line.find_first_not_of(' ', at);
    // A line of digits alone, or with nothing after its thread id, has no call.
    if (at == std::string::npos) continue;
    std::size_t end = at;
    while (end < line.size() && is_name_character(line[end])) ++end;
    // "<... read resumed>", "+++ exited" and "--- SIGCHLD" lines start with no name character, so
    // end equals at and they are skipped.
    if (end == at || end >= line.size() || line[end] != '(') continue;
    const std::string name = line.substr(at, end - at);
    // Counted before the target check, so occurrences number the whole run, as when= does, not
    // only calls from the target on.
    const int occurrence = ++seen[{thread, name}];
    // Once set it stays set, and the line that names the target is itself kept.
    target_reached = target_reached || names_target(line);
    if (!target_reached) continue;
    // -y shows a descriptor with what it is open on: "1<pipe:[4711]>".
    const std::size_t first_argument_end = line.find_first_of(",)", end);
    // Only the first argument is looked at: "write(1<pipe:[4711]>, ..." is on the output, a pipe
    // named later in the line is not.
    const bool on_output =
        line.substr(end, first_argument_end - end).find("<pipe:[") !=
        std::string::npos;
    calls.push_back({name, occurrence, on_output});
  }
  return calls;
}

std::vector<staged_fault> faults_to_stage(const std::vector<traced_call>& calls,
                                          bool emulated) {
  std::vector<staged_fault> faults;
  for (std::size_t at = 0; at < calls.size(); ++at) {
    const traced_call& call = calls[at];
    const std::string when = ":when=" + std::to_string(call.occurrence);
    for (const std::string& error : errors_that_fit(call)) {
      const bool no_progress = error == "0";
      // "0" is staged as a return value of 0 rather than as an error.
      const std::string injection =
          call.name + (no_progress ? ":retval=0" : ":error=" + error);
      std::string outcome = " fails with " + error;
      if (no_progress) {
        const bool reads = is_one_of(call.name, {"read", "pread64", "readv"});
        outcome = reads ? " returns 0, as at the end" : " makes no progress";
      }
      faults.push_back({call_name(call) + outcome,
                        {injection + when},
                        false,
                        at,
                        error,
                        true});
      // EINTR, and EAGAIN when emulated, get no fault that fails every later call too.
      const bool retried = error == "EINTR" || (emulated && error == "EAGAIN");
      if (!retried) {
        // strace's when=N+ fails call N and every one after it.
        faults.push_back({"every " + call.name + " from #" +
                              std::to_string(call.occurrence) + " on" + outcome,
                          {injection + when + "+"},
                          false,
                          at,
                          error,
                          false});
      }
    }
    // Every call also gets one fault that kills the program at it.
    faults.push_back({call_name(call) + " kills the program",
                      {call.name + ":signal=SIGKILL" + when},
                      true,
                      at,
                      "",
                      true});
  }

  const auto sync =
      std::find_if(calls.begin(), calls.end(), [](const traced_call& call) {
        return is_one_of(call.name, {"fsync", "fdatasync"});
      });
  // Searches back from the first fsync or fdatasync for the last pwrite64 before it; with no sync
  // this scans all calls, but the check below drops it.
  const auto last_write = std::find_if(
      std::make_reverse_iterator(sync), calls.rend(),
      [](const traced_call& call) { return call.name == "pwrite64"; });
  if (sync != calls.end() && last_write != calls.rend()) {
    // The pwrite64 after that last one: with pwrite64 #2 before fsync #1, the fault fails fsync #1
    // and pwrite64 #3.
    const traced_call restore = {"pwrite64", last_write->occurrence + 1, false};
    faults.push_back(
        {call_name(*sync) + " and " + call_name(restore) + " fail with EIO",
         {sync->name + ":error=EIO:when=" + std::to_string(sync->occurrence),
          "pwrite64:error=EIO:when=" + std::to_string(restore.occurrence)},
         false,
         static_cast<std::size_t>(sync - calls.begin()),
         "EIO",
         false});
  }
  return faults;
}

bool fault_was_staged(const std::string& trace) {
  // strace marks an injected result "(INJECTED)", and a staged SIGKILL ends the log with "+++
  // killed by SIGKILL".
  return trace.find("(INJECTED)") != std::string::npos ||
         trace.find("+++ killed by SIGKILL") != std::string::npos;
}
