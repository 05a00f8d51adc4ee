// run_with_faults: a helper of the Windows test suite, never shipped. It
// starts the program that its first argument names, suspended, with this
// process's standard handles and environment; loads win32_faults.dll, from
// beside this helper, into it with a thread of its own, whose DllMain
// points the program's import table at the DLL's wrappers while the
// program has yet to run its first instruction; then lets the program run,
// waits for it, and exits with its exit code. When any of that fails, it
// says so on the error stream and exits with 125, so that the case fails
// rather than run the program without its faults.

#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

[[noreturn]] void give_up(const char* what) {
  static_cast<void>(std::fprintf(
      stderr, "run_with_faults: %s failed, error %lu\n", what, GetLastError()));
  std::exit(125);
}

// True when `process` has loaded a module named `name`, in any case.
bool has_loaded(HANDLE process, const wchar_t* name) {
  HMODULE modules[256];
  DWORD size = 0;
  if (EnumProcessModules(process, modules, sizeof modules, &size) == 0) {
    give_up("EnumProcessModules");
  }
  const DWORD count = size / sizeof(HMODULE);
  for (DWORD i = 0; i < count && i < 256; ++i) {
    wchar_t loaded[MAX_PATH];
    if (GetModuleBaseNameW(process, modules[i], loaded, MAX_PATH) != 0 &&
        _wcsicmp(loaded, name) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    static_cast<void>(std::fputs("usage: run_with_faults PROGRAM\n", stderr));
    return 125;
  }
  wchar_t dll[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, dll, MAX_PATH);
  wchar_t* const name = std::wcsrchr(dll, L'\\');
  if (length == 0 || length == MAX_PATH || name == nullptr) {
    give_up("GetModuleFileNameW");
  }
  static const wchar_t dll_name[] = L"win32_faults.dll";
  if (static_cast<size_t>(name + 1 - dll) +
          (sizeof dll_name / sizeof(wchar_t)) >
      MAX_PATH) {
    give_up("naming the DLL");
  }
  std::wcscpy(name + 1, dll_name);

  // The program's standard handles are this process's, inherited.
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION program = {};
  if (CreateProcessW(argv[1], nullptr, nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                     nullptr, nullptr, &startup, &program) == 0) {
    give_up("CreateProcessW");
  }

  // LoadLibraryW of the DLL's path, run by a thread of the program's own.
  const SIZE_T path_size = (std::wcslen(dll) + 1) * sizeof(wchar_t);
  void* const path = VirtualAllocEx(program.hProcess, nullptr, path_size,
                                    MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (path == nullptr) give_up("VirtualAllocEx");
  if (WriteProcessMemory(program.hProcess, path, dll, path_size, nullptr) ==
      0) {
    give_up("WriteProcessMemory");
  }
  const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  const FARPROC load_library =
      kernel32 != nullptr ? GetProcAddress(kernel32, "LoadLibraryW") : nullptr;
  if (load_library == nullptr) give_up("GetProcAddress");
  // A thread's start takes one pointer and returns a DWORD, as LoadLibraryW
  // takes one and returns a handle; the loaded DLL's handle is not needed.
  // Its address is copied, since no cast between the two function types
  // is clean.
  LPTHREAD_START_ROUTINE start = nullptr;
  static_assert(sizeof start == sizeof load_library,
                "function pointers are alike");
  std::memcpy(static_cast<void*>(&start),
              static_cast<const void*>(&load_library), sizeof start);
  const HANDLE loader =
      CreateRemoteThread(program.hProcess, nullptr, 0, start, path, 0, nullptr);
  if (loader == nullptr) give_up("CreateRemoteThread");
  if (WaitForSingleObject(loader, INFINITE) != WAIT_OBJECT_0) {
    give_up("waiting for the DLL to load");
  }
  // The thread's exit code holds only the low 32 bits of the handle that
  // LoadLibraryW returned, so the program's modules are asked instead.
  if (!has_loaded(program.hProcess, dll_name)) {
    give_up("LoadLibraryW in the program");
  }

  if (ResumeThread(program.hThread) == static_cast<DWORD>(-1)) {
    give_up("ResumeThread");
  }
  DWORD status = 0;
  if (WaitForSingleObject(program.hProcess, INFINITE) != WAIT_OBJECT_0 ||
      GetExitCodeProcess(program.hProcess, &status) == 0) {
    give_up("waiting for the program");
  }
  return static_cast<int>(status);
}
