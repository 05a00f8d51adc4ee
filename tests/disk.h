#ifndef FIX_NPCS_TESTS_DISK_H_
#define FIX_NPCS_TESTS_DISK_H_

// Staging: the disk's own states and failures, as a player's system has
// them. Each helper returns 0 or an errno, unless it says otherwise.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

/// Opens `path` with `flags` (a file it creates gets mode 0600), hands the
/// descriptor to `call`, and closes it. Returns 0, or the errno of the open
/// or of `call`, which returns -1 on failure as a system call does.
int with_descriptor(const std::filesystem::path& path, int flags,
                    const std::function<int(int fd)>& call);

/// Sets or clears FS_IMMUTABLE_FL on `path`.
int set_immutable(const std::filesystem::path& path, bool immutable);

/// fsync on `path`, so that what the cache holds of it is on its disk too.
int sync_file(const std::filesystem::path& path);

/// Writes zeros to the new file `path` until its file system is full;
/// returns the errno that stopped it, ENOSPC when all went as it should.
int fill_file_system(const std::filesystem::path& path);

/// Cuts the 4 KiB page that holds `offset` out of `path`, leaving a hole
/// (fallocate with FALLOC_FL_PUNCH_HOLE).
int punch_page(const std::filesystem::path& path, std::int64_t offset);

/// Where the byte at `offset` of `path` lies on its file system's device
/// (FS_IOC_FIEMAP); -1 when the file system does not say.
std::int64_t device_offset(const std::filesystem::path& path,
                           std::uint64_t offset);

/// The first offset of `path` at or after `from` that holds data, not a
/// hole (lseek with SEEK_DATA); -1 when there is none, or on error.
off_t first_data_at(const std::filesystem::path& path, off_t from);

/// Mount points, unmounted in the reverse order when it goes.
struct mount_points {
  std::vector<std::filesystem::path> points;
  mount_points() = default;
  mount_points(const mount_points&) = delete;
  mount_points& operator=(const mount_points&) = delete;
  ~mount_points();
};

/// Unmounts `at`, waiting up to 10 s while it is busy: under Wine, what
/// works for a program (wineserver, which holds a descriptor of each file
/// the program opened, and the helpers Wine starts in its folder) may let
/// go of the file system only after the exit that the program's parent
/// waited for, the later the busier the machine. Returns 0, or the errno
/// of the last try.
int unmount_once_released(const std::filesystem::path& at);

/// Mounts a tmpfs of `size` ("16m") on `at`, with the MS_* `flags`, and adds
/// it to `mounted`. Returns "", or why it could not, for a skip.
std::string mount_tmpfs(const std::filesystem::path& at, unsigned long flags,
                        const std::string& size, mount_points* mounted);

/// Mounts the file system in `image` on `at` through a loop device and adds
/// it to `mounted`; returns mount's exit status.
int mount_loop(const std::filesystem::path& image,
               const std::filesystem::path& at, mount_points* mounted);

/// Makes `image`, a new file of `size` bytes, into a file system with
/// `mkfs` (the command and its options, to which the image is added), and
/// mounts it on `at` as mount_loop does. Returns "", or why it could not,
/// for a skip.
std::string mount_new_file_system(const std::filesystem::path& image,
                                  std::uintmax_t size,
                                  std::vector<std::string> mkfs,
                                  const std::filesystem::path& at,
                                  mount_points* mounted);

#endif  // FIX_NPCS_TESTS_DISK_H_
