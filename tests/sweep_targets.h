#ifndef FIX_NPCS_TESTS_SWEEP_TARGETS_H_
#define FIX_NPCS_TESTS_SWEEP_TARGETS_H_

// The targets that the fault sweeps run the program on, one run for each
// fault they stage, and the promises that every such run keeps, whatever
// was failed in it.

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "files.h"
#include "process.h"
#include "target_files.h"

/// A target of the sweeps, in a game's folder of its own.
struct sweep_target {
  const char* test_name;
  const char* file_name;  // the target's name in the game's folder
  planted_target planted;
  // The file is a bystander with a name near the target's, and the folder
  // holds no target: the run must say that it cannot open it.
  bool target_absent = false;
  // Only the reads of the target are swept: its other calls are those of
  // a smaller target's run, swept there.
  bool reads_alone = false;
};

/// Names the target in test names and messages, rather than its bytes.
void PrintTo(const sweep_target& target, std::ostream* out);

/// The targets that both sweeps run on.
const std::vector<sweep_target>& sweep_targets();

/// What the file holds after a run, beside what it held before.
enum class file_state : std::uint8_t { as_it_was, exactly_patched, damaged };

/// What `after`, the target's bytes after a run, is beside what it held.
file_state state_after(const sweep_target& target, const bytes& after);

/// How one run of a sweep ended, and the target and the folder it left.
struct swept_run {
  run_result result;
  std::string out;  // with LF line ends
  bytes after;
  std::vector<std::string> entries;  // of the game's folder
};

/// Writes `target` afresh into `game`, runs the program there as `options`
/// say, and reads back what it left.
swept_run run_swept(const std::filesystem::path& game,
                    const sweep_target& target, const run_options& options);

/// The promise that `run` breaks, in words; empty when it keeps them all:
/// the game's folder holds `entries` and nothing else; unless `killed`,
/// the run exited with status 0, wrote nothing on the error stream, and
/// printed a line that is true of the file it left (no line at all means
/// that printing it failed); a killed run left the file as it was or
/// exactly patched.
std::string broken_promise(const sweep_target& target, const swept_run& run,
                           const std::vector<std::string>& entries,
                           bool killed);

#endif  // FIX_NPCS_TESTS_SWEEP_TARGETS_H_
