// Runs the built program as a player would: in a fresh folder holding a
// target made byte by byte, then checks its one line, its silence on the
// error stream, its exit status and every byte of what it left behind.
// Failures are real ones, staged as a player's own system stages them.

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config.h"
#include "disk.h"
#include "files.h"
#include "fixture.h"
#include "patch.h"
#include "process.h"
#include "program_lines.h"
#include "strace.h"
#include "target.h"
#include "target_files.h"

namespace fs = std::filesystem;

namespace {

bytes first_bytes(bytes data, std::size_t size) {
  data.resize(size);
  return data;
}

TEST_F(PatcherTest, PatchesTheFirstAlignedRecordAndNothingElse) {
  struct target_case {
    const char* what;
    planted_target target;
  };
  const target_case cases[] = {
      {"record in the middle", with_old_record(filler(64), 40)},
      {"record at offset 0", with_old_record(filler(24), 0)},
      {"record as the last block", with_old_record(filler(48), 40)},
      {"record as the only block", with_old_record(filler(8), 0)},
      {"record in the last whole block before a short tail",
       with_old_record(filler(45), 32)},
      {"two records: only the lower changes",
       with_old_record(with_record(filler(40), 24, old_bytes), 8)},
      {"aligned record after an unaligned one",
       with_old_record(with_record(filler(64), 3, old_bytes), 48)},
      {"record far into a large target",
       with_old_record(filler(3 << 20), (3 << 20) - 4096)},
      {"record only at offset 4",
       with_no_record(with_record(filler(32), 4, old_bytes))},
      {"record only at an odd offset",
       with_no_record(with_record(filler(64), 17, old_bytes))},
      {"record cut short by the end of the target",
       with_no_record(first_bytes(with_record(filler(24), 16, old_bytes), 23))},
      {"target already patched",
       with_no_record(with_record(filler(64), 16, new_bytes))},
      {"target without the record", with_no_record(filler(1000))},
      {"empty target", with_no_record(bytes())},
      {"shorter than one block",
       with_no_record(bytes(old_bytes, old_bytes + 7))},
  };
  for (const target_case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(target(), c.target.content);
    EXPECT_EQ(run(), c.target.record_at ? applied : not_found);
    EXPECT_TRUE(read_file(target()) == after_patch(c.target))
        << "not exactly the record changed";
  }
}

TEST_F(PatcherTest, FindsRecordsOnEitherSideOfEveryPowerOfTwo) {
  // Wherever the program ends one read and starts the next, a record just
  // before or just after that point must be found all the same.
  for (std::size_t boundary = 4096; boundary <= (std::size_t{1} << 22);
       boundary *= 2) {
    for (std::size_t offset : {boundary - 8, boundary}) {
      SCOPED_TRACE("record at " + std::to_string(offset));
      const planted_target planted =
          with_old_record(filler(boundary + 4096), offset);
      write_file(target(), planted.content);
      EXPECT_EQ(run(), applied);
      EXPECT_TRUE(read_file(target()) == after_patch(planted));
    }
  }
}

TEST_F(PatcherTest, SecondRunFindsNothingToDo) {
  const planted_target planted = with_old_record(filler(256), 128);
  write_file(target(), planted.content);
  EXPECT_EQ(run(), applied);
  const bytes patched = read_file(target());
  EXPECT_TRUE(patched == after_patch(planted));
  EXPECT_EQ(run(), not_found);
  EXPECT_TRUE(read_file(target()) == patched);
}

TEST_F(PatcherTest, IgnoresArgumentsAndInput) {
  const planted_target planted = with_old_record(filler(256), 64);
  write_file(target(), planted.content);
  run_options options;
  options.arguments = {"--help", "-n", "KARV.exe", "/nonexistent"};
  options.input = "y\nn\n";
  EXPECT_EQ(run(options), applied);
  EXPECT_TRUE(read_file(target()) == after_patch(planted));
}

TEST_F(PatcherTest, ExitsAtOnceWhileItsInputStaysOpen) {
  // A program that waited for a key would hang whoever starts it from a
  // script, or in a console nobody sees; the run's alarm would kill it.
  const planted_target planted = with_old_record(filler(256), 64);
  write_file(target(), planted.content);
  process started = start_in(game(), program_under_test, {});
  ASSERT_GE(started.pid, 0);
  EXPECT_EQ(with_lf_line_ends(read_line(started.out)), applied);
  started.ended = waitpid(started.pid, &started.status, 0) == started.pid;
  EXPECT_TRUE(started.ended);
  const run_result result = finish(&started);  // closes the input only now
  EXPECT_TRUE(exited_with(result.status));
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(read_file(target()) == after_patch(planted));
}

TEST_F(PatcherTest, MissingTargetCannotBeOpened) {
  write_file(game() / "KARV.exe.bak", with_record(filler(64), 8, old_bytes));
  write_file(game() / "KARV.ex", with_record(filler(64), 8, old_bytes));
  EXPECT_EQ(run(), cannot_open);
  EXPECT_TRUE(read_file(game() / "KARV.exe.bak") ==
              with_record(filler(64), 8, old_bytes));
}

struct naming {
  const char* what;
  std::vector<const char*> present;  // the names in the folder
  const char* patched;               // the one that must be patched
};

// Writes the same unpatched target under each name of `c`, runs the program
// as `options` say and checks that exactly the one it should patch was
// patched.
void expect_patched_under_its_name(const PatcherTest* test, const naming& c,
                                   const run_options& options = {}) {
  SCOPED_TRACE(c.what);
  const planted_target planted = with_old_record(filler(64), 16);
  const bytes& original = planted.content;
  const bytes patched = after_patch(planted);
  fs::remove_all(test->game());
  fs::create_directory(test->game());
  for (const char* name : c.present) write_file(test->game() / name, original);
  EXPECT_EQ(test->run(options), applied);
  for (const char* name : c.present) {
    const bool is_patched = std::strcmp(name, c.patched) == 0;
    EXPECT_TRUE(read_file(test->game() / name) ==
                (is_patched ? patched : original))
        << name << (is_patched ? " not patched" : " changed");
  }
}

// The ways a folder can match names that the suite stages: natively as
// the disk does, which tells case apart; under Wine as Wine does, whose
// names ignore case, and as a folder marked case-sensitive does, as Windows
// lets a folder be marked (win32_faults.dll), its listing offering the
// target's spellings as Wine lists them, first, in the middle and last.
std::vector<run_options> folders_matching_names(const fs::path& aside) {
  if (!emulated) return {{}};
  std::vector<run_options> folders = {{}};
  for (const char* order :
       {"", " order:first", " order:middle", " order:last"}) {
    run_options options;
    options.win32 =
        win32_staging{std::string("case-sensitive") + order, aside / "calls"};
    folders.push_back(options);
  }
  return folders;
}

// Describes how `options` has a folder match names, for SCOPED_TRACE.
std::string folder_of(const run_options& options) {
  return options.win32 ? "a folder staged " + options.win32->faults
                       : "a folder as the system has it";
}

TEST_F(PatcherTest, FindsTheTargetWhateverTheCaseOfItsName) {
  const naming cases[] = {
      {"upper case", {"KARV.EXE"}, "KARV.EXE"},
      {"lower case", {"karv.exe"}, "karv.exe"},
      {"mixed case", {"Karv.Exe"}, "Karv.Exe"},
      // Longer, shorter, one letter off, and the compressed copy that old
      // install media hold.
      {"near names are not the target",
       {"KARV.EXE.old", "KARV.EX", "KARW.EXE", "KARV.EX_", "karv.exe"},
       "karv.exe"},
  };
  for (const run_options& folder : folders_matching_names(aside())) {
    SCOPED_TRACE(folder_of(folder));
    for (const naming& c : cases)
      expect_patched_under_its_name(this, c, folder);
  }
  // The case is folded for A to Z alone: a control byte is not a dot, nor
  // a byte above 0x7F a letter, whatever bit they share with one. (Not
  // under Wine: Windows names hold no control characters, and Wine shows a
  // name that is not UTF-8 under a name of its own.) In octal, since a hex
  // escape would run on into the letters after it.
  const naming other_bytes[] = {
      {"a control byte for the dot", {"KARV\016exe", "karv.exe"}, "karv.exe"},
      {"a byte above 0x7F for a letter",
       {"\313ARV.exe", "KARV.\305XE", "karv.exe"},
       "karv.exe"},
  };
  if (!emulated) {
    for (const naming& c : other_bytes) expect_patched_under_its_name(this, c);
  }
}

TEST_F(PatcherTest, ChoosesOneOfSeveralSpellingsOfTheName) {
  // Several spellings of one name stand in one folder only where names are
  // matched exactly: natively, and under Wine in a folder staged
  // case-sensitive, whose listing offers them in each order.
  std::vector<run_options> folders = folders_matching_names(aside());
  if (emulated) folders.erase(folders.begin());
  const naming cases[] = {
      {"the exact name wins", {"KARV.EXE", "KARV.exe", "karv.exe"}, "KARV.exe"},
      {"else the first in byte order",
       {"karv.EXE", "Karv.exe", "kARV.EXE"},
       "Karv.exe"},
      {"even when only the last letter differs",
       {"karv.exe", "karv.exE"},
       "karv.exE"},
  };
  for (const run_options& folder : folders) {
    SCOPED_TRACE(folder_of(folder));
    for (const naming& c : cases)
      expect_patched_under_its_name(this, c, folder);
  }
}

TEST_F(PatcherTest, ADanglingLinkUnderTheExactNameIsNotPassedOver) {
  // An entry of the exact name is the target whatever it is: a link to
  // nothing is refused, and another spelling beside it is left alone.
  if (emulated) {
    GTEST_SKIP() << "Windows file names ignore case: KARV.exe and KARV.EXE "
                    "cannot stand in one folder there";
  }
  const bytes original = with_record(filler(64), 16, old_bytes);
  fs::create_symlink(aside() / "missing.exe", target());
  write_file(game() / "KARV.EXE", original);
  EXPECT_EQ(run(), cannot_open);
  EXPECT_TRUE(read_file(game() / "KARV.EXE") == original);
}

TEST_F(PatcherTest, FollowsASymbolicLinkToTheTarget) {
  const planted_target planted = with_old_record(filler(64), 24);
  write_file(aside() / "real.exe", planted.content);
  fs::create_symlink(aside() / "real.exe", target());
  EXPECT_EQ(run(), applied);
  EXPECT_TRUE(fs::is_symlink(target()));
  EXPECT_TRUE(read_file(aside() / "real.exe") == after_patch(planted));
}

TEST_F(PatcherTest, RefusesWhatIsNotARegularFile) {
  struct special {
    const char* what;
    void (*make)(const fs::path& at, const fs::path& aside);
  };
  const special cases[] = {
      {"a directory",
       [](const fs::path& at, const fs::path&) { fs::create_directory(at); }},
      {"a FIFO",
       [](const fs::path& at, const fs::path&) {
         ASSERT_EQ(mkfifo(at.c_str(), 0644), 0) << std::strerror(errno);
       }},
      {"a link to an endless device",
       [](const fs::path& at, const fs::path&) {
         fs::create_symlink("/dev/zero", at);
       }},
      {"a link to nothing",
       [](const fs::path& at, const fs::path& aside) {
         fs::create_symlink(aside / "missing.exe", at);
       }},
      {"a link to a directory",
       [](const fs::path& at, const fs::path& aside) {
         fs::create_directory_symlink(aside, at);
       }},
  };
  // A program that took one of them for the target would read it for
  // ever; a run takes milliseconds, so each is cut short at 10 s.
  run_options bounded;
  bounded.seconds = 10;
  for (const special& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(game());
    fs::create_directory(game());
    c.make(target(), aside());
    EXPECT_EQ(run(bounded), cannot_open);
  }
}

// Runs `command` in `folder`, as nobody when `as_nobody`, in the C locale,
// so that it speaks English; returns how it ended and what it wrote.
run_result run_tool(const fs::path& folder,
                    const std::vector<std::string>& command, bool as_nobody) {
  run_options options;
  options.arguments.assign(command.begin() + 1, command.end());
  options.environment = {"LC_ALL=C"};
  options.drop_privileges = as_nobody;
  process started = start_in(folder, command[0], options);
  return finish(&started);
}

TEST_F(PatcherTest, ReadOnlyTargetIsRefusedUnlessRootRunsIt) {
  // The read-only mark is set and cleared as the READMEs tell players to:
  // chmod on Linux, attrib under Wine, whose read-only attribute is the
  // mode without write bits. Root's CAP_DAC_OVERRIDE writes a file whatever
  // its mode, so the program runs as nobody but where root's run is the
  // point; the first case shows that nobody does patch a file of its own.
  // A file of another user's, or root's, keeps its mark: chmod refuses
  // nobody with EPERM, which the READMEs quote as chmod says it.
  if (!running_as_root()) {
    GTEST_SKIP() << "needs root, to give files to nobody and run as nobody";
  }
  enum class mark : std::uint8_t {
    none,
    set,
    set_then_cleared,
    set_then_clear_refused
  };
  struct read_only_case {
    const char* what;
    const std::string& line;
    mark read_only;
    bool owned_by_nobody;
    bool run_as_nobody;
  };
  const read_only_case cases[] = {
      {"nobody's own file", applied, mark::none, true, true},
      {"root's file, which nobody may not write", cannot_open, mark::none,
       false, true},
      {"root's file, marked read-only", cannot_open, mark::set, false, true},
      {"nobody's file, marked read-only", cannot_open, mark::set, true, true},
      {"nobody's file, once its mark is cleared", applied,
       mark::set_then_cleared, true, true},
      {"root's file, whose mark nobody may not clear", cannot_open,
       mark::set_then_clear_refused, false, true},
      {"a file marked read-only, run as root", applied, mark::set, false,
       false},
  };
  const std::vector<std::string> set_mark =
      emulated ? std::vector<std::string>{"attrib", "+r", "KARV.exe"}
               : std::vector<std::string>{"chmod", "a-w", "KARV.exe"};
  const std::vector<std::string> clear_mark =
      emulated ? std::vector<std::string>{"attrib", "-r", "KARV.exe"}
               : std::vector<std::string>{"chmod", "u+w", "KARV.exe"};
  const planted_target planted = with_old_record(filler(128), 64);
  for (const read_only_case& c : cases) {
    if (emulated && c.read_only == mark::set_then_clear_refused) {
      continue;  // what attrib says of it is Wine's, and no README's
    }
    SCOPED_TRACE(c.what);
    fs::remove(target());
    write_file(target(), planted.content);
    if (c.owned_by_nobody) {
      ASSERT_EQ(chown(target().c_str(), nobody, nobody), 0)
          << std::strerror(errno);
    }
    if (c.read_only != mark::none) {
      const run_result set = run_tool(game(), set_mark, c.owned_by_nobody);
      ASSERT_TRUE(exited_with(set.status)) << set_mark[0] << ": " << set.err;
      ASSERT_EQ(fs::status(target()).permissions() & fs::perms::all,
                read_only_to_all);
    }
    run_options options;
    options.drop_privileges = c.run_as_nobody;
    if (c.read_only == mark::set_then_cleared ||
        c.read_only == mark::set_then_clear_refused) {
      EXPECT_EQ(run(options), cannot_open);
      const run_result clear = run_tool(game(), clear_mark, true);
      if (c.read_only == mark::set_then_cleared) {
        EXPECT_TRUE(exited_with(clear.status))
            << clear_mark[0] << ": " << clear.err;
      } else {
        EXPECT_FALSE(exited_with(clear.status));
        EXPECT_NE(clear.err.find("Operation not permitted"), std::string::npos)
            << clear.err;
      }
    }
    EXPECT_EQ(run(options), c.line);
    EXPECT_TRUE(read_file(target()) ==
                (c.line == applied ? after_patch(planted) : planted.content));
  }
}

TEST_F(PatcherTest, TargetHeldOpenIsPatchedWhereItsHolderLetsOthersWrite) {
  const planted_target planted = with_old_record(filler(128), 64);
  const bytes& original = planted.content;
  const bytes patched = after_patch(planted);
  if (holder[0] == '\0') {
    // Linux has no share modes: a file that another program holds open
    // for reading is patched all the same, and that program sees the
    // change when it next reads the file. (A game running under Proton or
    // Wine maps its own file, which this does not stage.)
    write_file(target(), original);
    const int error = with_descriptor(target(), O_RDONLY, [&](int) {
      EXPECT_EQ(run(), applied);
      return 0;
    });
    EXPECT_EQ(error, 0) << std::strerror(error);
    EXPECT_TRUE(read_file(target()) == patched);
    return;
  }
  // The helper holds the target as another program would; its "held" line
  // says that it does, and the end of its input lets go. The program lets
  // others read the file while it patches, and nobody else write it: it is
  // refused while a holder writes or lets only others read, patches beside
  // a holder that reads and lets others write, and patches once a holder
  // that refused it has let go.
  struct holding {
    const char* what;
    std::vector<std::string> arguments;
    bool refused;
  };
  const holding cases[] = {
      {"the running game: it reads, others may only read", {}, true},
      {"an updater: it writes, others may read and write", {"write"}, true},
      {"a launcher or a virus scanner: it reads, others may read and write",
       {"scan"},
       false},
  };
  for (const holding& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(target(), original);
    run_options holder_options;
    holder_options.arguments = c.arguments;
    process holding_program = start_in(game(), holder, holder_options);
    ASSERT_GE(holding_program.pid, 0);
    EXPECT_EQ(with_lf_line_ends(read_line(holding_program.out)), "held\n");
    EXPECT_EQ(run(), c.refused ? cannot_open : applied);
    EXPECT_TRUE(read_file(target()) == (c.refused ? original : patched));

    const run_result holder_result = finish(&holding_program);
    EXPECT_TRUE(exited_with(holder_result.status))
        << "the helper, error stream: " << holder_result.err;
    if (c.refused) {
      EXPECT_EQ(run(), applied);
      EXPECT_TRUE(read_file(target()) == patched);
    }
  }
}

TEST_F(PatcherTest, TargetUnderALeaseIsRefusedAtOnce) {
  // A file server (Samba, or the kernel's NFS server) takes a read lease
  // on a file that a client caches. An open for writing breaks the lease:
  // opened without O_NONBLOCK, it waits for the holder to let go, for up to
  // lease-break-time, 45 s by default, as if the program hung. This case
  // holds the lease; the kernel tells it of the break with SIGIO, whose
  // default would end it.
  if (emulated) {
    GTEST_SKIP() << "Linux leases stand for a Windows client's oplocks, "
                    "which the Windows program meets on Windows, not here";
  }
  const planted_target planted = with_old_record(filler(4096), 1024);
  write_file(target(), planted.content);
  const auto previous = std::signal(SIGIO, SIG_IGN);
  ASSERT_NE(previous, SIG_ERR);
  std::string line;
  int lease_error = 0;
  const int error = with_descriptor(target(), O_RDONLY, [&](int held) {
    if (fcntl(held, F_SETLEASE, F_RDLCK) != 0) {
      lease_error = errno;
      return 0;
    }
    run_options bounded;
    bounded.seconds = 5;
    line = run(bounded);
    return fcntl(held, F_SETLEASE, F_UNLCK);
  });
  EXPECT_NE(std::signal(SIGIO, previous), SIG_ERR);
  ASSERT_EQ(error, 0) << std::strerror(error);
  if (lease_error != 0) {
    GTEST_SKIP() << "cannot take a lease here (it needs the file's owner or "
                    "CAP_LEASE): "
                 << std::strerror(lease_error);
  }
  EXPECT_EQ(line, cannot_open);
  EXPECT_TRUE(read_file(target()) == planted.content);
}

TEST_F(PatcherTest, ImmutableTargetIsLeftAlone) {
  // open(O_RDWR) of a file with FS_IMMUTABLE_FL fails with EPERM even for
  // root, under Wine too.
  const planted_target planted = with_old_record(filler(128), 64);
  const bytes& original = planted.content;
  write_file(target(), original);
  const int error = set_immutable(target(), true);
  if (error == EPERM && !running_as_root()) {
    GTEST_SKIP() << "needs root, to make a file immutable";
  }
  if (error != 0) {
    GTEST_SKIP() << "cannot make a file immutable here: "
                 << std::strerror(error);
  }
  const std::string line = run();
  EXPECT_EQ(set_immutable(target(), false), 0);
  EXPECT_EQ(line, cannot_open);
  EXPECT_TRUE(read_file(target()) == original);
}

TEST_F(PatcherTest, FailedWriteIsNotReportedAsSuccess) {
  // A file-size limit set in an ordinary shell (`ulimit -f`), with SIGXFSZ
  // at the default that kills: the kernel refuses a write at or past the
  // limit. Past the record's end the limit lets the write through.
  if (emulated) {
    GTEST_SKIP() << "Windows has no file-size limit; under Wine the limit's "
                    "signal kills Wine itself, before the Windows program "
                    "can see the refused write";
  }
  const std::size_t offset = 4096;
  const planted_target planted = with_old_record(filler(8192), offset);
  const bytes& original = planted.content;
  struct limit_case {
    const char* what;
    rlim_t limit;
    const std::string& line;
  };
  const limit_case cases[] = {
      {"limit below the record", 1024, write_failed},
      // The first 3 bytes are written, the rest refused: what was written
      // must be put back, or the block would be neither record.
      {"limit inside the record", offset + 3, write_failed},
      {"limit past the record", offset + size_of_sequence, applied},
  };
  for (const limit_case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(target(), original);
    run_options limited;
    limited.file_size_limit = c.limit;
    EXPECT_EQ(run(limited), c.line);
    EXPECT_TRUE(read_file(target()) ==
                (c.line == applied ? after_patch(planted) : original));
  }
}

TEST_F(PatcherTest, PatchesWhenNobodyReadsTheLine) {
  // A launcher or script that has stopped reading: the line cannot be
  // written and nobody is left to tell, but the run ends as any other, with
  // the file patched, silence on the error stream and status 0, which run()
  // holds it to, not killed by SIGPIPE.
  const planted_target planted = with_old_record(filler(256), 64);
  write_file(target(), planted.content);
  run_options reader_gone;
  reader_gone.output_reader_gone = true;
  static_cast<void>(run(reader_gone));  // what it wrote, nobody read
  EXPECT_TRUE(read_file(target()) == after_patch(planted));
  // The same output kills a shell's echo, which leaves SIGPIPE at its
  // default: the reader is really gone, and the run above really had its
  // write refused. (Under Wine start_in would start the shell through
  // Wine; the output it stages is the same.)
  if (!emulated) {
    run_options echo_options = reader_gone;
    echo_options.arguments = {"-c", "echo line"};
    process echo = start_in(game(), "/bin/sh", echo_options);
    const run_result echoed = finish(&echo);
    EXPECT_TRUE(WIFSIGNALED(echoed.status) &&
                WTERMSIG(echoed.status) == SIGPIPE)
        << "wait status " << echoed.status;
  }
}

TEST_F(PatcherTest, TheOpenedFileDecidesNotItsName) {
  // A FIFO renamed over the target while the program is held at its open:
  // whatever was found under the name before, the file opened is a FIFO,
  // and reading it would block for ever.
  if (emulated) {
    GTEST_SKIP() << "Wine opens files in its server, a process the test "
                    "does not trace; the Windows program asks the opened "
                    "handle for its type all the same, as "
                    "RefusesWhatIsNotARegularFile shows under Wine";
  }
  write_file(target(), with_record(filler(256), 64, old_bytes));
  const fs::path fifo = aside() / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0) << std::strerror(errno);
  run_options swapped;
  swapped.at_open_of_target = [&] {
    std::error_code error;
    fs::rename(fifo, target(), error);
    EXPECT_FALSE(error) << error.message();
  };
  swapped.seconds = 10;
  EXPECT_EQ(run(swapped), cannot_open);
  EXPECT_EQ(fs::status(target()).type(), fs::file_type::fifo);
}

