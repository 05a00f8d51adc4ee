#ifndef FIX_NPCS_TARGET_H_
#define FIX_NPCS_TARGET_H_

// The one place where the program reaches the disk and the process's
// surroundings. The program and the tests see only these functions; each
// system's own calls stay behind them, in target_posix.cc and
// target_windows.cc.

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "patch.h"

/// The game's executable, as the program names it.
constexpr char target_name[] = "KARV.exe";

/// The entry of the current folder to patch: target_name when an entry of
/// that exact name exists, else the first in byte order of the names that
/// equal it ignoring ASCII case (old installs copied onto a disk that tells
/// case apart often say "KARV.EXE"), else target_name itself.
std::filesystem::path find_target();

/// The target is read in pieces of this size into one fixed buffer: large
/// enough that the cost of each read call vanishes, small enough that the
/// piece is still in the processor's cache when it is scanned (measured best
/// among 128 KiB to 2 MiB). A whole number of blocks, so that every piece but
/// the last starts on a block boundary.
constexpr std::size_t piece_size = std::size_t{512} * 1024;
static_assert(piece_size % size_of_sequence == 0, "pieces hold whole blocks");

/// The target once opened: the operating system's handle on it, or -1.
struct target_file {
  std::intptr_t handle = -1;
};

/// Makes the two signals that an ordinary start leaves fatal, a reader of
/// standard output that has gone and a file-size limit, into errors of the
/// call that meets them, so that every run ends with its line and status 0.
/// Called once, first thing.
void ignore_io_signals();

/// Opens `name` for update, never creating or truncating it. Returns false,
/// with nothing left open, when it does not open for reading and writing or
/// when the file actually opened is not a regular file: the handle is asked,
/// not the name, so nothing swapped in under the name between a look and
/// the open can slip through, and a FIFO or a device can neither block the
/// open nor the run.
bool open_target(const std::filesystem::path& name, target_file* target);

/// Reads the next bytes of `target`, at most `capacity`, into `piece`, and
/// sets `*size` to their count: 0 at the end of the file. Returns false on a
/// read error.
bool read_piece(target_file target, unsigned char* piece, std::size_t capacity,
                std::size_t* size);

/// Writes the `size` bytes at `data` at `offset` of `target`. A short write
/// is carried on from where it stopped; returns false when a write fails or
/// makes no progress.
bool write_at(target_file target, std::uint64_t offset,
              const unsigned char* data, std::size_t size);

/// Asks for what was written to reach the disk, and returns once it has:
/// false when the system says it could not.
bool make_durable(target_file target);

/// Closes `target`; returns false when the close reports an error.
bool close_target(target_file target);

#endif  // FIX_NPCS_TARGET_H_
