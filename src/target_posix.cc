// The seam on POSIX systems (Linux, macOS): a file descriptor, and the
// calls that stdio cannot make, fstat on the opened descriptor and
// fdatasync among them; and the folder's own listing.

#include "target.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

static_assert(sizeof(off_t) >= 8, "offsets past 4 GiB must be reachable");

namespace {

int descriptor(target_file target) { return static_cast<int>(target.handle); }

}  // namespace

void ignore_io_signals() {
  // Ignored, they make the call fail instead: write to standard output
  // with EPIPE, pwrite of the record with EFBIG. signal() returns SIG_ERR
  // only for a signal that does not exist.
  static_cast<void>(signal(SIGPIPE, SIG_IGN));
  static_cast<void>(signal(SIGXFSZ, SIG_IGN));
}

bool entry_is_absent(const target_path& path) {
  // lstat, so that a link counts as an entry wherever it leads.
  struct stat status = {};
  return lstat(path.name, &status) != 0 && errno == ENOENT;
}

void list_current_folder(target_path* chosen) {
  DIR* folder = nullptr;
  do {
    folder = opendir(".");
  } while (folder == nullptr && errno == EINTR);
  if (folder == nullptr) return;
  // readdir returns null at the end and when it fails, which it says in
  // errno. Either way the names offered so far are all there is to choose
  // from, so the two end the listing alike.
  for (;;) {
    // One thread reads this one stream, for which readdir is safe; glibc
    // has deprecated readdir_r, which cppcheck would have instead.
    // cppcheck-suppress readdirCalled
    const dirent* entry = readdir(folder);
    if (entry == nullptr) break;
    offer_name(chosen, entry->d_name);
  }
  // Only read, so a failed close changes nothing.
  static_cast<void>(closedir(folder));
}

bool open_target(const target_path& path, target_file* target) {
  // O_NONBLOCK, so that opening a FIFO returns before fstat can refuse it;
  // O_NOCTTY, so that no terminal becomes the program's own.
  int fd = -1;
  do {
    fd = open(path.name, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;

  struct stat status = {};
  const int flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0 ||
      fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    // Nothing was read or written, so a failed close changes nothing.
    static_cast<void>(close(fd));
    return false;
  }
  target->handle = fd;
  // A regular file's size is never negative.
  target->size = static_cast<uint64_t>(status.st_size);
  return true;
}

bool read_piece(target_file target, unsigned char* piece, size_t capacity,
                size_t* size) {
  ssize_t got = -1;
  do {
    got = read(descriptor(target), piece, capacity);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return false;
  *size = static_cast<size_t>(got);
  return true;
}

bool write_at(target_file target, uint64_t offset, const unsigned char* data,
              size_t size) {
  while (size > 0) {
    const ssize_t put =
        pwrite(descriptor(target), data, size, static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    const auto written = static_cast<size_t>(put);
    data += written;
    size -= written;
    offset += written;
  }
  return true;
}

bool make_durable(target_file target) {
#ifdef __APPLE__
  // fsync on macOS leaves the data in the drive's own cache; F_FULLFSYNC
  // asks the drive to write it. File systems that cannot (some network
  // shares) refuse it with ENOTSUP, EINVAL or ENOTTY, and for them fsync is
  // the most there is.
  if (fcntl(descriptor(target), F_FULLFSYNC) == 0) return true;
  if (errno != ENOTSUP && errno != EINVAL && errno != ENOTTY) return false;
  return fsync(descriptor(target)) == 0;
#else
  return fdatasync(descriptor(target)) == 0;
#endif
}

bool close_target(target_file target) { return close(descriptor(target)) == 0; }
