// win32_faults.dll: a helper of the Windows test suite, never shipped.
// run_with_faults.exe loads it into fix_npcs.exe before the program's first
// instruction. It points the entries of the .exe's import table that the
// program's own code calls on the target, its folder and its line at the
// wrappers below, each named after its Win32 or C runtime function with
// "faulty_" before it (the seam read-back holds them to the calls that the
// program's objects import). The .exe's bytes stay as they were: only the
// running process's table changes.
//
// Each wrapper writes its call to the log that FIX_NPCS_WIN32_LOG names,
// one line a call: the function's name, its count among the calls of that
// name ("#2"), and what it returned, "(staged)" when that was a fault.
// FIX_NPCS_WIN32_FAULTS stages, each word apart:
// - NAME#N=ACTION: call #N of NAME does ACTION; NAME#N+=ACTION: so does
//   every later call of NAME. ACTION is one of
//   - error:E: the call fails as Windows documents it, with E, a Win32
//     error code (errno's for puts);
//   - short or none: ReadFile or WriteFile succeeds having moved fewer
//     bytes than asked (a read half and one more, so that it ends inside
//     a block; a write a third, at least one), or none;
//   - type:T: GetFileType returns T, succeeding;
//   - directory, beyond4g: GetFileInformationByHandle succeeds, the file a
//     directory, or 4 GiB larger than it is;
// - case-sensitive: the current folder matches names exactly, as a folder
//   marked case-sensitive does (fsutil file setCaseSensitiveInfo, or one
//   that WSL made): GetFileAttributesW and CreateFileW of a bare name find
//   only an entry of that exact name;
// - order:first, order:last or order:middle: the folder's listing offers
//   the names that spell KARV.exe in any case first, last or in the middle
//   of the others, which keep the order in which Wine lists them.
// Anything it cannot do, it says on the error stream and ends the process
// with 125, so that a case fails rather than run the program unfaulted.

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

#include <string>

