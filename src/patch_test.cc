#include "patch.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

static_assert(size_of_sequence == 8, "a block is 8 bytes");

TEST(Check, TellsTheOldRecordFromEveryNearMiss) {
  struct near_miss {
    const char* what;
    const unsigned char* record;  // the block starts as this record
    int index;                    // byte changed, or -1 for none
    unsigned char value;          // its new value
    int expected;
  };
  const near_miss cases[] = {
      {"the old record itself", old_bytes, -1, 0, 1},
      {"differs at index 0 alone", old_bytes, 0, 0x01, 0},
      {"differs at index 7 alone: 0x84 with its high bit cleared", old_bytes, 7,
       0x04, 0},
      {"0x83 with its high bit cleared", old_bytes, 5, 0x03, 0},
      {"differs at index 2, as the new record does", old_bytes, 2, 0x02, 0},
      // What a patched target holds: a second run must not take it for the
      // record and write it again.
      {"the new record", new_bytes, -1, 0, 0},
  };
  for (const near_miss& c : cases) {
    SCOPED_TRACE(c.what);
    unsigned char block[size_of_sequence];
    std::memcpy(block, c.record, sizeof block);
    if (c.index >= 0) block[c.index] = c.value;
    EXPECT_EQ(check(block), c.expected);
  }
}

TEST(Check, MatchesBytesHeldInPlainChar) {
  // Bytes read from a file land in a char buffer, signed on most platforms:
  // 0x83 and 0x84 are negative there and must still match.
  const char block[size_of_sequence] = {0x00, 0x02,
                                        0x01, 0x01,
                                        0x01, static_cast<char>(0x83),
                                        0x01, static_cast<char>(0x84)};
  EXPECT_EQ(check(reinterpret_cast<const unsigned char*>(block)), 1);
}

TEST(PatchSequence, RecordsDifferAtIndexesTwoAndThreeOnly) {
  // Both are size_of_sequence bytes long by their type; the new record is
  // the old one with 0x01 made 0x02 at indexes 2 and 3, and nothing else.
  for (int i = 0; i < size_of_sequence; ++i) {
    SCOPED_TRACE("index " + std::to_string(i));
    if (i == 2 || i == 3) {
      EXPECT_EQ(old_bytes[i], 0x01);
      EXPECT_EQ(new_bytes[i], 0x02);
    } else {
      EXPECT_EQ(new_bytes[i], old_bytes[i]);
    }
  }
}

}  // namespace
