#ifndef FIX_NPCS_SCAN_H_
#define FIX_NPCS_SCAN_H_

#include <stddef.h>
#include <stdint.h>

#include "patch.h"

/// Returns the offset in bytes, from `data`, of the first whole block of
/// `data` that equals old_bytes, or `size` when there is none. `data` starts at
/// a block boundary; a partial block at its end is never tested. Agrees with
/// check() on every block, and tests many blocks at once so that the common
/// case, no match, costs little beside reading the data.
size_t find_old_block(const unsigned char* data, size_t size);

/// Returns the offset in bytes of the first whole block of `data` that
/// check() accepts, testing each block in turn, or `size` when there is none:
/// the plain scan that find_old_block speeds up, and agrees with.
size_t first_old_block_by_check(const unsigned char* data, size_t size);

/// A scan over a target fed in consecutive pieces of any size, from offset
/// 0. A block split between two pieces is put together before it is tested.
struct block_scan {
  /// Offset of the next byte to be fed; once a block has matched, the scan
  /// is not fed again and keeps it no longer.
  uint64_t offset = 0;
  /// The first bytes of a block whose remainder has not been fed yet.
  unsigned char partial[size_of_sequence] = {};
  size_t partial_size = 0;
};

/// Feeds the next `size` bytes of the target to `scan`. Returns true and sets
/// `*found` to the block's offset when a block in them equals old_bytes; the
/// scan then stops there and must not be fed again. Returns false otherwise.
bool feed_block_scan(block_scan* scan, const unsigned char* piece, size_t size,
                     uint64_t* found);

#endif  // FIX_NPCS_SCAN_H_