namespace {

// What a staged fault does to its call.
enum class action : unsigned char {
  error,
  short_count,
  none,
  type,
  directory,
  beyond4g
};

struct staged_fault {
  char name[32];
  unsigned long call;  // the first call it stages, counted from 1
  bool onward;         // and every later call of the name
  action does;
  unsigned long value;  // the error code, or the type
};

staged_fault faults[8];
int fault_count = 0;
bool case_sensitive = false;
char listing_order = 0;  // 'f', 'l' or 'm', or 0 for the listing as it is
HANDLE log_file = INVALID_HANDLE_VALUE;

[[noreturn]] void give_up(const char* why) {
  // The program's standard error is the suite's; the case sees this there.
  static_cast<void>(fputs("win32_faults: ", stderr));
  static_cast<void>(fputs(why, stderr));
  static_cast<void>(fputs("\n", stderr));
  static_cast<void>(fflush(stderr));
  ExitProcess(125);
}

void write_log(const std::string& text) {
  DWORD written = 0;
  const auto size = static_cast<DWORD>(text.size());
  if (WriteFile(log_file, text.data(), size, &written, nullptr) == 0 ||
      written != size) {
    give_up("cannot write the log");
  }
}

// `name` in UTF-8, for the log.
std::string utf8_of(const wchar_t* name) {
  char utf8[MAX_PATH * 3];
  if (WideCharToMultiByte(CP_UTF8, 0, name, -1, utf8, sizeof utf8, nullptr,
                          nullptr) == 0) {
    return "?";
  }
  return utf8;
}

// The number of calls of each name so far, by the name's slot in `counted`.
const char* counted[16];
unsigned long counts[16];

// Counts a call of `name`; returns its number and, in *fault, what is
// staged on it, if anything.
unsigned long count_call(const char* name, const staged_fault** fault) {
  int slot = 0;
  while (slot < 16 && counted[slot] != nullptr &&
         strcmp(counted[slot], name) != 0) {
    ++slot;
  }
  if (slot == 16) give_up("too many names");
  counted[slot] = name;
  const unsigned long call = ++counts[slot];
  *fault = nullptr;
  for (int i = 0; i < fault_count; ++i) {
    const staged_fault& staged = faults[i];
    if (strcmp(staged.name, name) == 0 &&
        (call == staged.call || (staged.onward && call > staged.call))) {
      *fault = &staged;
    }
  }
  return call;
}

// Logs call `call` of `name`, with `detail` (an argument, or empty) and
// its result.
void log_call(const char* name, unsigned long call, const std::string& detail,
              const std::string& result, bool staged) {
  write_log(std::string(name) + " #" + std::to_string(call) +
            (detail.empty() ? "" : " ") + detail + " = " + result +
            (staged ? " (staged)" : "") + "\n");
}

void log_error(const char* name, unsigned long call, const std::string& detail,
               unsigned long error, bool staged) {
  log_call(name, call, detail, "error " + std::to_string(error), staged);
}

// Logs the real call's result: `result` when it `succeeded`, else its
// `error`, which it sets again as the last error, for the program to read.
void log_real_call(const char* name, unsigned long call,
                   const std::string& detail, bool succeeded,
                   const std::string& result, DWORD error) {
  if (succeeded) {
    log_call(name, call, detail, result, false);
  } else {
    log_error(name, call, detail, error, false);
  }
  SetLastError(error);
}

// True when `fault` fails call `call` of `name`: logs it, then sets the
// last error to its code, last, since the log's own calls may change it.
bool fails(const char* name, unsigned long call, const std::string& detail,
           const staged_fault* fault) {
  if (fault == nullptr || fault->does != action::error) return false;
  log_error(name, call, detail, fault->value, true);
  SetLastError(static_cast<DWORD>(fault->value));
  return true;
}

bool is_bare_name(const wchar_t* name) {
  return wcschr(name, L'\\') == nullptr && wcschr(name, L'/') == nullptr &&
         wcschr(name, L':') == nullptr;
}

// True when the current folder holds an entry named exactly `name`, as the
// real listing gives its names.
bool folder_holds_exactly(const wchar_t* name) {
  WIN32_FIND_DATAW entry = {};
  const HANDLE listing = FindFirstFileW(L"*", &entry);
  if (listing == INVALID_HANDLE_VALUE) {
    give_up("cannot list the current folder");
  }
  bool found = false;
  do {
    found = found || wcscmp(entry.cFileName, name) == 0;
  } while (FindNextFileW(listing, &entry) != 0);
  static_cast<void>(FindClose(listing));
  return found;
}

// In a folder staged case-sensitive, true when the bare `name` has no entry
// of its exact name, so that the call must not find it.
bool missing_in_case_sensitive_folder(const wchar_t* name) {
  return case_sensitive && is_bare_name(name) && !folder_holds_exactly(name);
}

// Counts call *call of `function` on the file `name`, which it logs as
// *detail, and answers it when it must fail: as staged, or as a folder
// marked case-sensitive answers a name it does not hold, with
// ERROR_FILE_NOT_FOUND. True when it failed it, the last error set.
bool failed_by_name(const char* function, const wchar_t* name,
                    unsigned long* call, std::string* detail) {
  const staged_fault* fault = nullptr;
  *call = count_call(function, &fault);
  *detail = utf8_of(name);
  if (fails(function, *call, *detail, fault)) return true;
  if (missing_in_case_sensitive_folder(name)) {
    log_error(function, *call, *detail, ERROR_FILE_NOT_FOUND, false);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return true;
  }
  return false;
}

// The listing served in a staged order: every entry, read whole at
// FindFirstFileW, and the next to serve.
WIN32_FIND_DATAW listed[512];
int listed_count = 0;
int listed_next = 0;
HANDLE served_listing = INVALID_HANDLE_VALUE;

bool spells_target(const wchar_t* name) {
  return _wcsicmp(name, L"KARV.exe") == 0;
}

// Reads the whole listing from `first` on through `listing`, then moves the
// spellings of the target to where listing_order says.
void read_listing(HANDLE listing, const WIN32_FIND_DATAW& first) {
  // Static, as `listed` is: 512 entries would take 300 KiB of the stack.
  static WIN32_FIND_DATAW all[512];
  int count = 0;
  all[count++] = first;
  while (count < 512 && FindNextFileW(listing, &all[count]) != 0) ++count;
  if (count == 512) give_up("the folder holds too many entries");
  int spellings = 0;
  for (int i = 0; i < count; ++i) {
    if (spells_target(all[i].cFileName)) ++spellings;
  }
  const int others = count - spellings;
  int spellings_at = others / 2;  // order:middle
  if (listing_order == 'f') spellings_at = 0;
  if (listing_order == 'l') spellings_at = others;
  int other = 0;
  int spelling = 0;
  for (int i = 0; i < count; ++i) {
    if (spells_target(all[i].cFileName)) {
      listed[spellings_at + spelling++] = all[i];
    } else {
      listed[other < spellings_at ? other : other + spellings] = all[i];
      ++other;
    }
  }
  listed_count = count;
  listed_next = 0;
}

// Serves the next entry of the staged listing into *entry.
bool serve_listed(WIN32_FIND_DATAW* entry) {
  if (listed_next == listed_count) {
    SetLastError(ERROR_NO_MORE_FILES);
    return false;
  }
  *entry = listed[listed_next++];
  return true;
}

// ReadFile's and WriteFile's wrappers alike: the call `name` of the real
// function `transfer`, staged to fail, to move no byte, or to move only
// the count that `fewer` gives of `size`.
template <class Buffer>
BOOL staged_transfer(const char* name,
                     BOOL(WINAPI* transfer)(HANDLE, Buffer, DWORD, LPDWORD,
                                            LPOVERLAPPED),
                     DWORD (*fewer)(DWORD), HANDLE file, Buffer data,
                     DWORD size, LPDWORD moved, LPOVERLAPPED at) {
  const staged_fault* fault = nullptr;
  const unsigned long call = count_call(name, &fault);
  if (moved != nullptr) *moved = 0;
  if (fails(name, call, "", fault)) return FALSE;
  if (fault != nullptr && fault->does == action::none) {
    log_call(name, call, "", "0", true);
    SetLastError(NO_ERROR);
    return TRUE;
  }
  const bool shorter = fault != nullptr && fault->does == action::short_count;
  const BOOL done =
      transfer(file, data, shorter ? fewer(size) : size, moved, at);
  const DWORD error = GetLastError();
  if (done == 0) {
    log_error(name, call, "", error, false);
  } else {
    // A null count is only taken with an OVERLAPPED of an asynchronous
    // handle, which the program never opens.
    log_call(name, call, "", std::to_string(moved != nullptr ? *moved : 0),
             shorter);
  }
  SetLastError(error);
  return done;
}

// Half and one more, so that a piece of whole blocks ends inside one.
DWORD fewer_read(DWORD size) { return size > 2 ? (size / 2) + 1 : size; }

// A third, at least one byte, so that a write of the record stops between
// the two bytes it changes.
DWORD fewer_written(DWORD size) { return size > 2 ? size / 3 : 1; }

}  // namespace

