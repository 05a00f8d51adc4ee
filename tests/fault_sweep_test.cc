// The fault sweep: for each target of sweep_targets, runs the built
// program once under strace to learn the system calls it makes on the
// target, its folder and its standard output, from its first look for the
// target on, then once for each fault that faults_to_stage (strace_log.h)
// stages on those calls: each call failed once, and for good, with the
// errors that fit it, the program killed at each, and a failed sync with a
// failed write of the old record after it. Every run must end within its
// bound, show its fault in strace's log, and keep the promises of
// broken_promise: unless killed, status 0, nothing on the error stream and
// a line that is true of the file it left; the folder's entries as they
// were; a killed run's file as it was or exactly patched. Natively, where
// the calls traced are the program's own, each run must also end as the
// program's code says (exact_outcome_of). Under Wine, Wine makes the calls
// on the program's behalf, and opens, syncs and closes files in
// wineserver, which strace does not follow: the promises alone hold there.
// A file of many pieces has its faults staged on the first two reads and
// the last two alone, and the largest target on its reads alone. Each case
// records the calls it learned and its count of runs ("calls" and "runs", in
// the XML of --gtest_output=xml).

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <optional>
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
#include "sweep_targets.h"
#include "target.h"
#include "target_files.h"

namespace fs = std::filesystem;

namespace {

// How one traced run ended, the target and the folder it left, and
// strace's log of it.
struct traced_run : swept_run {
  std::string trace;
};

// The position in `calls` of the first call named one of `names`, on
// standard output or not as `on_output` says, at or after `from`; calls'
// size when there is none.
std::size_t first_call(const std::vector<traced_call>& calls,
                       std::initializer_list<const char*> names, bool on_output,
                       std::size_t from = 0) {
  for (; from < calls.size(); ++from) {
    if (calls[from].on_output == on_output &&
        is_one_of(calls[from].name, names)) {
      break;
    }
  }
  return from;
}

// True when `call` is a read of the target.
bool is_target_read(const traced_call& call) {
  return !call.on_output && is_one_of(call.name, {"read", "pread64"});
}

// True when calls[at] is a read of the target between the first two and
// the last two: a file of many pieces is read by reads alike but for their
// offset, and the sweep stages its faults on those four alone.
bool among_alike_reads(const std::vector<traced_call>& calls, std::size_t at) {
  if (!is_target_read(calls[at])) return false;
  std::size_t before = 0;
  std::size_t after = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (i != at && !calls[i].on_output && calls[i].name == calls[at].name) {
      ++(i < at ? before : after);
    }
  }
  return before >= 2 && after >= 2;
}

// How a run with `fault` must end, exactly, beside the promises that every
// run keeps: empty when those are all it is held to. Natively the program's
// own calls are the ones traced, so it is held to what it does with each:
// - a single EINTR on a call it retries (the opens, of the target and of
//   its folder, the reads and the writes of the target) changes nothing:
//   the line and the file are those of the run without it;
// - a failed fstat or fcntl, which check and set up the opened target,
//   refuses the target with the cannot-open line, unless the C library
//   makes the call for itself and ignores its failure (musl's open sets
//   close-on-exec so), when the run ends as without it; a failed look for
//   the exact name (lstat, which musl makes as lstat and glibc as
//   newfstatat) ends so too, since the name then counts as an entry,
//   which opens or is refused;
// - a read that returns 0 ends the file there: where it really ends (the
//   last read of a run that finds no record), as without the fault;
//   anywhere before, the file was not read whole, and the line says so;
// - a sync that fails once leaves the record unsure, so the old record
//   goes back, and the line says the write failed;
// - a failed close after the record's write, once it is durable, gets the
//   write-failed line too: the system reported an error on the file (a
//   network share reports there the write it did not take), and the
//   program does not claim a success it cannot vouch for.
// Under Wine, Wine makes the calls, and the promises alone hold.
struct exact_outcome {
  std::vector<std::string> lines;  // the one line it may end with, or these
  std::optional<file_state> state;
};

std::optional<exact_outcome> exact_outcome_of(
    const staged_fault& fault, const std::vector<traced_call>& calls,
    const std::string& learned_line, file_state learned_state) {
  if (emulated || fault.kills) return std::nullopt;
  const traced_call& call = calls[fault.at];
  if (fault.once && fault.error == "EINTR" && !call.on_output &&
      is_one_of(call.name, {"open", "openat", "read", "pwrite64"})) {
    return exact_outcome{{learned_line}, learned_state};
  }
  if (fault.error == "0" && is_target_read(call)) {
    std::size_t last_read = calls.size();
    for (std::size_t i = 0; i < calls.size(); ++i) {
      if (is_target_read(calls[i])) last_read = i;
    }
    if (fault.at == last_read && learned_line == not_found) {
      return exact_outcome{{learned_line}, learned_state};
    }
    return exact_outcome{{read_failed}, file_state::as_it_was};
  }
  if (!call.on_output && is_one_of(call.name, {"lstat", "fstat", "newfstatat",
                                               "statx", "fcntl"})) {
    return exact_outcome{{cannot_open, learned_line}, std::nullopt};
  }
  if (fault.once && is_one_of(call.name, {"fsync", "fdatasync"})) {
    return exact_outcome{{write_failed}, file_state::as_it_was};
  }
  const std::size_t record_written = first_call(calls, {"pwrite64"}, false);
  if (call.name == "close" && record_written < fault.at) {
    // But for EINTR, which musl's close turns into a success, since Linux
    // has let the descriptor go all the same.
    if (fault.error == "EINTR") {
      return exact_outcome{{write_failed, learned_line}, std::nullopt};
    }
    return exact_outcome{{write_failed}, std::nullopt};
  }
  return std::nullopt;
}

