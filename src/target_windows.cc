// The seam on Windows: a HANDLE opened by its UTF-16 name with CreateFileW,
// and the calls that msvcrt's stdio cannot make, GetFileType on the opened
// handle and FlushFileBuffers among them; and the folder's own listing.

#include "target.h"

#include <windows.h>

namespace {

HANDLE handle_of(target_file target) {
  // target_file keeps a HANDLE as the integer it shares with a POSIX
  // descriptor; it was made from a HANDLE, so it goes back to one.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  return reinterpret_cast<HANDLE>(target.handle);
}

DWORD at_most_a_dword(size_t size) {
  return size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
}

}  // namespace

void ignore_io_signals() {
  // Neither SIGPIPE nor SIGXFSZ exists here: WriteFile to a pipe that
  // nobody reads fails with ERROR_NO_DATA, and Windows has no ulimit -f.
}

bool entry_is_absent(const target_path& path) {
  if (GetFileAttributesW(path.name) != INVALID_FILE_ATTRIBUTES) return false;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

void list_current_folder(target_path* chosen) {
  // Names ignore case on Windows, so the exact name finds any spelling,
  // except in a folder marked case-sensitive (fsutil file
  // setCaseSensitiveInfo, as WSL marks the folders it makes): there the
  // listing finds "KARV.EXE" as elsewhere on a disk that tells case apart.
  WIN32_FIND_DATAW entry = {};
  const HANDLE listing = FindFirstFileW(L"*", &entry);
  if (listing == INVALID_HANDLE_VALUE) return;
  // FindNextFileW returns 0 at the end, ERROR_NO_MORE_FILES, and when it
  // fails. Either way the names offered so far are all there is to choose
  // from, so the two end the listing alike.
  do {
    offer_name(chosen, entry.cFileName);
  } while (FindNextFileW(listing, &entry) != 0);
  // Only read, so a failed close changes nothing.
  static_cast<void>(FindClose(listing));
}

bool open_target(const target_path& path, target_file* target) {
  // FILE_SHARE_READ alone: others may read it meanwhile, and nobody else
  // may write it, so no updater can rewrite the file around the record.
  // The open fails with ERROR_SHARING_VIOLATION while another program holds
  // it open for writing, or, as the running game holds its executable,
  // lets others only read it.
  const HANDLE file =
      CreateFileW(path.name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;

  BY_HANDLE_FILE_INFORMATION information = {};
  if (GetFileType(file) != FILE_TYPE_DISK ||
      GetFileInformationByHandle(file, &information) == 0 ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    // Nothing was read or written, so a failed close changes nothing.
    static_cast<void>(CloseHandle(file));
    return false;
  }
  target->handle = reinterpret_cast<intptr_t>(file);
  target->size =
      (uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
  return true;
}

bool read_piece(target_file target, unsigned char* piece, size_t capacity,
                size_t* size) {
  DWORD got = 0;
  if (ReadFile(handle_of(target), piece, at_most_a_dword(capacity), &got,
               nullptr) == 0) {
    return false;
  }
  *size = got;
  return true;
}

bool write_at(target_file target, uint64_t offset, const unsigned char* data,
              size_t size) {
  while (size > 0) {
    // On a handle opened without FILE_FLAG_OVERLAPPED, the OVERLAPPED's
    // offset only says where to write, and WriteFile returns once written.
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset & MAXDWORD);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD put = 0;
    const BOOL written =
        WriteFile(handle_of(target), data, at_most_a_dword(size), &put, &at);
    if (written == 0 || put == 0) return false;
    data += put;
    size -= put;
    offset += put;
  }
  return true;
}

bool make_durable(target_file target) {
  return FlushFileBuffers(handle_of(target)) != 0;
}

bool close_target(target_file target) {
  return CloseHandle(handle_of(target)) != 0;
}