extern "C" {

DWORD WINAPI faulty_GetFileAttributesW(LPCWSTR name) {
  unsigned long call = 0;
  std::string detail;
  if (failed_by_name("GetFileAttributesW", name, &call, &detail)) {
    return INVALID_FILE_ATTRIBUTES;
  }
  const DWORD attributes = GetFileAttributesW(name);
  const DWORD error = GetLastError();
  log_real_call("GetFileAttributesW", call, detail,
                attributes != INVALID_FILE_ATTRIBUTES, "found", error);
  return attributes;
}

HANDLE WINAPI faulty_FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW entry) {
  const staged_fault* fault = nullptr;
  const unsigned long call = count_call("FindFirstFileW", &fault);
  if (fails("FindFirstFileW", call, "", fault)) return INVALID_HANDLE_VALUE;
  HANDLE listing = FindFirstFileW(pattern, entry);
  const DWORD error = GetLastError();
  if (listing == INVALID_HANDLE_VALUE) {
    log_real_call("FindFirstFileW", call, "", false, "", error);
    return listing;
  }
  if (listing_order != 0) {
    read_listing(listing, *entry);
    served_listing = listing;
    serve_listed(entry);
  }
  log_call("FindFirstFileW", call, "", utf8_of(entry->cFileName), false);
  return listing;
}

