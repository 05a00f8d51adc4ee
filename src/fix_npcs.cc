// fix_npcs: finds the one record in the game's executable that keeps the
// Qelari off the streets of Orvelle, overwrites it in place with the fixed
// record, and says in one line what happened. It takes no arguments and no
// input, writes nothing to the error stream, and exits with status 0.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "patch.h"
#include "scan.h"
#include "target.h"

namespace {

constexpr char cannot_open_line[] =
    "Cannot open KARV.EXE. Please run this program from the root Karvossa folder.";
constexpr char applied_line[] =
    "Pacth applied successfully! You should go to Orvelle and enjoy watching Qelari wandering the streets!";
constexpr char not_found_line[] =
    "Unable to patch KARV.EXE. Fix may already have been applied.";
constexpr char read_failed_line[] =
    "Unable to read KARV.EXE. Nothing was changed.";
constexpr char write_failed_line[] =
    "Unable to write KARV.EXE. The patch may not have been applied; please run this program again.";

// Writes new_bytes over the block at `offset`, makes it durable and closes
// the target: true only when all three succeed. When the write or the sync
// fails, old_bytes go back over the block, so that the file is as it was
// wherever the system still takes a write (a write cut short by EFBIG, a
// sync refused with EIO or ENOSPC), and a second run tries again instead of
// finding the record already replaced.
bool write_record(target_file target, uint64_t offset) {
  constexpr auto size = static_cast<size_t>(size_of_sequence);
  const bool written =
      write_at(target, offset, new_bytes, size) && make_durable(target);
  if (!written) static_cast<void>(write_at(target, offset, old_bytes, size));
  const bool closed = close_target(target);
  return written && closed;
}

// The whole run; returns the line that reports its outcome.
const char* run() {
  target_file target;
  if (!open_target(find_target(), &target)) return cannot_open_line;

  // Static, so that the pages of the buffer that a smaller piece never
  // touches are never faulted in.
  static unsigned char piece[largest_piece_size];
  const size_t capacity = piece_size_for(target.size);
  block_scan scan;
  uint64_t found = 0;
  // To the end of the file, whatever its size at the open said: a file
  // that grew since is read whole all the same.
  for (;;) {
    size_t size = 0;
    if (!read_piece(target, piece, capacity, &size)) {
      // Nothing was written, so a failed close cannot have changed the file.
      static_cast<void>(close_target(target));
      return read_failed_line;
    }
    if (size == 0) {
      static_cast<void>(close_target(target));
      // An end before the size the open found: the file shrank while it
      // was read, or the system said it ended where it did not. Either
      // way not all of it was read, and the record may lie in what was
      // not.
      return scan.offset < target.size ? read_failed_line : not_found_line;
    }
    if (feed_block_scan(&scan, piece, size, &found)) break;
  }
  return write_record(target, found) ? applied_line : write_failed_line;
}

}  // namespace

int main() {
  ignore_io_signals();
  // Standard output is the only channel: when puts fails (EPIPE, EIO) there
  // is no one left to tell, and the status stays 0 all the same.
  puts(run());
  return 0;
}
