#ifndef FIX_NPCS_TESTS_TARGET_FILES_H_
#define FIX_NPCS_TESTS_TARGET_FILES_H_

// Targets made byte by byte, and what each must hold once patched.

#include <cstddef>
#include <optional>

#include "files.h"
#include "filler.h"
#include "patch.h"

/// `data` with the 8 bytes of `record` at `offset`.
bytes with_record(bytes data, std::size_t offset, const unsigned char* record);

/// A target made byte by byte, and where the program must patch it: at
/// `record_at`, which holds the old record, or nowhere.
struct planted_target {
  bytes content;
  std::optional<std::size_t> record_at;
};

/// `data` with the old record planted at `offset`, where it must be
/// patched.
planted_target with_old_record(bytes data, std::size_t offset);

/// `data`, where nothing is to be patched.
planted_target with_no_record(bytes data);

/// What a target must hold once patched: the new record at its record_at,
/// or its content as it was when it has none.
bytes after_patch(const planted_target& target);

#endif  // FIX_NPCS_TESTS_TARGET_FILES_H_
