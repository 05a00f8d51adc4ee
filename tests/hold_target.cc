// hold_target: a helper of the Windows test suite, never shipped. It opens
// KARV.exe in the current folder and holds it as another program would,
// says "held" on standard output, and keeps the file open until its
// standard input reaches the end. As its argument says:
// - none: as a running program holds its own executable: it reads it, and
//   others may only read it;
// - "write": as an updater does: it reads and writes it, and others may
//   read and write it too;
// - "scan": as a launcher checking the game's files, or a virus scanner,
//   does: it reads it, and others may read and write it.
// Exits with 0, or with 1 when the file does not open and 2 when it cannot
// say so.

#include <windows.h>

#include <cstring>

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  const bool writes = std::strcmp(mode, "write") == 0;
  const bool lets_others_write = writes || std::strcmp(mode, "scan") == 0;
  const DWORD access = writes ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  const DWORD sharing =
      lets_others_write ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ;
  HANDLE target = CreateFileW(L"KARV.exe", access, sharing, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (target == INVALID_HANDLE_VALUE) return 1;

  // Written straight to the handle, unbuffered, so that the test sees it at
  // once.
  static const char held[] = "held\n";
  DWORD written = 0;
  if (WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), held, sizeof held - 1,
                &written, nullptr) == 0 ||
      written != sizeof held - 1) {
    CloseHandle(target);
    return 2;
  }

  // The end of the input, or an error on it, is the signal to let go.
  char ignored[64];
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), ignored, sizeof ignored, &got,
                  nullptr) != 0 &&
         got > 0) {
  }
  CloseHandle(target);
  return 0;
}
