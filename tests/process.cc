#include "process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>

#include "config.h"
#include "files.h"

namespace fs = std::filesystem;

namespace {

// The folder that the Wine fixture, for each run of the suite, makes and
// names in `record`.
std::string wine_folder_named_in(const std::string& record) {
  std::ifstream named(record);
  std::string folder;
  std::getline(named, folder);
  return folder;
}

// The environment a run under Wine needs, as NAME=value; empty when the
// program is native.
std::vector<std::string> wine_environment(bool as_nobody) {
  if (wine_record[0] == '\0') return {};
  // Wine's own diagnostics would land on the error stream.
  std::vector<std::string> environment = {"WINEDEBUG=-all"};
  if (!as_nobody) {
    environment.push_back("WINEPREFIX=" + wine_prefix());
    return environment;
  }
  // Wine runs only as the owner of its prefix: nobody's is its own.
  const std::string folder =
      wine_folder_named_in(std::string(wine_record) + ".nobody");
  environment.push_back("WINEPREFIX=" + folder + "/prefix");
  environment.push_back("HOME=" + folder + "/home");
  return environment;
}

// The argument vector of execvp for `command`, which must outlive it.
std::vector<char*> argv_of(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  argv.reserve(command.size() + 1);
  for (const std::string& word : command) {
    argv.push_back(const_cast<char*>(word.c_str()));
  }
  argv.push_back(nullptr);
  return argv;
}

// True when `options` asks for the program to be held in the target, at
// its open or at its first read.
bool holds_in_target(const run_options& options) {
  return options.at_open_of_target || options.at_first_read_of_target;
}

// In the child: sets up what `options` asks for and runs `command` in
// `folder`. Exits with 125 when the setup fails, 126 when the exec does.
[[noreturn]] void run_child(const fs::path& folder,
                            const std::vector<std::string>& command,
                            const run_options& options,
                            const std::vector<std::string>& environment) {
  if (chdir(folder.c_str()) != 0 || setpgid(0, 0) != 0) _exit(125);
  // As a shell starts a command: whatever the test runner ignores or
  // blocks (SIGPIPE and SIGXFSZ above all), the program meets SIG_DFL.
  // SIGKILL, SIGSTOP and the C library's own refuse the change, harmlessly.
  for (int number = 1; number < NSIG; ++number) {
    static_cast<void>(std::signal(number, SIG_DFL));
  }
  sigset_t none;
  if (sigemptyset(&none) != 0 || sigprocmask(SIG_SETMASK, &none, nullptr) != 0)
    _exit(125);
  if (options.file_size_limit != RLIM_INFINITY) {
    const rlimit limit = {options.file_size_limit, options.file_size_limit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
  }
  if (options.drop_privileges && (setgroups(0, nullptr) != 0 ||
                                  setgid(nobody) != 0 || setuid(nobody) != 0)) {
    _exit(125);
  }
  // setenv, which copies, rather than putenv, which would keep a pointer
  // into a string that is not the environment's own.
  for (const std::string& setting : environment) {
    const std::size_t equals = setting.find('=');
    if (equals == std::string::npos) _exit(125);
    const std::string name = setting.substr(0, equals);
    if (setenv(name.c_str(), setting.c_str() + equals + 1, 1) != 0) _exit(125);
  }
  if (holds_in_target(options) &&
      ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
    _exit(125);
  }
  alarm(options.seconds);
  std::vector<char*> argv = argv_of(command);
  execvp(argv[0], argv.data());
  _exit(126);
}

// The NUL-terminated string at `address` in the stopped, traced `pid`; at
// most 4 KiB of it.
std::string read_traced_string(pid_t pid, std::uint64_t address) {
  const std::string memory = "/proc/" + std::to_string(pid) + "/mem";
  const int fd = open(memory.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char chunk[64];
  ssize_t got;
  while (text.size() < 4096 &&
         (got = pread(fd, chunk, sizeof chunk,
                      static_cast<off_t>(address + text.size()))) > 0) {
    const char* const end = std::find(chunk, chunk + got, '\0');
    text.append(chunk, static_cast<std::size_t>(end - chunk));
    if (end < chunk + got) break;
  }
  close(fd);
  return text;
}

// True when the system call that the traced `pid` is entering opens a file
// whose name, whatever its case, is the target's. glibc opens every file
// with openat, musl with open, which takes the name first.
bool enters_open_of_target(pid_t pid, const __ptrace_syscall_info& call) {
  std::uint64_t name = 0;
  if (call.entry.nr == SYS_open) {
    name = call.entry.args[0];
  } else if (call.entry.nr == SYS_openat || call.entry.nr == SYS_openat2) {
    name = call.entry.args[1];
  } else {
    return false;
  }
  return names_target(fs::path(read_traced_string(pid, name)).filename());
}

// Follows `started`, traced since before its exec, from system call to
// system call until it enters the open of the target, or the first read
// after it, as `options` asks; runs what they give while it is held there,
// then lets it go on untraced. Signals it receives meanwhile are passed
// on. A program that ends first is reaped here.
void hold_in_target(process* started, const run_options& options) {
  const bool until_read = !options.at_open_of_target;
  const std::function<void()>& held =
      until_read ? options.at_first_read_of_target : options.at_open_of_target;
  const pid_t pid = started->pid;
  int status = 0;
  // The exec stops the program with SIGTRAP before its first instruction.
  if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status) ||
      ptrace(PTRACE_SETOPTIONS, pid, nullptr,
             PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0) {
    ADD_FAILURE() << "cannot trace the program: " << std::strerror(errno);
    return;
  }
  int pass_on = 0;
  bool opened = false;
  for (;;) {
    if (ptrace(PTRACE_SYSCALL, pid, nullptr, pass_on) != 0 ||
        waitpid(pid, &status, 0) != pid) {
      ADD_FAILURE() << "tracing the program: " << std::strerror(errno);
      return;
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      ADD_FAILURE() << "the program ended without "
                    << (opened ? "reading" : "opening") << " the target";
      started->ended = true;
      started->status = status;
      return;
    }
    pass_on = 0;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      pass_on = WSTOPSIG(status);  // a signal, not a system call
      continue;
    }
    __ptrace_syscall_info call = {};
    // The request takes the size of `call` in its address argument.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    void* const size = reinterpret_cast<void*>(sizeof call);
    if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, size, &call) <= 0) {
      ADD_FAILURE() << "reading the system call: " << std::strerror(errno);
      return;
    }
    if (call.op != PTRACE_SYSCALL_INFO_ENTRY) continue;
    opened = opened || enters_open_of_target(pid, call);
    if (opened && (!until_read || call.entry.nr == SYS_read)) {
      held();
      if (ptrace(PTRACE_DETACH, pid, nullptr, 0) != 0) {
        ADD_FAILURE() << "letting the program go: " << std::strerror(errno);
      }
      return;
    }
  }
}

