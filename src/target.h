#ifndef FIX_NPCS_TARGET_H_
#define FIX_NPCS_TARGET_H_

// The program's one seam to the operating system: the target's file and
// the process's signals. The program and the tests call only these; the
// rules that pick the target's name and its piece size are in target.cc
// and piece_size.cc, and the system calls behind them are in
// target_posix.cc (POSIX) and target_windows.cc (Win32).

#include <stddef.h>
#include <stdint.h>

#include "patch.h"

/// The game's executable, as the program names it.
constexpr char target_name[] = "KARV.exe";

/// A character of a file name as the system hands it over: a byte on POSIX,
/// a UTF-16 code unit on Windows. Names are compared as the file system
/// holds them, so no conversion between encodings can fail on a name that
/// is not the target's.
#ifdef _WIN32
using name_char = wchar_t;
#else
using name_char = char;
#endif

/// A name of an entry of the current folder: target_name, or a name that
/// equals it ignoring ASCII case, which has the same length and so always
/// fits. NUL-terminated.
struct target_path {
  name_char name[sizeof target_name];
};

/// The entry of the current folder to patch: target_name when an entry of
/// that exact name exists; else the first, in byte order (UTF-16 code unit
/// order on Windows), of the names that equal it ignoring ASCII case (old
/// installs copied onto a disk that tells case apart often say "KARV.EXE");
/// else target_name itself. A listing that fails to open, or part way,
/// gives the first of the names listed until then.
target_path find_target();

/// The target is read in pieces into one fixed buffer of the largest
/// piece. Each piece is the smallest doubled, and so a whole number of
/// blocks: a piece read whole splits no block, and the scan puts a block
/// together from two pieces only after a short read.
constexpr size_t smallest_piece_size = size_t{64} * 1024;
constexpr size_t largest_piece_size = size_t{1024} * 1024;
static_assert(smallest_piece_size % size_of_sequence == 0,
              "pieces hold whole blocks");
static_assert(largest_piece_size >= smallest_piece_size &&
                  ((largest_piece_size / smallest_piece_size) &
                   (largest_piece_size / smallest_piece_size - 1)) == 0 &&
                  largest_piece_size % smallest_piece_size == 0,
              "doubling the smallest piece reaches the largest exactly");

/// The size of the pieces to read a target in, from the size its open
/// found: the smallest piece, doubled while the file holds 256 pieces of
/// the size so far, up to the largest. On a file of a few MiB a large
/// buffer costs more to fault in than its fewer reads save; on the
/// largest, the reads cost more than the scan loses to larger pieces, on
/// some processors much more (docs/performance.md, "The piece size"). It
/// only picks the piece: the file is read to its end, whatever its size.
size_t piece_size_for(uint64_t file_size);

/// The target once opened: its file descriptor or HANDLE, or -1, and its
/// size in bytes as the open found it.
struct target_file {
  intptr_t handle = -1;
  uint64_t size = 0;
};

/// Ignores SIGPIPE and SIGXFSZ, so that a write to a pipe nobody reads or
/// past `ulimit -f` fails with EPIPE or EFBIG instead of killing the run.
/// Called once, first thing.
void ignore_io_signals();

/// Opens `path` read-write, never with O_CREAT or O_TRUNC, and keeps the
/// size that the opened handle reports. Returns false, with nothing left
/// open, when the open fails or when the opened handle is not a regular
/// file (fstat, or GetFileType): the handle is asked, not the name, so
/// that nothing renamed over it after a look can slip through, and a FIFO
/// or a device can block neither the open nor the reads.
bool open_target(const target_path& path, target_file* target);

/// Reads the next bytes of `target`, at most `capacity`, into `piece`, and
/// sets `*size` to their count: 0 at the end of the file. Returns false when
/// the read fails; EINTR is retried.
bool read_piece(target_file target, unsigned char* piece, size_t capacity,
                size_t* size);

/// Writes the `size` bytes at `data` at `offset` of `target` (pwrite, or
/// WriteFile with an OVERLAPPED offset). A short write is carried on from
/// where it stopped; returns false when a write fails or writes nothing.
bool write_at(target_file target, uint64_t offset, const unsigned char* data,
              size_t size);

/// fdatasync (F_FULLFSYNC on macOS, FlushFileBuffers on Windows): returns
/// once what was written is on the disk, or false when the system says it
/// could not get there.
bool make_durable(target_file target);

/// close, or CloseHandle; returns false when it reports an error.
bool close_target(target_file target);

// Between the rule in target.cc and the system's side of the seam.

/// True when the system says that no entry of the current folder is named
/// `path` (ENOENT, or ERROR_FILE_NOT_FOUND and ERROR_PATH_NOT_FOUND); any
/// other answer, an error included, counts as there being one.
bool entry_is_absent(const target_path& path);

/// Lists the current folder (opendir and readdir, or FindFirstFileW and
/// FindNextFileW), offering each entry's name to offer_name(chosen, name).
void list_current_folder(target_path* chosen);

/// Keeps `name` in `*chosen` when it equals target_name ignoring ASCII case
/// and comes before the name kept so far, if any (an empty `*chosen`).
void offer_name(target_path* chosen, const name_char* name);

#endif  // FIX_NPCS_TARGET_H_