TEST_F(PatcherTest, WriteTheDiskRefusesIsNotReportedAsSuccess) {
  // A disk that takes a write into the cache and refuses it afterwards, as
  // a failing or thin-provisioned disk does: an ext4 file system on a loop
  // device whose backing file lies on a small tmpfs. The block that holds
  // the record is cut out of the backing file, while the page cache keeps
  // its bytes, and the tmpfs is filled: the block can be read, and pwrite
  // takes a write of it, but writeback gets ENOSPC, which fdatasync
  // reports.
  if (!running_as_root()) {
    GTEST_SKIP() << "needs root, to mount a tmpfs and a loop device";
  }
  const fs::path store = aside() / "store";
  const fs::path image = store / "disk.img";
  mount_points mounted;
  fs::create_directory(store);
  std::string why = mount_tmpfs(store, 0, "16m", &mounted);
  if (!why.empty()) GTEST_SKIP() << why;
  why = mount_new_file_system(
      image, 32 << 20,
      {"mkfs.ext4", "-q", "-F", "-b", "4096", "-O", "^has_journal"}, game(),
      &mounted);
  if (!why.empty()) GTEST_SKIP() << why;

  const std::size_t offset = 40960;
  const planted_target planted = with_old_record(filler(65536), offset);
  const bytes& original = planted.content;
  write_file(target(), original);
  ASSERT_EQ(sync_file(target()), 0);
  const std::int64_t on_device = device_offset(target(), offset);
  ASSERT_GE(on_device, 0) << "the file system does not map its blocks";
  ASSERT_EQ(punch_page(image, on_device), 0);
  ASSERT_EQ(fill_file_system(store / "filler"), ENOSPC);

  // The record goes into the cache and no further: the run says so, and
  // puts the old bytes back, so that a second run tries again and is
  // refused again, rather than finding the record already replaced.
  EXPECT_EQ(run(), write_failed);
  EXPECT_TRUE(read_file(target()) == original);
  EXPECT_EQ(run(), write_failed);
  EXPECT_TRUE(read_file(target()) == original);

  // With room again, the success line means the record is on the disk:
  // mounted anew, with nothing of it in the cache, the file holds it.
  fs::remove(store / "filler");
  EXPECT_EQ(run(), applied);
  const int unmounted = unmount_once_released(game());
  ASSERT_EQ(unmounted, 0) << std::strerror(unmounted);
  mounted.points.pop_back();
  ASSERT_EQ(mount_loop(image, game(), &mounted), 0);
  EXPECT_TRUE(read_file(target()) == after_patch(planted));
}

