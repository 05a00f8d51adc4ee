#ifndef FIX_NPCS_TESTS_SCAN_IN_PIECES_H_
#define FIX_NPCS_TESTS_SCAN_IN_PIECES_H_

// For the scan's test and its fuzzer: the program's scan fed in pieces, as
// the program feeds it.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "scan.h"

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

#endif  // FIX_NPCS_TESTS_SCAN_IN_PIECES_H_
