/*
 * Checks the log parser and the fault list against small hand-built inputs. One test parses a
 * sample log and rebuilds each call as text. The other builds the faults for six calls and looks
 * for particular description and staging-word pairs among them.
 */
#include "win32_log.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(Win32CallsIn, ReadEachCallItsNumberItsResultAndWhetherItWasStaged) {
  // The DLL's log: what it wrapped, then one line a call, an argument
  // between the number and the result where it has one.
  const std::string log =
      "wrapped CloseHandle\n"
      "GetFileAttributesW #1 KARV.exe = error 2\n"
      "FindFirstFileW #1 = .\n"
      "FindNextFileW #1 = KARV.EXE\n"
      "FindNextFileW #2 = error 18 (staged)\n"
      "CreateFileW #1 KARV.EXE = opened\n"
      "ReadFile #1 = 4096\n";
  // The "wrapped" line is skipped, and the file-name arguments drop out of the results.
  const std::vector<win32_call> calls = win32_calls_in(log);
  std::string read;
  for (const win32_call& call : calls) {
    read += call.name + " #" + std::to_string(call.number) + " = " +
            call.result + (call.staged ? " staged" : "") + "; ";
  }
  // Joining every call into one string checks order, numbers, results and flags in a single
  // comparison.
  EXPECT_EQ(read,
            "GetFileAttributesW #1 = error 2; FindFirstFileW #1 = .; "
            "FindNextFileW #1 = KARV.EXE; FindNextFileW #2 = error 18 "
            "staged; CreateFileW #1 = opened; ReadFile #1 = 4096; ");
}

TEST(Win32FaultsToStage, FailEachCallWithEachErrorOnceAndFromThenOn) {
  // Each brace list sets name, number and result, leaving staged false. With one WriteFile before
  // the sync, the combined fault names WriteFile #2.
  const std::vector<win32_call> calls = {
      {"GetFileType", 1, "type 1"},  {"GetFileInformationByHandle", 1, "ok"},
      {"ReadFile", 1, "4096"},       {"WriteFile", 1, "8"},
      {"FlushFileBuffers", 1, "ok"}, {"puts", 1, "ok"}};
  std::vector<std::string> staged;
  for (const win32_fault& fault : win32_faults_to_stage(calls)) {
    staged.push_back(fault.what + ": " + fault.staged);
  }
  // Tests membership only: neither the number of faults nor their order is checked.
  const auto staged_with = [&](const std::string& line) {
    return std::find(staged.begin(), staged.end(), line) != staged.end();
  };
  EXPECT_TRUE(
      staged_with("ReadFile #1 fails with ERROR_CRC: ReadFile#1=error:23"));
  EXPECT_TRUE(
      staged_with("every WriteFile from #1 on fails with ERROR_DISK_FULL: "
                  "WriteFile#1+=error:112"));
  EXPECT_TRUE(staged_with(
      "ReadFile #1 reads fewer bytes than asked: ReadFile#1=short"));
  EXPECT_TRUE(staged_with(
      "every WriteFile from #1 on writes no byte: WriteFile#1+=none"));
  // Type 3 comes from GetFileType's value list, which is staged only once.
  EXPECT_TRUE(staged_with("GetFileType #1 says type 3: GetFileType#1=type:3"));
  EXPECT_TRUE(
      staged_with("GetFileInformationByHandle #1 reports a directory: "
                  "GetFileInformationByHandle#1=directory"));
  EXPECT_TRUE(staged_with(
      "GetFileInformationByHandle #1 reports 4 GiB more than the file holds: "
      "GetFileInformationByHandle#1=beyond4g"));
  // Code 32 here comes from puts' errno list, not from the Win32 errors.
  EXPECT_TRUE(staged_with("puts #1 fails with EPIPE: puts#1=error:32"));
  // The sync fails, and so does the write that puts the old record back.
  EXPECT_TRUE(staged_with(
      "FlushFileBuffers #1 and WriteFile #2 fail with ERROR_IO_DEVICE: "
      "FlushFileBuffers#1=error:1117 WriteFile#2=error:1117"));
  // A type is said once; only a call that can fail again fails onward.
  EXPECT_FALSE(staged_with(
      "every GetFileType from #1 on says type 3: GetFileType#1+=type:3"));
}

}  // namespace
