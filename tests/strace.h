#ifndef FIX_NPCS_TESTS_STRACE_H_
#define FIX_NPCS_TESTS_STRACE_H_

// Running the program under strace: which calls it traces, and the faults
// it stages with -e inject=.

#include <filesystem>
#include <string>
#include <vector>

/// A run under strace, which traces only the system calls that name one of
/// `paths` or act on a descriptor open on one of them or on the program's
/// standard output, writes them to `log` (-f -y -P), and fails or kills
/// the calls that `injections` name, each an argument of -e inject=.
struct syscall_trace {
  std::string log;
  std::vector<std::string> paths;
  std::vector<std::string> injections;
};

/// The command that starts a program under strace as `trace` says, up to
/// and including the "--" that comes before it; `output` is the descriptor
/// of the program's standard output, whose pipe strace follows too.
std::vector<std::string> strace_command(const syscall_trace& trace, int output);

/// True when strace can trace a program here; otherwise false, with the
/// reason in `*why`.
bool can_trace(std::string* why);

/// The names under which the program, or Wine on its behalf, reaches the
/// file at the absolute `path`: the path itself and, under Wine, the same
/// path through the prefix's drive Z:.
std::vector<std::string> names_reaching(const std::filesystem::path& path);

#endif  // FIX_NPCS_TESTS_STRACE_H_
