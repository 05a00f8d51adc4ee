#include "scan.h"

#include <string.h>

namespace {

constexpr size_t block_size = size_of_sequence;

// Blocks filtered together before the first branch: 256 bytes, a whole
// number of vector registers on every current machine.
constexpr size_t blocks_per_group = 32;
constexpr size_t group_size = blocks_per_group * block_size;

// A block is filtered as two 32-bit halves, since 32-bit lanes compare in
// one instruction on every vector unit (64-bit lanes need SSE4.1).
constexpr size_t half_size = block_size / 2;

uint32_t load_half(const unsigned char* at) {
  uint32_t value = 0;
  memcpy(&value, at, half_size);
  return value;
}

// The group is read 16 bytes, two blocks, at a time, as four lanes: the
// halves of an even block in lanes 0 and 1, those of an odd block in lanes
// 2 and 3. True when some even block has a first half equal to old_bytes'
// and some even block, not necessarily the same one, a second half equal
// to old_bytes', or likewise among the odd blocks. Every group that holds
// the record passes; a group that passes without it is rare, and check()
// tells it apart. The comparisons are independent and branch-free, so
// compilers turn the loop into vector code. `wanted` holds old_bytes'
// halves twice over, one for each lane.
bool group_may_hold_old_block(const unsigned char* group,
                              const uint32_t (&wanted)[4]) {
  uint32_t seen[4] = {0, 0, 0, 0};
  for (size_t at = 0; at < group_size; at += 4 * half_size) {
    for (size_t lane = 0; lane < 4; ++lane) {
      const auto equal = static_cast<uint32_t>(
          load_half(group + at + (lane * half_size)) == wanted[lane]);
      seen[lane] |= 0U - equal;  // all ones when equal
    }
  }
  return ((seen[0] & seen[1]) | (seen[2] & seen[3])) != 0;
}

}  // namespace

size_t first_old_block_by_check(const unsigned char* data, size_t size) {
  for (size_t at = 0; at + block_size <= size; at += block_size) {
    if (check(data + at) == 1) return at;
  }
  return size;
}

size_t find_old_block(const unsigned char* data, size_t size) {
  const uint32_t first_half = load_half(old_bytes);
  const uint32_t second_half = load_half(old_bytes + half_size);
  const uint32_t wanted[4] = {first_half, second_half, first_half, second_half};
  size_t at = 0;
  for (; at + group_size <= size; at += group_size) {
    if (!group_may_hold_old_block(data + at, wanted)) continue;
    const size_t found = first_old_block_by_check(data + at, group_size);
    if (found < group_size) return at + found;
  }
  // The blocks that do not fill a group; `size` itself when none matches.
  return at + first_old_block_by_check(data + at, size - at);
}

bool feed_block_scan(block_scan* scan, const unsigned char* piece, size_t size,
                     uint64_t* found) {
  if (size == 0) return false;
  if (scan->partial_size > 0) {
    const size_t missing = block_size - scan->partial_size;
    const size_t taken = size < missing ? size : missing;
    memcpy(scan->partial + scan->partial_size, piece, taken);
    scan->partial_size += taken;
    scan->offset += taken;
    piece += taken;
    size -= taken;
    if (scan->partial_size < block_size) return false;
    scan->partial_size = 0;
    if (check(scan->partial) == 1) {
      *found = scan->offset - block_size;
      return true;
    }
  }
  const size_t index = find_old_block(piece, size);
  if (index < size) {
    *found = scan->offset + index;
    return true;
  }
  const size_t whole = size - (size % block_size);
  scan->partial_size = size - whole;
  memcpy(scan->partial, piece + whole, scan->partial_size);
  scan->offset += size;
  return false;
}
