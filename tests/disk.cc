/*
 * Linux test helpers that set up disk states and failures. Each file helper opens the path through
 * with_descriptor, makes one system call or ioctl on the descriptor, and turns the result into 0
 * or an errno. The mount helpers add each mount that succeeds to a mount_points, whose destructor
 * unmounts them newest first.
 */
#include "disk.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "files.h"
#include "process.h"

namespace fs = std::filesystem;

int with_descriptor(const fs::path& path, int flags,
                    const std::function<int(int fd)>& call) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  // errno is read right after the call, before close can overwrite it.
  const int error = call(fd) == 0 ? 0 : errno;
  close(fd);
  return error;
}

int set_immutable(const fs::path& path, bool immutable) {
  return with_descriptor(path, O_RDONLY, [&](int fd) {
    int flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return -1;
    // The flags are read first so that only the immutable bit changes and every other flag stays
    // as it was.
    flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    return ioctl(fd, FS_IOC_SETFLAGS, &flags);
  });
}

int sync_file(const fs::path& path) {
  return with_descriptor(path, O_RDONLY, [](int fd) { return fsync(fd); });
}

int fill_file_system(const fs::path& path) {
  return with_descriptor(path, O_WRONLY | O_CREAT | O_TRUNC, [](int fd) {
    static const char zeros[65536] = {};
    // Writes go on until one returns 0 or -1.
    while (write(fd, zeros, sizeof zeros) > 0) {
    }
    // Returning -1 makes with_descriptor report errno from the last write, which is ENOSPC when
    // the file system filled up.
    return -1;
  });
}

int punch_page(const fs::path& path, std::int64_t offset) {
  return with_descriptor(path, O_RDWR, [&](int fd) {
    // The mask rounds down to the page start: an offset of 5000 punches bytes 4096 to 8191, and
    // KEEP_SIZE leaves the file's length unchanged.
    return fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                     offset & ~std::int64_t{4095}, 4096);
  });
}

std::int64_t device_offset(const fs::path& path, std::uint64_t offset) {
  // The buffer holds the fiemap header plus room for exactly one extent, aligned so that the cast
  // below is valid.
  alignas(fiemap) unsigned char
      request[sizeof(fiemap) + sizeof(fiemap_extent)] = {};
  auto* map = reinterpret_cast<fiemap*>(request);
  map->fm_start = offset;
  map->fm_length = 1;
  // SYNC flushes the file first, so data not yet on disk still gets a physical place.
  map->fm_flags = FIEMAP_FLAG_SYNC;
  map->fm_extent_count = 1;
  const int error = with_descriptor(
      path, O_RDONLY, [&](int fd) { return ioctl(fd, FS_IOC_FIEMAP, map); });
  if (error != 0 || map->fm_mapped_extents != 1) return -1;
  const fiemap_extent& extent = map->fm_extents[0];
  // The extent may start before the asked offset: logical 0, physical 1048576 and offset 100 give
  // 1048676.
  return static_cast<std::int64_t>(extent.fe_physical + offset -
                                   extent.fe_logical);
}

off_t first_data_at(const fs::path& path, off_t from) {
  off_t at = -1;
  with_descriptor(path, O_RDONLY, [&](int fd) {
    at = lseek(fd, from, SEEK_DATA);
    return at < 0 ? -1 : 0;
  });
  return at;
}

mount_points::~mount_points() {
  for (auto point = points.rbegin(); point != points.rend(); ++point) {
    // A busy point is detached lazily, so that it does not stay mounted after the case.
    if (umount2(point->c_str(), 0) != 0) umount2(point->c_str(), MNT_DETACH);
  }
}

int unmount_once_released(const fs::path& at) {
  for (int tries = 1;; ++tries) {
    if (umount2(at.c_str(), 0) == 0) return 0;
    // With 100 tries and a 100 ms sleep between them, the wait stays near 10 s; any error other
    // than EBUSY returns at once.
    if (errno != EBUSY || tries == 100) return errno;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

std::string mount_tmpfs(const fs::path& at, unsigned long flags,
                        const std::string& size, mount_points* mounted) {
  const std::string options = "size=" + size;
  if (mount("tmpfs", at.c_str(), "tmpfs", flags, options.c_str()) != 0) {
    return std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
  }
  mounted->points.push_back(at);
  return "";
}

int mount_loop(const fs::path& image, const fs::path& at,
               mount_points* mounted) {
  const int status =
      run_command({"mount", "-o", "loop", image.string(), at.string()});
  // Only successful mounts are recorded, so the destructor never unmounts a point that was not
  // mounted.
  if (status == 0) mounted->points.push_back(at);
  return status;
}

std::string mount_new_file_system(const fs::path& image, std::uintmax_t size,
                                  std::vector<std::string> mkfs,
                                  const fs::path& at, mount_points* mounted) {
  write_file(image, {});
  fs::resize_file(image, size);
  mkfs.push_back(image.string());
  if (run_command(mkfs) != 0) return mkfs[0] + " is missing or failed";
  if (mount_loop(image, at, mounted) != 0) {
    return "cannot mount a file system on a loop device here";
  }
  return "";
}
