// The zip's script for players who double-click: run under Wine as Windows
// runs a script that is double-clicked (CreateProcess on the .bat, which
// hands it to cmd), from another folder than the game's, in game folders
// named as players name them.

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config.h"
#include "fixture.h"
#include "patch.h"
#include "process.h"
#include "program_lines.h"
#include "target_files.h"

namespace fs = std::filesystem;

namespace {

// The start of the prompt of cmd's pause, in Windows' and in Wine's words.
const std::string pause_prompt = "Press any key";

// Where Run as administrator starts a script: C:\Windows\System32.
fs::path system32() {
  return fs::path(wine_prefix()) / "drive_c" / "windows" / "system32";
}

// Built only into the suite that runs the .exe under Wine, where the build
// names the script.
class ScriptTest : public PatcherTest {
 protected:
  // A game's folder under aside(), at `name` (which may hold several
  // levels), with the zip's program and script unpacked into it.
  [[nodiscard]] fs::path unpacked_in(const fs::path& name) const {
    fs::path folder = aside() / name;
    fs::create_directories(folder);
    fs::copy_file(program_under_test, folder / "fix_npcs.exe");
    fs::copy_file(script, script_in(folder));
    return folder;
  }

  // The script as unpacked in `folder`.
  static fs::path script_in(const fs::path& folder) {
    return folder / fs::path(script).filename();
  }

  // Starts the script in `folder` as a double-click does, from game() (a
  // folder with no KARV.exe) unless `from` says otherwise, and checks what
  // holds however the run went: it ended by itself, and added or removed
  // nothing in `folder`. Returns how it ended and what it wrote, with LF
  // line ends.
  [[nodiscard]] run_result run_script(const fs::path& folder,
                                      const run_options& options = {},
                                      const fs::path& from = {}) const {
    const std::vector<std::string> before = list_folder(folder);
    process started = start_in(from.empty() ? game() : from,
                               script_in(folder).string(), options);
    run_result result = finish(&started);
    EXPECT_TRUE(WIFEXITED(result.status)) << "wait status " << result.status;
    EXPECT_EQ(list_folder(folder), before);
    result.out = with_lf_line_ends(result.out);
    result.err = with_lf_line_ends(result.err);
    return result;
  }

