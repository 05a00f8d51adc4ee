/*
 * Tests the reading of strace logs: which calls count from the target on, when a log shows an
 * injected fault, and which injections a sweep stages. Each result is turned into one string, so a
 * single comparison checks a whole sequence. The logs are written in the shape that strace -f -y
 * prints, with pids and file descriptors annotated with their paths.
 */
#include "strace_log.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Writes each call as its name, " #", its occurrence, " out" when it acts on standard output, and
// "; ". An empty vector gives "".
std::string describe(const std::vector<traced_call>& calls) {
  std::string text;
  for (const traced_call& call : calls) {
    text += call.name + " #" + std::to_string(call.occurrence) +
            (call.on_output ? " out" : "") + "; ";
  }
  return text;
}

TEST(CallsFromTargetOn, StartAtTheFirstCallThatNamesTheTarget) {
  // What comes before the first call that names KARV.exe, in any case, is
  // start-up, but it counts towards the occurrences of its name. Each C
  // library makes its own calls, and the line's is on standard output
  // whichever call writes it.
  struct library_log {
    const char* library;
    std::string log;
    std::string calls;
  };
  // In glibc's log, the newfstatat of "." comes before the target and is dropped, yet it still
  // counts: the kept newfstatat of "Karv.EXE" is #2. In musl's log, ioctl on descriptor 1 is
  // marked out although it writes nothing.
  const library_log logs[] = {
      {"glibc",
       "10 newfstatat(AT_FDCWD</g>, \".\", {st_mode=S_IFDIR}, 0) = 0\n"
       "10 newfstatat(AT_FDCWD</g>, \"Karv.EXE\", 0x7ff, 0) = -1 ENOENT\n"
       "10 openat(AT_FDCWD</g>, \"KARV.EXE\", O_RDWR) = 3</g/KARV.EXE>\n"
       "10 read(3</g/KARV.EXE>, \"\"..., 1048576) = 4096\n"
       "10 write(1<pipe:[4711]>, \"Pacth applied\"..., 102) = 102\n",
       "newfstatat #2; openat #1; read #1; write #1 out; "},
      {"musl",
       "10 lstat(\"KARV.exe\", {st_mode=S_IFREG|0644}) = 0\n"
       "10 open(\"KARV.exe\", O_RDWR|O_CLOEXEC) = 3</g/KARV.exe>\n"
       "10 fcntl(3</g/KARV.exe>, F_SETFD, FD_CLOEXEC) = 0\n"
       "10 read(3</g/KARV.exe>, \"\"..., 1048576) = 4096\n"
       "10 ioctl(1<pipe:[4711]>, TIOCGWINSZ, 0x7ffd) = -1 ENOTTY\n"
       "10 writev(1<pipe:[4711]>, [{iov_base=\"Pacth\"..., iov_len=102}], 2) "
       "= 102\n",
       "lstat #1; open #1; fcntl #1; read #1; ioctl #1 out; writev #1 out; "},
  };
  for (const library_log& c : logs) {
    SCOPED_TRACE(c.library);
    EXPECT_EQ(describe(calls_from_target_on(c.log)), c.calls);
  }
}

// Thread 20's read is split into an unfinished line and a resumed line, yet it is counted once, as
// read #1. Thread 21's read is its own #1, so thread 20's next read is #2. The exit and signal
// lines are not calls.
TEST(CallsFromTargetOn, CountAnInterruptedCallOnceAndEachThreadApart) {
  // strace's when= counts each thread's calls of a name on their own; a
  // call another thread interrupts is one call, however it is printed.
  const std::string log =
      "20 openat(AT_FDCWD</g>, \"KARV.exe\", O_RDWR) = 3</g/KARV.exe>\n"
      "20 read(3</g/KARV.exe>,  <unfinished ...>\n"
      "21 read(3</g/KARV.exe>, \"\", 8) = 0\n"
      "20 <... read resumed>\"\"..., 1048576) = 4096\n"
      "20 read(3</g/KARV.exe>, \"\", 1044480) = 0\n"
      "21 +++ exited with 0 +++\n"
      "20 --- SIGCHLD {si_signo=SIGCHLD} ---\n"
      "20 close(3</g/KARV.exe>) = 0\n";
  EXPECT_EQ(describe(calls_from_target_on(log)),
            "openat #1; read #1; read #1; read #2; close #1; ");
}

TEST(FaultWasStaged, OnlyWhenAFaultShowsInTheLog) {
  EXPECT_TRUE(fault_was_staged(
      "30 pwrite64(3</g/KARV.exe>, \"\\0\"..., 8, 1024) = -1 EIO "
      "(Input/output error) (INJECTED)\n"));
  // A call that never returns, followed by the kill line, shows the SIGKILL injection took effect.
  EXPECT_TRUE(
      fault_was_staged("30 fdatasync(3</g/KARV.exe> <unfinished ...>) = ?\n"
                       "30 +++ killed by SIGKILL +++\n"));
  // The same EIO without the (INJECTED) mark is a real failure, not a staged one.
  EXPECT_FALSE(fault_was_staged(
      "30 pwrite64(3</g/KARV.exe>, \"\\0\"..., 8, 1024) = -1 EIO "
      "(Input/output error)\n"
      "30 +++ exited with 0 +++\n"));
}

TEST(FaultsToStage, FailEachCallOnceAndForGoodAndKillTheProgramThere) {
  const std::vector<traced_call> calls = {{"read", 1, false},
                                          {"pwrite64", 1, false},
                                          {"fdatasync", 1, false},
                                          {"write", 1, true}};
  std::vector<std::string> staged;
  // With emulated false, EAGAIN would also be staged from then on. Each fault becomes its
  // description, a colon, and then each injection preceded by a space.
  for (const staged_fault& fault : faults_to_stage(calls, false)) {
    std::string injections;
    for (const std::string& injection : fault.injections) {
      injections += " " + injection;
    }
    staged.push_back(fault.what + ":" + injections);
  }
  const auto staged_with = [&](const std::string& line) {
    return std::find(staged.begin(), staged.end(), line) != staged.end();
  };
  EXPECT_TRUE(
      staged_with("pwrite64 #1 fails with EIO: pwrite64:error=EIO:when=1"));
  EXPECT_TRUE(
      staged_with("every pwrite64 from #1 on fails with ENOSPC: "
                  "pwrite64:error=ENOSPC:when=1+"));
  EXPECT_TRUE(
      staged_with("pwrite64 #1 makes no progress: pwrite64:retval=0:when=1"));
  EXPECT_TRUE(
      staged_with("read #1 returns 0, as at the end: read:retval=0:when=1"));
  // EINTR is staged only once, because the program retries it for as long as it comes.
  EXPECT_FALSE(
      staged_with("every pwrite64 from #1 on fails with EINTR: "
                  "pwrite64:error=EINTR:when=1+"));
  EXPECT_TRUE(staged_with(
      "fdatasync #1 kills the program: fdatasync:signal=SIGKILL:when=1"));
  EXPECT_TRUE(
      staged_with("write #1 fails with EPIPE: write:error=EPIPE:when=1"));
  // The sync fails, and so does the write that puts the old record back.
  EXPECT_TRUE(
      staged_with("fdatasync #1 and pwrite64 #2 fail with EIO: "
                  "fdatasync:error=EIO:when=1 pwrite64:error=EIO:when=2"));
}

}  // namespace
