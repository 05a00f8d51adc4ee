#ifndef FIX_NPCS_SCAN_BY_CHECK_H_
#define FIX_NPCS_SCAN_BY_CHECK_H_

// The scan that the program's own must agree with, for its test and its
// fuzzer: check() on each whole block in turn, as plain as it can be.

#include <cstddef>

#include "patch.h"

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

#endif  // FIX_NPCS_SCAN_BY_CHECK_H_
