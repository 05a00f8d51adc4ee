#ifndef FIX_NPCS_TESTS_FILES_H_
#define FIX_NPCS_TESTS_FILES_H_

// Reading and writing whole files and folders, and telling the target's
// name in any case, for the suites and their support.

#include <filesystem>
#include <string>
#include <vector>

using bytes = std::vector<unsigned char>;

/// rwxr-xr-x: a folder or program that every user may read and run, and
/// only its owner change.
constexpr std::filesystem::perms open_to_all =
    std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
    std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
    std::filesystem::perms::others_exec;

/// r--r--r--: a file marked read-only, as chmod a-w or attrib +r marks it.
constexpr std::filesystem::perms read_only_to_all =
    std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
    std::filesystem::perms::others_read;

/// The names of the entries of `folder`, in byte order.
std::vector<std::string> list_folder(const std::filesystem::path& folder);

/// Writes `data` to `path`, replacing what was there.
void write_file(const std::filesystem::path& path, const bytes& data);

/// The whole content of `path`.
bytes read_file(const std::filesystem::path& path);

/// The whole content of `path`, as text.
std::string read_text(const std::filesystem::path& path);

/// True when `text` holds the target's name, KARV.exe, in any case.
bool names_target(const std::string& text);

#endif  // FIX_NPCS_TESTS_FILES_H_
