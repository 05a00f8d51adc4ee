// The Win32 sweep, built only into the suite under Wine. The strace sweep
// fails the Linux calls that Wine makes on the .exe's behalf; this one
// fails the .exe's own calls, at its import table, as Windows itself would
// answer them. For each target, it runs fix_npcs.exe once through
// run_with_faults.exe to learn, from win32_faults.dll's log, the Win32 and
// C runtime calls that the program's own code makes on the target, its
// folder and its line, in order; then once for each fault that
// win32_faults_to_stage (win32_log.h) stages on them. The targets are
// those of the strace sweep, in a folder whose names ignore case as Wine's
// do, and others in a folder marked case-sensitive, as Windows lets a
// folder be marked, where the program finds KARV.EXE by listing the
// folder, its spelling offered first, last or among a hundred other names.
// Every run must show its fault in the log, keep the promises of the sweeps
// (sweep_targets.h), and end exactly as the program's code says
// (outcome_of): its line, or none where printing failed, and the file as
// it was or exactly patched. A file of many pieces has its faults staged
// on the first two reads and the last two alone, a long listing on its
// first two steps, its last two, and those beside the target's name, and
// the largest target on its reads alone. Each case records the calls it
// learned and its count of runs, as the strace sweep does.

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"
#include "process.h"
#include "program_lines.h"
#include "sweep_targets.h"
#include "target.h"
#include "win32_log.h"

namespace {

// A target of the Win32 sweep, and the folder it lies in.
struct win32_target {
  sweep_target target;
  // The folder matches names exactly, as one marked case-sensitive does.
  bool case_sensitive = false;
  // Where the folder's listing offers the target's spelling among its
  // other names: "first", "middle" or "last", as win32_faults.dll's
  // order: stages it, or "" for where Wine lists it.
  const char* order = "";
  // Other entries of the folder, beside the target.
  std::size_t other_names = 0;
  // Only the calls that find and open the target are swept: its others
  // are those of a target in a folder that ignores case, swept there.
  bool finding_alone = false;
};

void PrintTo(const win32_target& target, std::ostream* out) {
  *out << target.target.test_name;
}

std::vector<win32_target> win32_targets() {
  std::vector<win32_target> targets;
  for (const sweep_target& target : sweep_targets()) {
    targets.push_back({target});
  }
  const planted_target planted = with_old_record(filler(4096), 1024);
  targets.push_back(
      {{"NamedInUpperCaseInACaseSensitiveFolder", "KARV.EXE", planted}, true});
  struct listing {
    const char* test_name;
    const char* order;
  };
  for (const listing& listed : {listing{"ListedFirstAmongManyNames", "first"},
                                listing{"ListedAmongManyNames", "middle"},
                                listing{"ListedLastAmongManyNames", "last"}}) {
    targets.push_back({{listed.test_name, "KARV.EXE", planted},
                       true,
                       listed.order,
                       100,
                       true});
  }
  return targets;
}

// The names of the folder's other entries: a game's data files, and names
// near the target's, none of which is a spelling of it.
std::vector<std::string> other_names(std::size_t count) {
  std::vector<std::string> names = {"KARV.exe.bak", "KARV.EX", "KARV.EX_",
                                    "KARW.EXE"};
  for (std::size_t i = 0; names.size() < count; ++i) {
    const std::string number = std::to_string(1000 + i).substr(1);
    names.push_back("Data" + number + ".pak");
  }
  names.resize(count);
  return names;
}

// The calls that find the target's name and open it.
bool finds_or_opens(const win32_call& call) {
  return call.name == "GetFileAttributesW" || call.name == "FindFirstFileW" ||
         call.name == "FindNextFileW" || call.name == "FindClose" ||
         call.name == "CreateFileW";
}

// True when `name` spells the target's, whatever its case.
bool spells_target(const std::string& name) {
  return name.size() == sizeof target_name - 1 && names_target(name);
}

// True when calls[at] is among the calls alike but for where they are that
// a sweep stages no fault on: the reads of a file of many pieces but the
// first two and the last two, and the steps of a long listing but its
// first two, its last two, and those beside the one that lists the target.
bool among_alike_calls(const std::vector<win32_call>& calls, std::size_t at) {
  const std::string& name = calls[at].name;
  if (name != "ReadFile" && name != "FindNextFileW") return false;
  std::size_t before = 0;
  std::size_t after = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (i != at && calls[i].name == name) ++(i < at ? before : after);
  }
  if (before < 2 || after < 2) return false;
  if (name == "FindNextFileW") {
    for (std::size_t i = at - 1; i <= at + 1; ++i) {
      if (spells_target(calls[i].result)) return false;
    }
  }
  return true;
}

// The outcome that a run must end with: its line (empty where printing it
// failed) and what it left of the file.
struct outcome {
  std::string line;
  file_state state;
};

