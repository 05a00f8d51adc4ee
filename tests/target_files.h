#ifndef FIX_NPCS_TESTS_TARGET_FILES_H_
#define FIX_NPCS_TESTS_TARGET_FILES_H_

// Targets made byte by byte, the files that hold them, and the program's
// lines, as the suites compare them.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "filler.h"
#include "patch.h"

using bytes = std::vector<unsigned char>;

/// The program's five lines, as it writes them.
inline const std::string cannot_open =
    "Cannot open KARV.EXE. Please run this program from the root Karvossa folder.\n";
inline const std::string applied =
    "Pacth applied successfully! You should go to Orvelle and enjoy watching Qelari wandering the streets!\n";
inline const std::string not_found =
    "Unable to patch KARV.EXE. Fix may already have been applied.\n";
inline const std::string read_failed =
    "Unable to read KARV.EXE. Nothing was changed.\n";
inline const std::string write_failed =
    "Unable to write KARV.EXE. The patch may not have been applied; please run this program again.\n";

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

/// The names of the entries of `folder`, in byte order.
std::vector<std::string> list_folder(const std::filesystem::path& folder);

/// Writes `data` to `path`, replacing what was there.
void write_file(const std::filesystem::path& path, const bytes& data);

/// The whole content of `path`.
bytes read_file(const std::filesystem::path& path);

/// The whole content of `path`, as text.
std::string read_text(const std::filesystem::path& path);

#endif  // FIX_NPCS_TESTS_TARGET_FILES_H_
