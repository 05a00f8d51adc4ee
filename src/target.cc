// The rule that picks the target's name among the entries of the current
// folder. It asks the system only through entry_is_absent and
// list_current_folder, so that it is written once for every system.

#include "target.h"

#include "ascii.h"

namespace {

constexpr size_t name_length = sizeof target_name - 1;

bool spells_target_name(const name_char* name) {
  // A shorter name fails at its NUL, which equals no character of the
  // target's, so nothing past it is read.
  for (size_t i = 0; i < name_length; ++i) {
    if (ascii_lower(name[i]) !=
        ascii_lower(static_cast<name_char>(target_name[i]))) {
      return false;
    }
  }
  return name[name_length] == 0;
}

// Both are spellings of target_name: ASCII alone and of one length, so
// comparing their characters' values is byte order, and UTF-16 code unit
// order on Windows. A folder holds no name twice, so they differ.
bool comes_before(const name_char* name, const name_char* other) {
  size_t i = 0;
  while (i + 1 < name_length && name[i] == other[i]) ++i;
  return name[i] < other[i];
}

}  // namespace

void offer_name(target_path* chosen, const name_char* name) {
  if (!spells_target_name(name)) return;
  if (chosen->name[0] != 0 && !comes_before(name, chosen->name)) return;
  for (size_t i = 0; i < sizeof target_name; ++i) {
    chosen->name[i] = name[i];
  }
}

target_path find_target() {
  target_path exact = {};
  for (size_t i = 0; i < sizeof target_name; ++i) {
    exact.name[i] = static_cast<name_char>(target_name[i]);
  }
  if (!entry_is_absent(exact)) return exact;
  target_path chosen = {};
  list_current_folder(&chosen);
  return chosen.name[0] != 0 ? chosen : exact;
}