// True when the program, having chosen `name`, opens the target: in a
// folder marked case-sensitive by that exact name, elsewhere by any
// spelling of it.
bool opens_target(const win32_target& target, const std::string& name) {
  const std::string& file_name = target.target.file_name;
  if (target.target.target_absent) return false;
  if (target.case_sensitive) return name == file_name;
  return spells_target(name) && spells_target(file_name);
}

// The name the program opens when `fault` fails a call that finds it, by
// the rule of src/target.cc and src/target_windows.cc: the exact name,
// unless its look says, with ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND,
// that there is none; then the first spelling in code unit order among the
// names the listing gave before it ended, whether it ended at its end or
// failed; else the exact name all the same. The folder holds at most one
// spelling, so the spelling chosen is the target's.
std::string name_opened(const win32_fault& fault,
                        const std::vector<win32_call>& calls,
                        const win32_target& target) {
  std::string exact = target_name;
  const win32_call& failed = calls[fault.at];
  bool absent = !calls.empty() && calls[0].name == "GetFileAttributesW" &&
                calls[0].result.rfind("error", 0) == 0;
  if (failed.name == "GetFileAttributesW") {
    absent = fault.code == 2 || fault.code == 3;
  }
  if (!absent || failed.name == "FindFirstFileW") return exact;
  const bool listed_before = failed.name == "FindNextFileW";
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (listed_before && i >= fault.at) break;
    if ((calls[i].name == "FindFirstFileW" ||
         calls[i].name == "FindNextFileW") &&
        spells_target(calls[i].result)) {
      return calls[i].result;
    }
  }
  // The look failed where the run without the fault found the exact name
  // and listed nothing: the listing gives every entry, the target too.
  if (!listed_before && failed.name == "GetFileAttributesW" &&
      !target.target.target_absent) {
    return target.target.file_name;
  }
  return exact;
}

// How a run with a fault that fails the target's open or the calls that
// check what it opened must end: with the cannot-open line, but for a size
// 4 GiB larger than the file's, which ends the file before that size, so
// that a file with no record is unread and one with a record patched.
outcome outcome_of_open(const win32_fault& fault, const win32_target& target,
                        const outcome& learned) {
  if (fault.does != win32_action::beyond4g) {
    return {cannot_open, file_state::as_it_was};
  }
  if (target.target.planted.record_at) return learned;
  return {read_failed, file_state::as_it_was};
}

// How a run with a fault on calls[fault.at], a ReadFile, must end: unread,
// but for a read of fewer bytes than asked, which changes nothing, and a
// read of no byte where the file really ends.
outcome outcome_of_read(const win32_fault& fault,
                        const std::vector<win32_call>& calls,
                        const outcome& learned) {
  if (fault.does == win32_action::fewer) return learned;
  const bool last_read = std::none_of(
      calls.begin() + static_cast<std::ptrdiff_t>(fault.at) + 1, calls.end(),
      [](const win32_call& call) { return call.name == "ReadFile"; });
  if (fault.does == win32_action::none && last_read &&
      learned.line == not_found) {
    return learned;
  }
  return {read_failed, file_state::as_it_was};
}

// How a run with a fault on calls[fault.at], a call that writes the record,
// makes it durable, closes the file or prints the line, must end:
// - the record's write failing or writing no byte: the old record goes
//   back where it can, and the write-failed line says so, the file as it
//   was; a write of fewer bytes is carried on;
// - a failed sync: the old record goes back, and the write-failed line;
//   when that write fails too, the new record stays, unsure;
// - a failed close after the record is durable: the write-failed line,
//   the file patched; after a read, nothing changes;
// - a failed puts: no line, the file as without the fault.
outcome outcome_of_write(const win32_fault& fault, const std::string& name,
                         const outcome& learned) {
  if (name == "WriteFile") {
    if (fault.does == win32_action::fewer) return learned;
    return {write_failed, file_state::as_it_was};
  }
  if (name == "FlushFileBuffers") {
    return {write_failed, fault.restore_fails ? file_state::exactly_patched
                                              : file_state::as_it_was};
  }
  if (name == "CloseHandle") {
    if (learned.line != applied) return learned;
    return {write_failed, file_state::exactly_patched};
  }
  return {"", learned.state};  // puts
}