BOOL WINAPI faulty_FindNextFileW(HANDLE listing, LPWIN32_FIND_DATAW entry) {
  const staged_fault* fault = nullptr;
  const unsigned long call = count_call("FindNextFileW", &fault);
  if (fails("FindNextFileW", call, "", fault)) return FALSE;
  BOOL found = FALSE;
  if (listing == served_listing && listing != INVALID_HANDLE_VALUE) {
    found = serve_listed(entry) ? TRUE : FALSE;
  } else {
    found = FindNextFileW(listing, entry);
  }
  const DWORD error = GetLastError();
  log_real_call("FindNextFileW", call, "", found != 0,
                found != 0 ? utf8_of(entry->cFileName) : "", error);
  return found;
}

BOOL WINAPI faulty_FindClose(HANDLE listing) {
  const staged_fault* fault = nullptr;
  const unsigned long call = count_call("FindClose", &fault);
  const BOOL closed = FindClose(listing);
  if (listing == served_listing) served_listing = INVALID_HANDLE_VALUE;
  if (fails("FindClose", call, "", fault)) {
    // Closed all the same: a failed close leaves nothing to close again.
    return FALSE;
  }
  log_call("FindClose", call, "", closed != 0 ? "ok" : "failed", false);
  return closed;
}

HANDLE WINAPI faulty_CreateFileW(LPCWSTR name, DWORD access, DWORD sharing,
                                 LPSECURITY_ATTRIBUTES security,
                                 DWORD disposition, DWORD flags,
                                 HANDLE template_file) {
  unsigned long call = 0;
  std::string detail;
  if (failed_by_name("CreateFileW", name, &call, &detail)) {
    return INVALID_HANDLE_VALUE;
  }
  const HANDLE file = CreateFileW(name, access, sharing, security, disposition,
                                  flags, template_file);
  const DWORD error = GetLastError();
  log_real_call("CreateFileW", call, detail, file != INVALID_HANDLE_VALUE,
                "opened", error);
  return file;
}

DWORD WINAPI faulty_GetFileType(HANDLE file) {
  const staged_fault* fault = nullptr;
  const unsigned long call = count_call("GetFileType", &fault);
  if (fails("GetFileType", call, "", fault)) return FILE_TYPE_UNKNOWN;
  const bool typed = fault != nullptr && fault->does == action::type;
  const DWORD type =
      typed ? static_cast<DWORD>(fault->value) : GetFileType(file);
  const DWORD error = typed ? NO_ERROR : GetLastError();
  log_call("GetFileType", call, "", "type " + std::to_string(type), typed);
  SetLastError(error);
  return type;
}

BOOL WINAPI faulty_GetFileInformationByHandle(
    HANDLE file, LPBY_HANDLE_FILE_INFORMATION information) {
  const staged_fault* fault = nullptr;
  const unsigned long call = count_call("GetFileInformationByHandle", &fault);
  if (fails("GetFileInformationByHandle", call, "", fault)) return FALSE;
  if (GetFileInformationByHandle(file, information) == 0) {
    const DWORD error = GetLastError();
    log_real_call("GetFileInformationByHandle", call, "", false, "", error);
    return FALSE;
  }
  const bool staged = fault != nullptr;
  if (staged && fault->does == action::directory) {
    information->dwFileAttributes |= FILE_ATTRIBUTE_DIRECTORY;
  }
  if (staged && fault->does == action::beyond4g) ++information->nFileSizeHigh;
  const unsigned long long size =
      (static_cast<unsigned long long>(information->nFileSizeHigh) << 32) |
      information->nFileSizeLow;
  log_call("GetFileInformationByHandle", call, "",
           "attributes " + std::to_string(information->dwFileAttributes) +
               ", size " + std::to_string(size),
           staged);
  return TRUE;
}

BOOL WINAPI faulty_ReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD got,
                            LPOVERLAPPED at) {
  return staged_transfer<LPVOID>("ReadFile", &ReadFile, &fewer_read, file,
                                 buffer, size, got, at);
}