// The environment that a run as `options` say needs, as NAME=value, beside
// the suite's own.
std::vector<std::string> environment_of(const run_options& options) {
  std::vector<std::string> environment =
      wine_environment(options.drop_privileges);
  if (options.win32) {
    environment.push_back("FIX_NPCS_WIN32_FAULTS=" + options.win32->faults);
    environment.push_back("FIX_NPCS_WIN32_LOG=" +
                          windows_path(options.win32->log));
  }
  environment.insert(environment.end(), options.environment.begin(),
                     options.environment.end());
  if (options.trace) {
    // LeakSanitizer refuses to run under ptrace and would fail every traced
    // run; the cases that are not traced keep the leak check.
    // A later setting overrides an earlier one.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    std::string setting = "ASAN_OPTIONS=";
    if (sanitizer != nullptr && sanitizer[0] != '\0') {
      setting += std::string(sanitizer) + ":";
    }
    environment.push_back(setting + "detect_leaks=0");
  }
  return environment;
}

// The command that runs `program` as `options` say: behind strace, if
// traced, the emulator, if any, and run_with_faults.exe, if its Win32 calls
// are staged; `output` is the descriptor of its standard output.
std::vector<std::string> command_of(const std::string& program,
                                    const run_options& options, int output) {
  std::vector<std::string> command =
      options.trace ? strace_command(*options.trace, output)
                    : std::vector<std::string>();
  if (emulated) command.emplace_back(emulator);
  if (options.win32) {
    command.emplace_back(launcher);
    command.push_back(windows_path(program));
  } else {
    command.push_back(program);
  }
  command.insert(command.end(), options.arguments.begin(),
                 options.arguments.end());
  return command;
}

}  // namespace

