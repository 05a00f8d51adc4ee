// The bare read: opens KARV.exe with the program's open_target and reads it
// to the end with read_piece, in pieces of READ_LOOP_PIECE_KIB KiB into one
// fixed buffer, testing nothing: the cost of the data alone. The benchmark
// builds it at several piece sizes, and the fastest on a target is the
// floor of any whole run there. Not part of the program.

#include <stddef.h>

#include "target.h"

constexpr size_t read_loop_piece_size = size_t{READ_LOOP_PIECE_KIB} * 1024;

int main() {
  target_file target;
  if (!open_target(find_target(), &target)) return 1;
  static unsigned char piece[read_loop_piece_size];
  size_t size = 0;
  bool read = false;
  while ((read = read_piece(target, piece, read_loop_piece_size, &size)) &&
         size > 0) {
  }
  return close_target(target) && read ? 0 : 1;
}