BOOL WINAPI faulty_WriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD put,
                             LPOVERLAPPED at) {
  return staged_transfer<LPCVOID>("WriteFile", &WriteFile, &fewer_written, file,
                                  data, size, put, at);
}

BOOL WINAPI faulty_FlushFileBuffers(HANDLE file) {
  const staged_fault* fault = nullptr;
  const unsigned long call = count_call("FlushFileBuffers", &fault);
  if (fails("FlushFileBuffers", call, "", fault)) return FALSE;
  const BOOL flushed = FlushFileBuffers(file);
  const DWORD error = GetLastError();
  log_real_call("FlushFileBuffers", call, "", flushed != 0, "ok", error);
  return flushed;
}

BOOL WINAPI faulty_CloseHandle(HANDLE handle) {
  const staged_fault* fault = nullptr;
  const unsigned long call = count_call("CloseHandle", &fault);
  const BOOL closed = CloseHandle(handle);
  if (fails("CloseHandle", call, "", fault)) {
    // Closed all the same, as a handle is whose close reports an error.
    return FALSE;
  }
  log_call("CloseHandle", call, "", closed != 0 ? "ok" : "failed", false);
  return closed;
}

int __cdecl faulty_puts(const char* line) {
  const staged_fault* fault = nullptr;
  const unsigned long call = count_call("puts", &fault);
  if (fault != nullptr && fault->does == action::error) {
    log_error("puts", call, "", fault->value, true);
    errno = static_cast<int>(fault->value);
    return EOF;
  }
  const int printed = puts(line);
  log_call("puts", call, "", printed == EOF ? "failed" : "ok", false);
  return printed;
}

}  // extern "C"

namespace {

// The wrappers, by the name of the function each stands for.
struct wrapper {
  const char* name;
  const char* module;
  void* address;
};

const wrapper wrappers[] = {
    {"GetFileAttributesW", "kernel32.dll",
     reinterpret_cast<void*>(&faulty_GetFileAttributesW)},
    {"FindFirstFileW", "kernel32.dll",
     reinterpret_cast<void*>(&faulty_FindFirstFileW)},
    {"FindNextFileW", "kernel32.dll",
     reinterpret_cast<void*>(&faulty_FindNextFileW)},
    {"FindClose", "kernel32.dll", reinterpret_cast<void*>(&faulty_FindClose)},
    {"CreateFileW", "kernel32.dll",
     reinterpret_cast<void*>(&faulty_CreateFileW)},
    {"GetFileType", "kernel32.dll",
     reinterpret_cast<void*>(&faulty_GetFileType)},
    {"GetFileInformationByHandle", "kernel32.dll",
     reinterpret_cast<void*>(&faulty_GetFileInformationByHandle)},
    {"ReadFile", "kernel32.dll", reinterpret_cast<void*>(&faulty_ReadFile)},
    {"WriteFile", "kernel32.dll", reinterpret_cast<void*>(&faulty_WriteFile)},
    {"FlushFileBuffers", "kernel32.dll",
     reinterpret_cast<void*>(&faulty_FlushFileBuffers)},
    {"CloseHandle", "kernel32.dll",
     reinterpret_cast<void*>(&faulty_CloseHandle)},
    {"puts", "msvcrt.dll", reinterpret_cast<void*>(&faulty_puts)},
};

// Parses one word of FIX_NPCS_WIN32_FAULTS into the plan.
void stage(const char* word) {
  if (strcmp(word, "case-sensitive") == 0) {
    case_sensitive = true;
    return;
  }
  if (strncmp(word, "order:", 6) == 0) {
    listing_order = word[6];
    if (strcmp(word + 6, "first") != 0 && strcmp(word + 6, "last") != 0 &&
        strcmp(word + 6, "middle") != 0) {
      give_up("no such order");
    }
    return;
  }
  if (fault_count == 8) give_up("too many faults");
  staged_fault& fault = faults[fault_count++];
  const char* hash = strchr(word, '#');
  const char* equals = strchr(word, '=');
  if (hash == nullptr || equals == nullptr || hash > equals ||
      static_cast<size_t>(hash - word) >= sizeof fault.name) {
    give_up("a fault is not NAME#N=ACTION");
  }
  memcpy(fault.name, word, static_cast<size_t>(hash - word));
  fault.name[hash - word] = 0;
  char* end = nullptr;
  fault.call = strtoul(hash + 1, &end, 10);
  fault.onward = *end == '+';
  if (fault.onward) ++end;
  if (fault.call == 0 || end != equals) {
    give_up("a fault's call is not a number from 1");
  }
  const char* what = equals + 1;
  fault.value = 0;
  if (strncmp(what, "error:", 6) == 0) {
    fault.does = action::error;
    fault.value = strtoul(what + 6, nullptr, 10);
  } else if (strncmp(what, "type:", 5) == 0) {
    fault.does = action::type;
    fault.value = strtoul(what + 5, nullptr, 10);
  } else if (strcmp(what, "short") == 0) {
    fault.does = action::short_count;
  } else if (strcmp(what, "none") == 0) {
    fault.does = action::none;
  } else if (strcmp(what, "directory") == 0) {
    fault.does = action::directory;
  } else if (strcmp(what, "beyond4g") == 0) {
    fault.does = action::beyond4g;
  } else {
    give_up("no such action");
  }
}

void read_plan() {
  char plan[4096];
  const DWORD length =
      GetEnvironmentVariableA("FIX_NPCS_WIN32_FAULTS", plan, sizeof plan);
  if (length >= sizeof plan) give_up("FIX_NPCS_WIN32_FAULTS is too long");
  plan[length] = 0;
  char* rest = plan;
  while (*rest != 0) {
    while (*rest == ' ') ++rest;
    char* end = rest;
    while (*end != 0 && *end != ' ') ++end;
    const bool last = *end == 0;
    *end = 0;
    if (end > rest) stage(rest);
    rest = last ? end : end + 1;
  }
}

void open_log() {
  wchar_t path[MAX_PATH];
  const DWORD length =
      GetEnvironmentVariableW(L"FIX_NPCS_WIN32_LOG", path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    give_up("FIX_NPCS_WIN32_LOG names no file");
  }
  log_file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log_file == INVALID_HANDLE_VALUE) give_up("cannot open the log");
}

