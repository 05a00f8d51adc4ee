// The rule that picks the size of the pieces a target is read in. It asks
// the system nothing, so that it is written once for every system.

#include "target.h"

size_t piece_size_for(uint64_t file_size) {
  // 256, so that a file of a few MiB keeps the smallest piece, and one of
  // 128 MiB, the top of a game's sizes, takes the largest.
  constexpr uint64_t pieces_held = 256;
  size_t piece = smallest_piece_size;
  while (piece < largest_piece_size && file_size / pieces_held >= piece) {
    piece *= 2;
  }
  return piece;
}
