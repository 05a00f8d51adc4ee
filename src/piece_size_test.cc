#include <stdint.h>

#include <string>

#include <gtest/gtest.h>

#include "target.h"

namespace {

constexpr uint64_t kib = 1024;
constexpr uint64_t mib = kib * 1024;
constexpr uint64_t gib = mib * 1024;

TEST(PieceSizeFor, DoublesWhileTheFileHolds256PiecesUpTo1MiB) {
  struct sized {
    uint64_t file_size;
    size_t piece;
  };
  const sized cases[] = {
      {0, 64 * kib},  // empty, or grown since its open
      {1, 64 * kib},
      {2 * mib, 64 * kib},
      {8 * mib, 64 * kib},
      {(16 * mib) - 1, 64 * kib},
      {16 * mib, 128 * kib},
      {(32 * mib) - 1, 128 * kib},
      {32 * mib, 256 * kib},
      {64 * mib, 512 * kib},
      {(128 * mib) - 1, 512 * kib},
      {128 * mib, 1024 * kib},
      {gib, 1024 * kib},
      // Past 32 bits, where a size cut to 32 bits would pick a small piece.
      {4 * gib, 1024 * kib},
      {(4 * gib) + (16 * mib), 1024 * kib},
      {UINT64_MAX, 1024 * kib},
  };
  for (const sized& c : cases) {
    EXPECT_EQ(piece_size_for(c.file_size), c.piece)
        << "a file of " << c.file_size << " bytes";
  }
}

TEST(PieceSizeFor, EveryPieceIsWholeBlocksAndFitsTheBuffer) {
  // Each size on either side of every power of two: a piece of no whole
  // block would read as the end of the file, or split blocks between
  // pieces read whole, and one past the buffer would overflow it.
  size_t before = 0;
  for (int bit = 1; bit < 64; ++bit) {
    const uint64_t power = uint64_t{1} << bit;
    for (const uint64_t file_size : {power - 1, power, power + 1}) {
      const size_t piece = piece_size_for(file_size);
      SCOPED_TRACE("a file of " + std::to_string(file_size) + " bytes");
      EXPECT_GE(piece, static_cast<size_t>(size_of_sequence));
      EXPECT_EQ(piece % size_of_sequence, 0U);
      EXPECT_LE(piece, largest_piece_size);
      EXPECT_GE(piece, before) << "a larger file, a smaller piece";
      before = piece;
    }
  }
}

}  // namespace
