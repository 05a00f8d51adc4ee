#ifndef FIX_NPCS_TESTS_PROCESS_H_
#define FIX_NPCS_TESTS_PROCESS_H_

// Starting the built program as a player's shell would, in a folder of its
// own, with its standard streams on pipes, natively or under Wine, and
// under strace when a case asks.

#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "strace.h"

/// The uid and gid of nobody, whom cases run the program as when root's
/// CAP_DAC_OVERRIDE would hide what they test (wine.cmake names it too).
constexpr uid_t nobody = 65534;

/// The Wine prefix of the runs as the suite's own user, outside the build
/// folder; empty when the program is native.
std::string wine_prefix();

/// The name under which a Windows program run under Wine reaches `path`,
/// a path of this machine's: through drive Z:, which a prefix maps to /.
std::string windows_path(const std::filesystem::path& path);

/// True when the suite runs as root, which some cases need.
bool running_as_root();

/// `text` with every CR LF made LF: the Windows console ends its lines with
/// CR LF, and either ending is the same line.
std::string with_lf_line_ends(std::string text);

/// Passes when the wait status `status` is that of a program that exited
/// with `code`; otherwise fails, naming the status.
::testing::AssertionResult exited_with(int status, int code = 0);

/// Runs `command` with its output thrown away; returns its exit status, 127
/// when it could not be started, or -1 when it did not exit.
int run_command(const std::vector<std::string>& command);

/// Under Wine, a run of the program through run_with_faults.exe, which
/// loads win32_faults.dll into it: the faults that the DLL stages on the
/// program's Win32 and C runtime calls (FIX_NPCS_WIN32_FAULTS, words as
/// tests/win32_faults.cc says), and the file it logs those calls to.
struct win32_staging {
  std::string faults;
  std::filesystem::path log;
};

/// How a program is started. By default as a player's shell starts it: every
/// signal at SIG_DFL and none blocked, and standard output and error read
/// to the end. The limits of the shell that runs the suite pass through,
/// but for the file-size limit, which a case may set.
struct run_options {
  std::vector<std::string> arguments;
  std::vector<std::string> environment;  // NAME=value, added to the program's
  std::string input;                     // fed on standard input
  bool input_closed = false;             // no standard input at all
  bool drop_privileges = false;          // run as nobody, not as root
  rlim_t file_size_limit = RLIM_INFINITY;
  // Standard output is a pipe whose read end is closed before the start, as
  // a launcher that has stopped reading leaves it: a write gets EPIPE.
  bool output_reader_gone = false;
  // When set, the program is traced with ptrace from its start until it
  // enters the open of a file named like the target; this runs while it
  // is held there, and the program then goes on untraced. Native only.
  std::function<void()> at_open_of_target;
  // The same, but held later, as it enters its first read after that open:
  // once the target is open and its size known.
  std::function<void()> at_first_read_of_target;
  // When set, the program runs under strace as this says.
  std::optional<syscall_trace> trace;
  // When set, the program runs with its Win32 calls staged as this says.
  // Under Wine only.
  std::optional<win32_staging> win32;
  // The run is killed after this long: by SIGALRM, which the program meets
  // at its default, and a few seconds later by SIGKILL to its whole process
  // group, since strace, busy with a program that loops on a failed call,
  // takes no signal but SIGKILL.
  unsigned seconds = 30;
};

/// What a started program wrote, and how it ended.
struct run_result {
  std::string out;
  std::string err;
  int status = -1;  // the wait status
};

/// A started program and the test's ends of the pipes on its standard
/// streams (-1 where there is none).
struct process {
  pid_t pid = -1;
  int in = -1;
  int out = -1;
  int err = -1;
  // Set when the program was already reaped: while it was traced, or by the
  // case itself.
  bool ended = false;
  int status = -1;
  unsigned seconds = 0;  // its run's bound, from run_options
};

/// Starts `program` in `folder` as `options` say, under the emulator if
/// there is one, in a process group of its own, as a shell with job
/// control starts a command, and with alarm() set, so that a program that
/// hangs is killed by SIGALRM and fails the test instead of stalling it.
process start_in(const std::filesystem::path& folder,
                 const std::string& program, const run_options& options);

/// Closes the started program's input, reads what it writes until it ends,
/// and waits for it. A run still going a few seconds past its bound (a
/// program under strace, which SIGALRM does not stop) has its process
/// group killed with SIGKILL, and fails the test, saying so.
run_result finish(process* started);

/// Reads up to and including the first line end, or to the end of the
/// stream; a stream that ends before a whole line gives what came.
std::string read_line(int fd);

#endif  // FIX_NPCS_TESTS_PROCESS_H_
