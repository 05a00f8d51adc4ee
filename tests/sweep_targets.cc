#include "sweep_targets.h"

#include <sys/wait.h>

#include <csignal>
#include <cstddef>

#include <gtest/gtest.h>

#include "config.h"
#include "patch.h"
#include "program_lines.h"
#include "target.h"

namespace fs = std::filesystem;

namespace {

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

}  // namespace

void PrintTo(const sweep_target& target, std::ostream* out) {
  *out << target.test_name;
}

const std::vector<sweep_target>& sweep_targets() {
  static const std::vector<sweep_target> targets = {
      {"RecordInTheFirstPiece", "KARV.exe",
       with_old_record(filler(4096), 1024)},
      {"RecordInALaterPiece", "KARV.exe",
       with_old_record(filler(smallest_piece_size + 4096),
                       smallest_piece_size + 16)},
      {"NoRecord", "KARV.exe",
       with_no_record(filler(smallest_piece_size + 4096))},
      // 16 MiB, read in 128 pieces of 128 KiB, the record in the last block.
      {"RecordAtTheEndOfAFileOfLargerPieces", "KARV.exe",
       with_old_record(filler(std::size_t{16} << 20),
                       (std::size_t{16} << 20) - 8),
       false, true},
      // On a disk that tells case apart, found by listing the folder; under
      // Wine, whose names ignore case, by the look for the exact name.
      {"NamedInUpperCase", "KARV.EXE", with_old_record(filler(4096), 1024)},
      // The folder listed to its end, under Wine too, where a name that
      // differs only in case is found without it.
      {"NoTarget", "KARV.exe.bak",
       with_no_record(with_record(filler(4096), 1024, old_bytes)), true},
  };
  return targets;
}

file_state state_after(const sweep_target& target, const bytes& after) {
  if (after == target.planted.content) return file_state::as_it_was;
  if (target.planted.record_at && after == after_patch(target.planted)) {
    return file_state::exactly_patched;
  }
  return file_state::damaged;
}

swept_run run_swept(const fs::path& game, const sweep_target& target,
                    const run_options& options) {
  const fs::path file = game / target.file_name;
  write_file(file, target.planted.content);
  process started = start_in(game, program_under_test, options);
  swept_run run;
  run.result = finish(&started);
  run.out = with_lf_line_ends(run.result.out);
  run.after = read_file(file);
  run.entries = list_folder(game);
  return run;
}

std::string broken_promise(const sweep_target& target, const swept_run& run,
                           const std::vector<std::string>& entries,
                           bool killed) {
  const int status = run.result.status;
  const file_state state = state_after(target, run.after);
  if (run.entries != entries) {
    std::string listed;
    for (const std::string& entry : entries) listed += " " + entry;
    return "the folder holds other entries than" + listed;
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
