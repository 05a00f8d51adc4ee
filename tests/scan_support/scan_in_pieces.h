#ifndef FIX_NPCS_SCAN_BY_CHECK_H_
#define FIX_NPCS_SCAN_BY_CHECK_H_

// For the scan's test and its fuzzer: the scan that the program's own must
// agree with, check() on each whole block in turn, as plain as it can be;
// and the program's scan fed in pieces, as the program feeds it.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "patch.h"
#include "scan.h"

/// The offset of the first whole block of `data` that check() accepts, or
/// `size` when there is none.
inline std::size_t first_match_by_check(const unsigned char* data,
                                        std::size_t size) {
  for (std::size_t at = 0; at + size_of_sequence <= size;
       at += size_of_sequence) {
    if (check(data + at) == 1) return at;
  }
  return size;
}

/// Feeds data[0, size) to a fresh block_scan in pieces of the sizes that
/// `next_piece()` gives in turn, each cut to what is left (a 0 feeds
/// nothing), until the scan finds a block or all is fed. Returns the
/// offset of the block it found, or `size` when there is none.
template <class NextPiece>
std::size_t first_match_fed_in_pieces(const unsigned char* data,
                                      std::size_t size, NextPiece next_piece) {
  block_scan scan;
  std::uint64_t found = 0;
  for (std::size_t fed = 0; fed < size;) {
    const std::size_t piece = std::min<std::size_t>(next_piece(), size - fed);
    if (feed_block_scan(&scan, data + fed, piece, &found)) {
      return static_cast<std::size_t>(found);
    }
    fed += piece;
  }
  return size;
}

#endif  // FIX_NPCS_SCAN_BY_CHECK_H_
