// Feeds arbitrary bytes to the scan, cut into pieces of arbitrary sizes, and
// stops on the first input where it disagrees with check() applied to every
// block in turn.
//
// Input layout: byte 0 says how many cut lengths follow (0 to 15), each two
// bytes, little-endian; the rest is the target. Pieces take the lengths in
// turn, over and over; with no lengths, or only zero ones, the target is fed
// whole.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "patch.h"
#include "scan.h"
#include "scan_in_pieces.h"

namespace {

[[noreturn]] void disagree(const char* what, std::uint64_t expected,
                           std::uint64_t got) {
  // The abort is the report that counts: libFuzzer keeps the input that
  // caused it, whether or not this line could be written.
  static_cast<void>(std::fprintf(stderr, "%s: expected %llu, got %llu\n", what,
                                 static_cast<unsigned long long>(expected),
                                 static_cast<unsigned long long>(got)));
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input,
                                      std::size_t size) {
  if (size == 0) return 0;
  const std::size_t cuts = input[0] % 16;
  const std::size_t header_size = 1 + (2 * cuts);
  if (size < header_size) return 0;
  const std::uint8_t* lengths = input + 1;
  const unsigned char* target = input + header_size;
  const std::size_t target_size = size - header_size;

  std::size_t cut_lengths[15] = {};
  bool any_nonzero = false;
  for (std::size_t i = 0; i < cuts; ++i) {
    cut_lengths[i] = static_cast<std::size_t>(lengths[2 * i]) |
                     static_cast<std::size_t>(lengths[(2 * i) + 1]) << 8U;
    any_nonzero = any_nonzero || cut_lengths[i] != 0;
  }

  const std::size_t expected = first_old_block_by_check(target, target_size);

  const std::size_t whole = find_old_block(target, target_size);
  if (whole != expected) disagree("find_old_block", expected, whole);

  std::size_t cut = 0;
  const std::size_t fed = first_match_fed_in_pieces(target, target_size, [&] {
    return any_nonzero ? cut_lengths[cut++ % cuts] : target_size;
  });
  if (fed != expected) disagree("feed_block_scan", expected, fed);
  return 0;
}