// Points `slot`, the import table's entry for `name`, at the wrapper of
// that name, if there is one, once it has checked that the entry holds the
// function itself: the loader has bound the table, and no one else has
// changed it.
void wrap_import(IMAGE_THUNK_DATA* slot, const char* name) {
  for (const wrapper& wrapped : wrappers) {
    if (strcmp(wrapped.name, name) != 0) continue;
    const HMODULE exporter = GetModuleHandleA(wrapped.module);
    const FARPROC real =
        exporter != nullptr ? GetProcAddress(exporter, name) : nullptr;
    if (real == nullptr ||
        slot->u1.Function != reinterpret_cast<ULONG_PTR>(real)) {
      give_up("an import is not bound to its function");
    }
    DWORD protection = 0;
    if (VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function,
                       PAGE_READWRITE, &protection) == 0) {
      give_up("cannot make the import table writable");
    }
    slot->u1.Function = reinterpret_cast<ULONG_PTR>(wrapped.address);
    // The entry is written; its page's protection as it was is a nicety.
    DWORD ignored = 0;
    static_cast<void>(VirtualProtect(
        &slot->u1.Function, sizeof slot->u1.Function, protection, &ignored));
    write_log(std::string("wrapped ") + name + "\n");
  }
}

// Points the entries of the main module's import table that name a
// function of `wrappers` at their wrappers.
void point_imports_at_wrappers() {
  auto* const base =
      reinterpret_cast<unsigned char*>(GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* headers =
      reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory =
      headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (directory.VirtualAddress == 0) give_up("the program imports nothing");
  const auto* module = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(
      base + directory.VirtualAddress);
  for (; module->Name != 0; ++module) {
    const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(
        base + module->OriginalFirstThunk);
    auto* slots =
        reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* by_name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(
          base + names->u1.AddressOfData);
      wrap_import(slots, reinterpret_cast<const char*>(by_name->Name));
    }
  }
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) {
    open_log();
    read_plan();
    point_imports_at_wrappers();
  }
  return TRUE;
}
