/*
 * Builds the strace command that the tests put in front of the program, checks that strace works
 * here, and lists the names a traced file is reached by. strace_command's -P paths come from
 * names_reaching, and can_trace decides whether a traced run is tried at all.
 */
#include "strace.h"

#include <sys/stat.h>

#include "process.h"

namespace fs = std::filesystem;

std::vector<std::string> strace_command(const syscall_trace& trace,
                                        int output) {
  std::vector<std::string> command = {"strace", "-f", "--quiet=all",
                                      "-y",     "-o", trace.log};
  for (const std::string& path : trace.paths) {
    command.insert(command.end(), {"-P", path});
  }
  // A pipe is named in /proc, and so by strace, as pipe:[inode].
  struct stat output_status = {};
  // When fstat fails, no pipe filter is added and the output's calls go untraced; an inode of 4711
  // adds "-P pipe:[4711]".
  if (fstat(output, &output_status) == 0) {
    command.insert(
        command.end(),
        {"-P", "pipe:[" + std::to_string(output_status.st_ino) + "]"});
  }
  for (const std::string& injection : trace.injections) {
    command.insert(command.end(), {"-e", "inject=" + injection});
  }
  command.emplace_back("--");
  return command;
}

bool can_trace(std::string* why) {
  // Tracing `true` into /dev/null tests strace alone; a status of 127 is read as strace missing,
  // any other failure as tracing refused.
  const int status = run_command({"strace", "-o", "/dev/null", "true"});
  if (status == 0) return true;
  *why = status == 127 ? "strace is not installed"
                       : "strace cannot trace a program here";
  return false;
}

std::vector<std::string> names_reaching(const fs::path& path) {
  std::vector<std::string> names = {path.string()};
  const std::string prefix = wine_prefix();
  // An empty prefix means no Wine, so only the path itself is named; otherwise "/tmp/g" also gives
  // the prefix plus "/dosdevices/z:/tmp/g".
  if (!prefix.empty()) {
    names.push_back(prefix + "/dosdevices/z:" + path.string());
  }
  return names;
}
