// The fault sweep: runs the built program under strace, learns the system
// calls it makes on the target, its folder and its standard output, then
// runs it again for each of those calls failed or killed in turn, and checks
// that every run leaves the file whole and prints a line that is true.

#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config.h"
#include "fixture.h"
#include "patch.h"
#include "process.h"
#include "program_lines.h"
#include "strace.h"
#include "strace_log.h"
#include "target.h"
#include "target_files.h"

namespace fs = std::filesystem;

namespace {

struct sweep_target {
  const char* test_name;
  const char* file_name;  // the target's name in the game's folder
  planted_target planted;
  // The file is a bystander with a name near the target's, and the folder
  // holds no target: the run must say that it cannot open it.
  bool target_absent = false;
};

// Names the target in test names and messages, rather than its bytes.
void PrintTo(const sweep_target& target, std::ostream* out) {
  *out << target.test_name;
}

const sweep_target sweep_targets[] = {
    {"RecordInTheFirstPiece", "KARV.exe", with_old_record(filler(4096), 1024)},
    {"RecordInALaterPiece", "KARV.exe",
     with_old_record(filler(piece_size + 4096), piece_size + 16)},
    {"NoRecord", "KARV.exe", with_no_record(filler(piece_size + 4096))},
    // On a disk that tells case apart, found by listing the folder.
    {"NamedInUpperCase", "KARV.EXE", with_old_record(filler(4096), 1024)},
    // The folder listed to its end, under Wine too, where a name that
    // differs only in case is found without it.
    {"NoTarget", "KARV.exe.bak",
     with_no_record(with_record(filler(4096), 1024, old_bytes)), true},
};

// How one traced run ended, and the target and the folder it left.
struct traced_run {
  run_result result;
  std::string out;  // with LF line ends
  bytes after;
  std::vector<std::string> entries;  // of the game's folder
  std::string trace;
};

// What the file holds after a run, beside what it held before.
enum class file_state { as_it_was, exactly_patched, damaged };

file_state state_after(const sweep_target& target, const bytes& after) {
  if (after == target.planted.content) return file_state::as_it_was;
  if (target.planted.record_at && after == after_patch(target.planted)) {
    return file_state::exactly_patched;
  }
  return file_state::damaged;
}

// The promise that a run which printed `line` and left the file in `state`
// breaks, in words; empty when it keeps them all. No line at all means that
// writing it failed.
std::string broken_by_line(const sweep_target& target, const std::string& line,
                           file_state state) {
  const bool has_record = target.planted.record_at.has_value();
  if (target.target_absent && !line.empty() && line != cannot_open) {
    return "not the cannot-open line, but there is no target: " + line;
  }
  if (line == applied) {
    return state == file_state::exactly_patched
               ? ""
               : "the applied line, but the file is not exactly patched";
  }
  if (line == not_found && has_record) {
    return "the not-found line, but the file holds the record";
  }
  if (line == not_found || line == cannot_open || line == read_failed) {
    return state == file_state::as_it_was ? ""
                                          : "the file changed under: " + line;
  }
  if (line == write_failed && !has_record) {
    return "the write-failed line, but the file holds no record";
  }
  if (line == write_failed || line.empty()) {
    return state != file_state::damaged
               ? ""
               : "the file is neither as it was nor exactly patched";
  }
  return "not one of the program's lines: " + line;
}

std::string broken_promise(const sweep_target& target, const traced_run& run,
                           bool killed) {
  const int status = run.result.status;
  const file_state state = state_after(target, run.after);
  if (run.entries != std::vector<std::string>{target.file_name}) {
    return "the folder holds other entries than " +
           std::string(target.file_name);
  }
  if (killed) {
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) {
      return "not killed (wait status " + std::to_string(status) + ")";
    }
    return state != file_state::damaged ? ""
                                        : "killed, it left the file damaged";
  }
  const ::testing::AssertionResult exited = exited_with(status);
  if (!exited) return exited.message();
  if (!run.result.err.empty()) return "on the error stream: " + run.result.err;
  return broken_by_line(target, run.out, state);
}