TEST_F(PatcherTest, FullCopyOnWriteDiskIsReportedAndLeftAlone) {
  // btrfs, the default of Fedora and openSUSE, writes even an overwrite to
  // new blocks: on a full disk the write of the 8 bytes fails with ENOSPC.
  // Once some space is freed, the patch applies.
  if (!running_as_root()) {
    GTEST_SKIP() << "needs root, to mount a file system on a loop device";
  }
  mount_points mounted;
  const std::string why = mount_new_file_system(
      aside() / "btrfs.img", 128 << 20, {"mkfs.btrfs", "-q"}, game(), &mounted);
  if (!why.empty()) GTEST_SKIP() << why;

  const planted_target planted = with_old_record(filler(65536), 40960);
  const bytes& original = planted.content;
  write_file(target(), original);
  ASSERT_EQ(sync_file(target()), 0);
  const fs::path filler_file = game() / "filler";
  ASSERT_EQ(fill_file_system(filler_file), ENOSPC);
  sync();
  EXPECT_EQ(run(), write_failed);
  EXPECT_TRUE(read_file(target()) == original);

  // btrfs hands freed space back when its transaction is committed.
  fs::remove(filler_file);
  sync();
  EXPECT_EQ(run(), applied);
  EXPECT_TRUE(read_file(target()) == after_patch(planted));
}

