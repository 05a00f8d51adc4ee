#ifndef FIX_NPCS_TESTS_STRACE_LOG_H_
#define FIX_NPCS_TESTS_STRACE_LOG_H_

// Reading strace's log for the fault sweep: the system calls that a traced
// run of the program made, and the faults that fail or kill each of them in
// turn, written as arguments of strace's -e inject=.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

/// One system call of a traced run.
struct traced_call {
  std::string name;        // as strace names it: read, pwrite64, fdatasync, ...
  int occurrence = 0;      // 1 for the first call of that name, as when= counts
  bool on_output = false;  // it acts on the program's standard output
};

/// True when `name`, a call's name, is one of `names`.
bool is_one_of(const std::string& name,
               std::initializer_list<const char*> names);

/// The calls in `trace`, a log of strace -f -y, from the first that names
/// a file called like the target (KARV.exe in any case) on. What the C
/// library, or Wine, does at start-up comes before that; the rest is what
/// the program does, or Wine does on its behalf.
std::vector<traced_call> calls_from_target_on(const std::string& trace);

/// One run of a sweep: what it stages, in words, and the injections that
/// stage it.
struct staged_fault {
  std::string what;  // "read #2 fails with EIO", "every read from #2 on ..."
  std::vector<std::string> injections;
  bool kills = false;  // the program is killed, rather than a call failed
  std::size_t at = 0;  // in the calls, the one failed or killed: the first,
                       // if two fail
  std::string error;   // as -e inject= names it, "0" for no progress
  bool once = false;   // that call alone fails, and no other with it
};

/// Every fault that a sweep stages on a run that made `calls`:
/// - each call failing once, with EIO and with the errors that fit it:
///   EINTR where a call can be interrupted, EAGAIN for a read, ENOSPC and
///   EFBIG for a write or a sync, EACCES and EMFILE for an open, EPIPE for
///   the line; a write to the target that makes no progress (0), and a
///   read of it that returns 0, as at the end of the file;
/// - each call failing so from then on, every later call of its name too,
///   except with EINTR, which the program retries as long as it comes, and,
///   under Wine (`emulated`), EAGAIN, which Wine retries likewise;
/// - each call with the program killed (SIGKILL) as it makes it;
/// - the first sync failing, and the write after it, which puts the old
///   record back, failing too.
std::vector<staged_fault> faults_to_stage(const std::vector<traced_call>& calls,
                                          bool emulated);

/// True when `trace`, the log of a run with injections, shows one of them
/// taking effect: a call failed by strace, or the program killed.
bool fault_was_staged(const std::string& trace);

#endif  // FIX_NPCS_TESTS_STRACE_LOG_H_
