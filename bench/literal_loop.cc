// The patch run with one fread per 8-byte block of a stdio stream opened
// "rb+", then fseek back and fwrite on the match, as the simplest reading
// of the algorithm has it: the baseline the benchmark compares the program
// with. Not part of the program.

#include <cstdio>

#include "patch.h"

int main() {
  std::FILE* target = std::fopen("KARV.exe", "rb+");
  if (target == nullptr) {
    std::puts("Cannot open KARV.EXE.");
    return 0;
  }
  unsigned char block[size_of_sequence];
  int found = 0;
  while (!std::feof(target) && !std::ferror(target)) {
    if (found) break;
    if (std::fread(block, size_of_sequence, 1, target) != 1) break;
    found = check(block);
    if (found) {
      std::fseek(target, -size_of_sequence, SEEK_CUR);
      std::fwrite(new_bytes, size_of_sequence, 1, target);
    }
  }
  std::puts(found ? "applied" : "not found");
  std::fclose(target);
  return 0;
}