TEST_F(PatcherTest, ReadOnlyFileSystemIsLeftAlone) {
  // A read-only mount, as Linux mounts the NTFS partition of a Windows
  // that Fast Startup left hibernated.
  if (!running_as_root()) GTEST_SKIP() << "needs root, to mount a tmpfs";
  mount_points mounted;
  const std::string why = mount_tmpfs(game(), 0, "1m", &mounted);
  if (!why.empty()) GTEST_SKIP() << why;
  const planted_target planted = with_old_record(filler(4096), 1024);
  const bytes& original = planted.content;
  write_file(target(), original);
  ASSERT_EQ(
      mount(nullptr, game().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr),
      0)
      << std::strerror(errno);
  EXPECT_EQ(run(), cannot_open);
  EXPECT_TRUE(read_file(target()) == original);
}

TEST_F(PatcherTest, RunsByItsFullPathInAFolderOnANoexecDrive) {
  // A game drive mounted noexec, as fstab's `user` option implies for an
  // NTFS drive: no program copied there can be started, but the program
  // kept elsewhere and run by its full path in the game's folder patches
  // the game and leaves nothing there.
  if (!running_as_root()) GTEST_SKIP() << "needs root, to mount a tmpfs";
  mount_points mounted;
  const std::string why = mount_tmpfs(game(), MS_NOEXEC, "4m", &mounted);
  if (!why.empty()) GTEST_SKIP() << why;
  const planted_target planted = with_old_record(filler(4096), 1024);
  write_file(target(), planted.content);
  if (!emulated) {
    const fs::path copied = game() / "fix_npcs";
    fs::copy_file(program_under_test, copied);
    fs::permissions(copied, open_to_all);
    process refused = start_in(game(), copied.string(), {});
    const run_result result = finish(&refused);
    EXPECT_TRUE(exited_with(result.status, 126))
        << "the copy on the noexec drive started";
    fs::remove(copied);
  }
  EXPECT_EQ(run(), applied);
  EXPECT_TRUE(read_file(target()) == after_patch(planted));
}

