// Finding the target by name: the part of the seam that std::filesystem
// serves alike on every system.

#include "target.h"

#include <system_error>

#include "ascii.h"

namespace fs = std::filesystem;

namespace {

// Compares the native name, char on POSIX and wchar_t on Windows, so that
// no conversion between encodings can fail on a name that is not the
// target's.
template <class Char>
bool equals_ignoring_ascii_case(const std::basic_string<Char>& name,
                                const char* wanted) {
  std::size_t i = 0;
  for (; i < name.size(); ++i) {
    if (wanted[i] == '\0' ||
        ascii_lower(name[i]) != ascii_lower(static_cast<Char>(wanted[i]))) {
      return false;
    }
  }
  return wanted[i] == '\0';
}

}  // namespace

fs::path find_target() {
  fs::path exact(target_name);
  std::error_code error;
  if (fs::symlink_status(exact, error).type() != fs::file_type::not_found) {
    return exact;
  }
  fs::path chosen;
  fs::directory_iterator entry(".", error);
  for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
    const fs::path name = entry->path().filename();
    if (!equals_ignoring_ascii_case(name.native(), target_name)) continue;
    if (chosen.empty() || name.native() < chosen.native()) chosen = name;
  }
  return chosen.empty() ? exact : chosen;
}