std::string broken_exact_outcome(const exact_outcome& expected,
                                 const sweep_target& target,
                                 const traced_run& run) {
  if (std::find(expected.lines.begin(), expected.lines.end(), run.out) ==
      expected.lines.end()) {
    return "not the line " + expected.lines.front() + " but: " + run.out;
  }
  if (expected.state && state_after(target, run.after) != *expected.state) {
    return expected.state == file_state::as_it_was
               ? "the file is not as it was"
               : "the file is not as the run without the fault left it";
  }
  return "";
}

// Checks that the sweep learned, from `trace`, the calls that matter: the
// write of the line (write, or writev with musl), whatever C library the
// program is built with, and, where the program opens files itself, an
// open (openat, or open with musl); and natively, where the file holds the
// record, an fdatasync or fsync between the record's write and the line,
// since the success line comes only once the record is durable.
void expect_the_calls_that_matter(const std::vector<traced_call>& calls,
                                  const sweep_target& target,
                                  const std::string& trace) {
  EXPECT_LT(first_call(calls, {"write", "writev"}, true), calls.size())
      << "the line's write was not learned:\n"
      << trace;
  if (emulated) return;
  EXPECT_LT(first_call(calls, {"open", "openat"}, false), calls.size())
      << "no open was learned:\n"
      << trace;
  if (target.planted.record_at) {
    const std::size_t write = first_call(calls, {"pwrite64"}, false);
    const std::size_t sync =
        first_call(calls, {"fdatasync", "fsync"}, false, write);
    const std::size_t line =
        first_call(calls, {"write", "writev"}, true, write);
    EXPECT_TRUE(write < calls.size() && sync < line && line < calls.size())
        << "no sync between the record's write and the line:\n"
        << trace;
  }
}

class FaultSweepTest : public PatcherTest,
                       public ::testing::WithParamInterface<sweep_target> {
 protected:
  // Writes the target afresh, runs the program under `trace`, and reads
  // back what it left.
  [[nodiscard]] traced_run run_traced(const syscall_trace& trace) const {
    run_options options;
    options.trace = trace;
    // A run takes milliseconds, under Wine a fraction of a second: one that
    // goes on far longer hangs, looping on the call that fails.
    options.seconds = 15;
    return {run_swept(game(), GetParam(), options), read_text(trace.log)};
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
  const std::string& found = target.planted.record_at ? applied : not_found;
  const std::string& expected = target.target_absent ? cannot_open : found;
  ASSERT_EQ(learned.out, expected);
  const std::vector<traced_call> calls = calls_from_target_on(learned.trace);
  ASSERT_FALSE(calls.empty()) << "no call traced:\n" << learned.trace;
  expect_the_calls_that_matter(calls, target, learned.trace);

  const file_state learned_state = state_after(target, learned.after);
  int runs = 0;
  for (const staged_fault& fault : faults_to_stage(calls, emulated)) {
    if (among_alike_reads(calls, fault.at) ||
        (target.reads_alone && !is_target_read(calls[fault.at]))) {
      continue;
    }
    trace.injections = fault.injections;
    const traced_run run = run_traced(trace);
    ++runs;
    std::string broken =
        fault_was_staged(run.trace)
            ? broken_promise(target, run, {target.file_name}, fault.kills)
            : "not staged";
    const std::optional<exact_outcome> exact =
        exact_outcome_of(fault, calls, learned.out, learned_state);
    if (broken.empty() && exact) {
      broken = broken_exact_outcome(*exact, target, run);
    }
    if (!broken.empty()) {
      ADD_FAILURE() << fault.what << ": " << broken << "; wait status "
                    << run.result.status << ", output \"" << run.out
                    << "\", error stream \"" << run.result.err
                    << "\"; the trace:\n"
                    << run.trace;
      // The mutation gate asks for the first failure alone.
      if (GTEST_FLAG_GET(fail_fast)) break;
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
    Targets, FaultSweepTest, ::testing::ValuesIn(sweep_targets()),
    [](const ::testing::TestParamInfo<sweep_target>& param) {
      return std::string(param.param.test_name);
    });

}  // namespace