// Makes `path` a sparse file of `size` bytes, zeros but for the old
// record in its last block: it costs no disk, and a run reads all of it.
void write_sparse_target(const fs::path& path, std::uint64_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.seekp(static_cast<std::streamoff>(size - size_of_sequence));
  out.write(reinterpret_cast<const char*>(old_bytes), size_of_sequence);
  out.close();
  ASSERT_FALSE(out.fail()) << path;
}

// The byte counts that the reads of the target in `trace`, a log of
// strace -y, asked for. The program reads with read(2), natively and under
// Wine; Wine's own look at the first bytes of a file it opens, to learn
// whether it is an executable, is a pread64, and is not counted.
std::vector<std::uint64_t> reads_asked(const std::string& trace) {
  // "PID read(3</path/KARV.exe>, "..."..., 1048576) = 1048576"
  const std::regex read_call(
      R"(^\d+ +read\(\d+<[^>]*KARV\.exe>, .*, (\d+)\) += \d+$)");
  std::vector<std::uint64_t> asked;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    std::smatch call;
    if (std::regex_match(line, call, read_call)) {
      asked.push_back(std::stoull(call[1].str()));
    }
  }
  return asked;
}

TEST_F(PatcherTest, ReadsAFileInPiecesSizedToIt) {
  // Counted by strace on sparse files whose record is in the last block:
  // each read asks for the piece that the file's size picks, and the file
  // is read to that block in as many pieces as it holds.
  std::string why;
  if (!can_trace(&why)) GTEST_SKIP() << why;
  struct sized {
    std::uint64_t file_size;
    std::uint64_t piece;
  };
  constexpr std::uint64_t kib = 1024;
  constexpr std::uint64_t mib = kib * kib;
  const sized cases[] = {
      {2 * mib, 64 * kib},   {8 * mib, 64 * kib},     {16 * mib, 128 * kib},
      {32 * mib, 256 * kib}, {128 * mib, 1024 * kib}, {1024 * mib, 1024 * kib},
  };
  for (const sized& c : cases) {
    SCOPED_TRACE("a file of " + std::to_string(c.file_size / mib) + " MiB");
    write_sparse_target(target(), c.file_size);
    syscall_trace trace;
    trace.log = (aside() / "trace").string();
    trace.paths = names_reaching(target());
    run_options traced;
    traced.trace = trace;
    EXPECT_EQ(run(traced), applied);
    const std::vector<std::uint64_t> asked = reads_asked(read_text(trace.log));
    EXPECT_EQ(asked.size(), c.file_size / c.piece);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), c.piece),
              static_cast<std::ptrdiff_t>(asked.size()))
        << "a read asked for other than " << c.piece << " bytes";
    std::ifstream in(target(), std::ios::binary);
    in.seekg(static_cast<std::streamoff>(c.file_size - size_of_sequence));
    unsigned char last[size_of_sequence] = {};
    in.read(reinterpret_cast<char*>(last), sizeof last);
    EXPECT_EQ(in.gcount(), size_of_sequence);
    EXPECT_EQ(std::memcmp(last, new_bytes, sizeof last), 0);
  }
}

