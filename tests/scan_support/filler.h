#ifndef FIX_NPCS_TESTS_FILLER_H_
#define FIX_NPCS_TESTS_FILLER_H_

// The bytes around a planted record, for the tests and the scan's
// benchmark alike.

#include <cstddef>
#include <vector>

/// Filler in which no 8 aligned bytes equal either record: consecutive bytes
/// always differ by 31.
inline std::vector<unsigned char> filler(std::size_t size) {
  std::vector<unsigned char> data(size);
  for (std::size_t i = 0; i < size; ++i) {
    data[i] = static_cast<unsigned char>((i * 31) + 17);
  }
  return data;
}

#endif  // FIX_NPCS_TESTS_FILLER_H_
