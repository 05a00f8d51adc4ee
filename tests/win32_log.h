#ifndef FIX_NPCS_TESTS_WIN32_LOG_H_
#define FIX_NPCS_TESTS_WIN32_LOG_H_

// Reading the log of win32_faults.dll for the Win32 sweep: the Win32 and C
// runtime calls that a run of fix_npcs.exe made, and the faults that fail
// each of them in turn, written as words of FIX_NPCS_WIN32_FAULTS.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// One call of a logged run.
struct win32_call {
  std::string name;     // GetFileAttributesW, ReadFile, puts, ...
  int number = 0;       // 1 for the first call of that name
  std::string result;   // as logged: "found", "error 2", "4096", a name
  bool staged = false;  // the DLL staged a fault on it
};

/// The calls in `log`, in the order made.
std::vector<win32_call> win32_calls_in(const std::string& log);

/// What a staged fault does to its call, as win32_faults.cc does it.
enum class win32_action : std::uint8_t {
  error,      // fails with `code`, a Win32 error (an errno for puts)
  fewer,      // moves fewer bytes than asked, succeeding
  none,       // moves no byte, succeeding
  type,       // GetFileType returns `code`, succeeding
  directory,  // GetFileInformationByHandle reports a directory
  beyond4g,   // GetFileInformationByHandle reports 4 GiB more
};

/// One run of the Win32 sweep: what it stages, in words and as words of
/// FIX_NPCS_WIN32_FAULTS.
struct win32_fault {
  std::string what;  // "ReadFile #2 fails with ERROR_CRC"
  std::string staged;
  std::size_t at = 0;  // in the calls, the one it stages
  win32_action does = win32_action::error;
  unsigned long code = 0;
  bool onward = false;  // every later call of the name too
  // The sync fails, and so does the write after it that puts the old
  // record back.
  bool restore_fails = false;
};

/// Every fault that the Win32 sweep stages on a run that made `calls`: each
/// call failing once, and from then on, with each error that Windows
/// documents for it and that a player's disk or system can give; ReadFile
/// and WriteFile moving fewer bytes than asked, and none, once and from
/// then on; GetFileType reporting each type but a disk's;
/// GetFileInformationByHandle reporting a directory, and 4 GiB more than
/// the file holds; puts failing; and the first FlushFileBuffers failing
/// with the WriteFile after it, which puts the old record back.
std::vector<win32_fault> win32_faults_to_stage(
    const std::vector<win32_call>& calls);

#endif  // FIX_NPCS_TESTS_WIN32_LOG_H_
