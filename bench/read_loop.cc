// The bare read: opens KARV.exe with the program's open_target and reads it
// to the end with read_piece, in the program's pieces into one fixed buffer,
// testing nothing. What it
// costs is the cost of the data alone, the floor of any whole run. Not part
// of the program.

#include <cstddef>

#include "target.h"

int main() {
  target_file target;
  if (!open_target(find_target(), &target)) return 1;
  static unsigned char piece[piece_size];
  std::size_t size = 0;
  bool read = false;
  while ((read = read_piece(target, piece, piece_size, &size)) && size > 0) {
  }
  return close_target(target) && read ? 0 : 1;
}