class FaultSweepTest : public PatcherTest,
                       public ::testing::WithParamInterface<sweep_target> {
 protected:
  // Writes the target afresh, runs the program under `trace`, and reads
  // back what it left.
  [[nodiscard]] traced_run run_traced(const syscall_trace& trace) const {
    const fs::path file = game() / GetParam().file_name;
    write_file(file, GetParam().planted.content);
    run_options options;
    options.trace = trace;
    process started = start_in(game(), program_under_test, options);
    traced_run run;
    run.result = finish(&started);
    run.out = with_lf_line_ends(run.result.out);
    run.after = read_file(file);
    run.entries = list_folder(game());
    run.trace = read_text(trace.log);
    return run;
  }
};

TEST_P(FaultSweepTest, EveryFailedCallLeavesTheFileWholeAndTheLineTrue) {
  std::string why;
  if (!can_trace(&why)) GTEST_SKIP() << why;
  const sweep_target& target = GetParam();

  // What strace follows: the target under each name that reaches it, the
  // game's folder, as the program and Wine name it, and standard output.
  syscall_trace trace;
  trace.log = (aside() / "trace").string();
  trace.paths = {"KARV.exe", target.file_name, "."};
  for (const fs::path& path :
       {game(), game() / "KARV.exe", game() / target.file_name}) {
    for (const std::string& name : names_reaching(path)) {
      trace.paths.push_back(name);
    }
  }

  const traced_run learned = run_traced(trace);
  const std::string& expected = target.target_absent       ? cannot_open
                                : target.planted.record_at ? applied
                                                           : not_found;
  ASSERT_EQ(learned.out, expected);
  const std::vector<traced_call> calls = calls_from_target_on(learned.trace);
  ASSERT_FALSE(calls.empty()) << "no call traced:\n" << learned.trace;
  // Whatever C library the program is built with, the sweep must have
  // learned the write of the line (write, or writev with musl) and, where
  // the program opens files itself, an open (openat, or open with musl).
  const auto learned_call = [&](std::initializer_list<const char*> names,
                                bool on_output) {
    return std::any_of(calls.begin(), calls.end(), [&](const traced_call& c) {
      return c.on_output == on_output &&
             std::any_of(names.begin(), names.end(),
                         [&](const char* name) { return c.name == name; });
    });
  };
  EXPECT_TRUE(learned_call({"write", "writev"}, true))
      << "the line's write was not learned:\n"
      << learned.trace;
  if (!emulated) {
    EXPECT_TRUE(learned_call({"open", "openat"}, false))
        << "no open was learned:\n"
        << learned.trace;
  }

  int runs = 0;
  for (const staged_fault& fault : faults_to_stage(calls, emulated)) {
    trace.injections = fault.injections;
    const traced_run run = run_traced(trace);
    ++runs;
    const std::string broken = fault_was_staged(run.trace)
                                   ? broken_promise(target, run, fault.kills)
                                   : "not staged";
    if (!broken.empty()) {
      ADD_FAILURE() << fault.what << ": " << broken << "; wait status "
                    << run.result.status << ", output \"" << run.out
                    << "\", error stream \"" << run.result.err
                    << "\"; the trace:\n"
                    << run.trace;
    }
  }
  RecordProperty("runs", runs);
  // The calls swept, in order, for whoever checks which ones were learned.
  std::string swept;
  for (const traced_call& call : calls) {
    swept += (swept.empty() ? "" : " ") + call.name;
  }
  RecordProperty("calls", swept);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, FaultSweepTest, ::testing::ValuesIn(sweep_targets),
    [](const ::testing::TestParamInfo<sweep_target>& param) {
      return std::string(param.param.test_name);
    });

}  // namespace
