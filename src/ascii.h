#ifndef FIX_NPCS_ASCII_H_
#define FIX_NPCS_ASCII_H_

// Lower case in ASCII alone, whatever the locale: the target's name is
// matched as old installs spell it, and names are compared as the file
// system holds them.

/// `c` with A to Z made a to z, and nothing else changed.
template <class Char>
constexpr Char ascii_lower(Char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<Char>(c - 'A' + 'a') : c;
}

#endif  // FIX_NPCS_ASCII_H_