std::string windows_path(const fs::path& path) {
  return "Z:" + fs::absolute(path).string();
}

std::string wine_prefix() {
  if (wine_record[0] == '\0') return {};
  return wine_folder_named_in(wine_record) + "/prefix";
}

bool running_as_root() { return geteuid() == 0; }

::testing::AssertionResult exited_with(int status, int code) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == code) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "wait status " << status << ", not an exit with " << code;
}

int run_command(const std::vector<std::string>& command) {
  std::vector<char*> argv = argv_of(command);
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    const int null = open("/dev/null", O_RDWR);
    if (null < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) _exit(127);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string with_lf_line_ends(std::string text) {
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) {
    text.erase(at, 1);
  }
  return text;
}

process start_in(const fs::path& folder, const std::string& program,
                 const run_options& options) {
  if (holds_in_target(options) && (emulated || options.trace)) {
    ADD_FAILURE() << "only a native program can be held at its open or "
                     "first read, and not under strace";
    return {};
  }
  if (options.win32 && launcher[0] == '\0') {
    ADD_FAILURE() << "Win32 calls are staged only under Wine";
    return {};
  }
  const std::vector<std::string> environment = environment_of(options);
  int in[2];
  int out[2];
  int err[2];
  // O_CLOEXEC, so that no other program started meanwhile (the program
  // under test while the helper runs, say) holds them open.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 ||
      pipe2(err, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return {};
  }
  if (options.output_reader_gone) {
    // Before the start, so that the program never has a reader.
    close(out[0]);
    out[0] = -1;
  }
  const std::vector<std::string> command = command_of(program, options, out[1]);
  const pid_t child = fork();
  if (child < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return {};
  }
  if (child == 0) {
    // The copies dup2 makes stay open across the exec.
    if (dup2(in[0], 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0) {
      _exit(125);
    }
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
      if (fd >= 0) close(fd);
    }
    if (options.input_closed) close(0);
    run_child(folder, command, options, environment);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  process started = {child, in[1], out[0], err[0]};
  started.seconds = options.seconds;
  if (holds_in_target(options)) hold_in_target(&started, options);
  return started;
}

run_result finish(process* started) {
  run_result result;
  if (started->pid < 0) return result;
  close(started->in);
  // Both streams read as they come, so that neither pipe fills while the
  // other is read, until both end or the bound passes.
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::seconds(started->seconds + 5);
  std::string* const texts[] = {&result.out, &result.err};
  pollfd streams[] = {{started->out, POLLIN, 0}, {started->err, POLLIN, 0}};
  bool killed = false;
  while (streams[0].fd >= 0 || streams[1].fd >= 0) {
    // Once killed, the streams end as soon as the group is gone.
    int wait_ms = -1;
    if (!killed) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      wait_ms = std::max(0, static_cast<int>(left.count()));
    }
    const int ready = poll(streams, 2, wait_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      // Killed as a group: the program, and strace or Wine in front of it.
      ADD_FAILURE() << "the run went on past its bound of " << started->seconds
                    << " s, and was killed";
      kill(-started->pid, SIGKILL);
      killed = true;
      continue;
    }
    for (std::size_t i = 0; i < 2; ++i) {
      if (streams[i].fd < 0 || streams[i].revents == 0) continue;
      char chunk[4096];
      const ssize_t got = read(streams[i].fd, chunk, sizeof chunk);
      if (got > 0) {
        texts[i]->append(chunk, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(streams[i].fd);
        streams[i].fd = -1;  // poll skips a negative descriptor
      }
    }
  }
  if (started->ended) {
    result.status = started->status;
  } else {
    EXPECT_EQ(waitpid(started->pid, &result.status, 0), started->pid);
  }
  return result;
}

std::string read_line(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1) {
    line += c;
    if (c == '\n') break;
  }
  return line;
}