// How a run with `fault` must end, by the program's code, beside the run
// without it, which ended as `learned`: a failed look for the name or
// listing of the folder ends as the name the program then opens
// (name_opened) says, as without the fault when that name opens the
// target, else with the cannot-open line; a failed FindClose changes
// nothing, since the folder was only read; the other calls end as the
// functions above say.
outcome outcome_of(const win32_fault& fault,
                   const std::vector<win32_call>& calls,
                   const win32_target& target, const outcome& learned) {
  const std::string& name = calls[fault.at].name;
  if (name == "GetFileAttributesW" || name == "FindFirstFileW" ||
      name == "FindNextFileW") {
    if (opens_target(target, name_opened(fault, calls, target))) {
      return learned;
    }
    return {cannot_open, file_state::as_it_was};
  }
  if (name == "FindClose") return learned;
  if (name == "CreateFileW" || name == "GetFileType" ||
      name == "GetFileInformationByHandle") {
    return outcome_of_open(fault, target, learned);
  }
  if (name == "ReadFile") return outcome_of_read(fault, calls, learned);
  return outcome_of_write(fault, name, learned);
}

// What a run with a fault broke, in words, given the log of its calls:
// that the fault did not show in the log, a promise of the sweeps, or the
// outcome `expected` of it; empty when it broke nothing.
std::string broken_by(const swept_run& run, const std::string& log,
                      const win32_target& target,
                      const std::vector<std::string>& entries,
                      const outcome& expected) {
  const std::vector<win32_call> made = win32_calls_in(log);
  if (std::none_of(made.begin(), made.end(),
                   [](const win32_call& call) { return call.staged; })) {
    return "not staged";
  }
  std::string broken = broken_promise(target.target, run, entries, false);
  if (!broken.empty()) return broken;
  if (run.out != expected.line) {
    return "not the line \"" + expected.line + "\"";
  }
  if (state_after(target.target, run.after) != expected.state) {
    return expected.state == file_state::as_it_was
               ? "the file is not as it was"
               : "the file is not as the code leaves it";
  }
  return "";
}

class Win32SweepTest : public PatcherTest,
                       public ::testing::WithParamInterface<win32_target> {
 protected:
  // Writes the target afresh, runs the program with `faults` staged in its
  // folder, and reads back what it left and its calls.
  [[nodiscard]] swept_run run_staged(const std::string& faults,
                                     std::string* log) const {
    const win32_target& target = GetParam();
    std::string staged = faults;
    if (target.case_sensitive) staged += " case-sensitive";
    if (target.order[0] != '\0') {
      staged += std::string(" order:") + target.order;
    }
    run_options options;
    options.win32 = win32_staging{staged, aside() / "calls"};
    // A run takes a fraction of a second: one that goes on far longer
    // hangs, looping on the call that fails.
    options.seconds = 15;
    swept_run run = run_swept(game(), target.target, options);
    *log = read_text(aside() / "calls");
    return run;
  }
};

TEST_P(Win32SweepTest, EveryFailedCallEndsAsTheCodeSays) {
  const win32_target& target = GetParam();
  for (const std::string& name : other_names(target.other_names)) {
    write_file(game() / name, filler(64));
  }
  write_file(game() / target.target.file_name, target.target.planted.content);
  const std::vector<std::string> entries = list_folder(game());

  std::string log;
  const swept_run learned = run_staged("", &log);
  const std::string& found =
      target.target.planted.record_at ? applied : not_found;
  ASSERT_EQ(learned.out, target.target.target_absent ? cannot_open : found);
  ASSERT_EQ(broken_promise(target.target, learned, entries, false), "");
  const std::vector<win32_call> calls = win32_calls_in(log);
  ASSERT_FALSE(calls.empty()) << log;
  EXPECT_EQ(calls.back().name, "puts") << log;
  const outcome as_learned = {learned.out,
                              state_after(target.target, learned.after)};

  int runs = 0;
  for (const win32_fault& fault : win32_faults_to_stage(calls)) {
    const win32_call& call = calls[fault.at];
    if (among_alike_calls(calls, fault.at) ||
        (target.target.reads_alone && call.name != "ReadFile") ||
        (target.finding_alone && !finds_or_opens(call))) {
      continue;
    }
    const swept_run run = run_staged(fault.staged, &log);
    ++runs;
    const std::string broken =
        broken_by(run, log, target, entries,
                  outcome_of(fault, calls, target, as_learned));
    if (!broken.empty()) {
      ADD_FAILURE() << fault.what << " (" << fault.staged << "): " << broken
                    << "; wait status " << run.result.status << ", output \""
                    << run.out << "\", error stream \"" << run.result.err
                    << "\"; the calls:\n"
                    << log;
      // The mutation gate asks for the first failure alone.
      if (GTEST_FLAG_GET(fail_fast)) break;
    }
  }
  RecordProperty("runs", runs);
  std::string made;
  for (const win32_call& call : calls) {
    made += (made.empty() ? "" : " ") + call.name;
  }
  RecordProperty("calls", made);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, Win32SweepTest, ::testing::ValuesIn(win32_targets()),
    [](const ::testing::TestParamInfo<win32_target>& param) {
      return std::string(param.param.target.test_name);
    });

}  // namespace