TEST_F(PatcherTest, PatchesAFileThatGrewAfterItsOpen) {
  // Empty when the program opens it, so that its size picks the smallest
  // piece; four pieces long, with the record in the last, by its first
  // read, as a file still being copied in grows. The size picks the piece
  // and never bounds the read.
  if (emulated) {
    GTEST_SKIP() << "only a native program can be held at its first read: "
                    "Wine reads files in the program's process, but starts "
                    "it through a loader the test does not follow";
  }
  write_file(target(), {});
  const planted_target grown = with_old_record(filler(4 * smallest_piece_size),
                                               (3 * smallest_piece_size) + 64);
  run_options growing;
  growing.at_first_read_of_target = [&] {
    write_file(target(), grown.content);
  };
  growing.seconds = 10;
  EXPECT_EQ(run(growing), applied);
  EXPECT_TRUE(read_file(target()) == after_patch(grown));
}

TEST_F(PatcherTest, AFileThatShrankAfterItsOpenIsReportedUnread) {
  // Cut short between its open and its first read, as a file that another
  // program rewrites in place is: the end comes before the size the open
  // found, so the file was never read whole, and the run says it could not
  // read it rather than that the record is not there. From beyond 4 GiB
  // too, so that the size is kept whole.
  if (emulated) {
    GTEST_SKIP() << "only a native program can be held at its first read: "
                    "Wine reads files in the program's process, but starts "
                    "it through a loader the test does not follow";
  }
  const std::uint64_t sizes_at_open[] = {4 * smallest_piece_size,
                                         (std::uint64_t{1} << 32) + 4096};
  const bytes shrunk = filler(smallest_piece_size);
  for (const std::uint64_t size : sizes_at_open) {
    SCOPED_TRACE("from " + std::to_string(size) + " bytes");
    write_sparse_target(target(), size);
    run_options shrinking;
    shrinking.at_first_read_of_target = [&] { write_file(target(), shrunk); };
    shrinking.seconds = 10;
    EXPECT_EQ(run(shrinking), read_failed);
    EXPECT_TRUE(read_file(target()) == shrunk);
  }
}