  // run_script, for a run that reaches the program: nothing may come on the
  // error stream, and its output is returned.
  [[nodiscard]] std::string output_of_script(const fs::path& folder,
                                             const run_options& options = {},
                                             const fs::path& from = {}) const {
    const run_result result = run_script(folder, options, from);
    EXPECT_EQ(result.err, "");
    return result.out;
  }
};

// True when `out` is the program's `line`, then pause's prompt.
::testing::AssertionResult line_then_prompt(const std::string& out,
                                            const std::string& line) {
  if (out.compare(0, line.size(), line) == 0 &&
      out.compare(line.size(), pause_prompt.size(), pause_prompt) == 0) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "not \"" << line << "\" then \"" << pause_prompt << "\": \"" << out
         << "\"";
}

TEST_F(ScriptTest, PatchesTheGameInItsOwnFolderWhateverItsName) {
  struct game_folder {
    const char* name;
    fs::path started_from;  // empty: game(), a folder without KARV.exe
  };
  const game_folder cases[] = {
      {"Karvossa Game", {}},
      {"Tom & Jerry", {}},
      {"Sound (HD)", {}},
      {"a^b", {}},
      {"wow!", {}},
      {"\xd0\x98\xd0\xb3\xd1\x80\xd1\x8b", {}},  // "Игры"
      {"Program Files (x86)/Karvossa", system32()},
      {"Steam Library/steamapps/common/Karvossa Game Folder/Karvossa "
       "(GOTY Edition)/Karvossa & Add-ons/game root",
       {}},
  };
  const planted_target planted = with_old_record(filler(4096), 1024);
  for (const game_folder& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = unpacked_in(c.name);
    write_file(folder / "KARV.exe", planted.content);
    EXPECT_TRUE(line_then_prompt(output_of_script(folder, {}, c.started_from),
                                 applied));
    const bytes patched = after_patch(planted);
    EXPECT_TRUE(read_file(folder / "KARV.exe") == patched);

    EXPECT_TRUE(line_then_prompt(output_of_script(folder, {}, c.started_from),
                                 not_found));
    EXPECT_TRUE(read_file(folder / "KARV.exe") == patched);
  }
}

TEST_F(ScriptTest, UnpackedBesideTheGameNotInItItSaysItCannotOpen) {
  // Extract All proposes a folder of its own in Downloads; a player who
  // keeps it runs the script there, away from the game, whose KARV.exe
  // must stay as it was.
  const fs::path folder = unpacked_in("Downloads/fix_npcs-win64");
  const fs::path game_folder = aside() / "Games" / "Karvossa";
  fs::create_directories(game_folder);
  const planted_target planted = with_old_record(filler(4096), 1024);
  write_file(game_folder / "KARV.exe", planted.content);
  EXPECT_TRUE(
      line_then_prompt(output_of_script(folder, {}, game_folder), cannot_open));
  EXPECT_TRUE(read_file(game_folder / "KARV.exe") == planted.content);
}

TEST_F(ScriptTest, WithoutTheProgramBesideItCmdSaysSoAndNothingChanges) {
  // The script unpacked alone, or fix_npcs.exe taken away by an
  // antivirus: cmd says on the error stream that it does not know the
  // program, in Wine's words, and the prompt follows. Started from a
  // folder that holds another fix_npcs.exe, which must not run either.
  const planted_target planted = with_old_record(filler(4096), 1024);
  const fs::path other_copy = unpacked_in("another copy");
  write_file(other_copy / "KARV.exe", planted.content);
  const fs::path folder = unpacked_in("Karvossa");
  fs::remove(folder / "fix_npcs.exe");
  write_file(folder / "KARV.exe", planted.content);
  const run_result result = run_script(folder, {}, other_copy);
  EXPECT_NE(result.err.find("Can't recognize '\"Z:"), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("\\Karvossa\\fix_npcs.exe\"'"), std::string::npos)
      << result.err;
  EXPECT_EQ(result.out.find("KARV.EXE"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(pause_prompt), std::string::npos) << result.out;
  EXPECT_TRUE(read_file(folder / "KARV.exe") == planted.content);
  EXPECT_TRUE(read_file(other_copy / "KARV.exe") == planted.content);
}

TEST_F(ScriptTest, UnderWineAPercentSignInThePathStopsItBeforeTheProgram) {
  // Wine's cmd expands the % signs of the script's folder once %~dp0 has
  // put it into the line: in "50%off%" it drops "%off%"; in "100% done"
  // the % pairs with the % of the next %~dp0, and the line shrinks to one
  // pushd of a folder that does not exist. Either way pushd fails and says
  // "File not found.". Wine 8's cmd then runs what follows && all the same,
  // and only the program's full path, now naming a folder that does not
  // exist, keeps it from the fix_npcs.exe of the folder it was started
  // from, which holds another KARV.exe, or one on the PATH; Wine 10's runs
  // nothing more. Whatever follows, no program may run and pause must
  // still show. The READMEs send players in such a folder to the console,
  // where the same program patches the game.
  const char* const names[] = {"100% done", "50%off%"};
  const planted_target planted = with_old_record(filler(4096), 1024);
  const bytes& original = planted.content;
  const fs::path other_copy = unpacked_in("another copy");
  write_file(other_copy / "KARV.exe", original);
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const fs::path folder = unpacked_in(name);
    write_file(folder / "KARV.exe", original);
    const run_result result = run_script(folder, {}, other_copy);
    const std::string shown = result.out + result.err;
    EXPECT_NE(shown.find("File not found."), std::string::npos) << shown;
    EXPECT_EQ(shown.find("KARV.EXE"), std::string::npos) << shown;
    EXPECT_NE(result.out.find(pause_prompt), std::string::npos) << result.out;
    EXPECT_TRUE(read_file(folder / "KARV.exe") == original);
    EXPECT_TRUE(read_file(other_copy / "KARV.exe") == original);

    // The console opened in the folder, as Explorer's address bar opens
    // it, and the program's name typed there.
    process console = start_in(folder, "cmd", {});
    ASSERT_GE(console.pid, 0);
    const std::string typed = "fix_npcs\r\nexit\r\n";
    EXPECT_EQ(write(console.in, typed.data(), typed.size()),
              static_cast<ssize_t>(typed.size()));
    const run_result typed_result = finish(&console);
    EXPECT_TRUE(exited_with(typed_result.status));
    const std::string console_shown = with_lf_line_ends(typed_result.out);
    EXPECT_NE(console_shown.find(applied), std::string::npos) << console_shown;
    EXPECT_TRUE(read_file(folder / "KARV.exe") == after_patch(planted));
    EXPECT_TRUE(read_file(other_copy / "KARV.exe") == original);
  }
}

TEST_F(ScriptTest, WaitsForAKeyAfterTheLine) {
  const fs::path folder = unpacked_in("Karvossa");
  const planted_target planted = with_old_record(filler(4096), 1024);
  write_file(folder / "KARV.exe", planted.content);

  // Its input stays open: it shows the line and the prompt, and waits.
  process started = start_in(game(), script_in(folder).string(), {});
  ASSERT_GE(started.pid, 0);
  std::string shown;
  char chunk[256];
  ssize_t got;
  while (shown.find(pause_prompt) == std::string::npos &&
         (got = read(started.out, chunk, sizeof chunk)) > 0) {
    shown.append(chunk, static_cast<std::size_t>(got));
  }
  EXPECT_TRUE(line_then_prompt(with_lf_line_ends(shown), applied));
  sleep(1);
  int status = 0;
  const pid_t ended = waitpid(started.pid, &status, WNOHANG);
  EXPECT_EQ(ended, 0) << "it did not wait for a key; wait status " << status;
  if (ended == started.pid) {
    started.ended = true;
    started.status = status;
  }
  // A key: it ends.
  EXPECT_EQ(write(started.in, "\r\n", 2), 2);
  const run_result result = finish(&started);
  EXPECT_TRUE(exited_with(result.status));
  EXPECT_TRUE(read_file(folder / "KARV.exe") == after_patch(planted));

  // Its input at its end, or closed: pause returns at once.
  run_options input_closed;
  input_closed.input_closed = true;
  EXPECT_TRUE(line_then_prompt(output_of_script(folder), not_found));
  EXPECT_TRUE(
      line_then_prompt(output_of_script(folder, input_closed), not_found));
}

}  // namespace