TEST_F(PatcherTest, FailedReadEndsTheRun) {
  // The process's own memory is a regular file whose first page is never
  // mapped: reading it fails with EIO, neither data nor end of file.
  fs::create_symlink("/proc/self/mem", target());
  EXPECT_EQ(run(), read_failed);
}

TEST_F(PatcherTest, PatchesARecordBeyondFourGibibytes) {
  // A sparse target, so that it costs no disk: offsets past 32 bits must
  // reach the record and the write must land on it, not 4 GiB lower.
  const std::uint64_t offset = (std::uint64_t{1} << 32) + 8;
  const std::uint64_t size = offset + 4096;
  {
    std::ofstream out(target(), std::ios::binary);
    out.seekp(static_cast<std::streamoff>(offset));
    out.write(reinterpret_cast<const char*>(old_bytes), 8);
    out.close();
    ASSERT_FALSE(out.fail());
    fs::resize_file(target(), size);
  }
  if (first_data_at(target(), 0) <= 0) {
    GTEST_SKIP() << "this file system does not report holes";
  }
  // 4 GiB to read takes a sanitized debug build half a minute or more.
  run_options long_run;
  long_run.seconds = 300;
  EXPECT_EQ(run(long_run), applied);
  ASSERT_EQ(fs::file_size(target()), size);

  // Nothing but the record's own page may have become data: a write at
  // the offset cut to 32 bits would show up as data lower down.
  const off_t page = static_cast<off_t>(offset) & ~off_t{4095};
  EXPECT_EQ(first_data_at(target(), 0), page);
  EXPECT_EQ(first_data_at(target(), page + 4096), -1);
  std::ifstream in(target(), std::ios::binary);
  in.seekg(page);
  char around[4096];
  in.read(around, sizeof around);
  ASSERT_EQ(in.gcount(), 4096);
  char expected[4096] = {};
  std::memcpy(expected + (offset - static_cast<std::uint64_t>(page)), new_bytes,
              8);
  EXPECT_EQ(std::memcmp(around, expected, sizeof around), 0);
}

}  // namespace
