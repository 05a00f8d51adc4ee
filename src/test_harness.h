#ifndef FIX_NPCS_TEST_HARNESS_H_
#define FIX_NPCS_TEST_HARNESS_H_

// The suite's harness: starts the built program as a player's shell would,
// in a folder of its own, with its standard streams on pipes, and gives each
// case a fresh folder that is removed with all it holds afterwards.

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

/// Filler in which no 8 aligned bytes equal either record: consecutive bytes
/// always differ by 31.
bytes filler(std::size_t size);

/// `data` with the 8 bytes of `record` at `offset`.
bytes with_record(bytes data, std::size_t offset, const unsigned char* record);

/// The uid and gid of nobody, whom cases run the program as when root's
/// CAP_DAC_OVERRIDE would hide what they test (wine.cmake names it too).
constexpr uid_t nobody = 65534;

/// The program under test and, for a program not built for this machine
/// (the Windows one), the command that runs it here.
constexpr const char* program_under_test = FIX_NPCS_TEST_PROGRAM;
constexpr const char* emulator = FIX_NPCS_TEST_EMULATOR;
constexpr bool emulated = emulator[0] != '\0';

/// The Windows helper that holds the target open as the running game does;
/// empty where the program is native.
constexpr const char* holder = FIX_NPCS_TEST_HOLDER;

/// True when the suite runs as root, which some cases need.
bool running_as_root();

/// The names of the entries of `folder`, in byte order.
std::vector<std::string> list_folder(const std::filesystem::path& folder);

/// `text` with every CR LF made LF: the Windows console ends its lines with
/// CR LF, and either ending is the same line.
std::string with_lf_line_ends(std::string text);

/// Writes `data` to `path`, replacing what was there.
void write_file(const std::filesystem::path& path, const bytes& data);

/// The whole content of `path`.
bytes read_file(const std::filesystem::path& path);

/// The whole content of `path`, as text.
std::string read_text(const std::filesystem::path& path);

/// A run under strace, which traces only the system calls that name one of
/// `paths` or act on a descriptor open on one of them or on the program's
/// standard output, writes them to `log` (-f -y -P), and fails or kills
/// the calls that `injections` name, each an argument of -e inject=.
struct syscall_trace {
  std::string log;
  std::vector<std::string> paths;
  std::vector<std::string> injections;
};

/// Runs `command` with its output thrown away; returns its exit status, 127
/// when it could not be started, or -1 when it did not exit.
int run_command(const std::vector<std::string>& command);

/// True when strace can trace a program here; otherwise false, with the
/// reason in `*why`.
bool can_trace(std::string* why);

/// The names under which the program, or Wine on its behalf, reaches the
/// file at the absolute `path`: the path itself and, under Wine, the same
/// path through the prefix's drive Z:.
std::vector<std::string> names_reaching(const std::filesystem::path& path);

/// How a program is started. By default as a player's shell starts it: every
/// signal at SIG_DFL and none blocked, no rlimits, and standard output and
/// error read to the end.
struct run_options {
  std::vector<std::string> arguments;
  std::vector<std::string> environment;  // NAME=value, added to the program's
  std::string input;                     // fed on standard input
  bool input_closed = false;             // no standard input at all
  bool drop_privileges = false;          // run as nobody, not as root
  rlim_t file_size_limit = RLIM_INFINITY;
  // Standard output is a pipe whose read end is closed before the start, as
  // a launcher that has stopped reading leaves it: a write gets EPIPE.
  bool output_reader_gone = false;
  // When set, the program is traced with ptrace from its start until it
  // enters the openat of a file named like the target; this runs while it
  // is held there, and the program then goes on untraced. Native only.
  std::function<void()> at_open_of_target;
  // When set, the program runs under strace as this says.
  std::optional<syscall_trace> trace;
  unsigned seconds = 30;  // the run is killed after this long
};

/// What a started program wrote, and how it ended.
struct run_result {
  std::string out;
  std::string err;
  int status = -1;  // the wait status
};

/// A started program and the test's ends of the pipes on its standard
/// streams (-1 where there is none).
struct process {
  pid_t pid = -1;
  int in = -1;
  int out = -1;
  int err = -1;
  // Set when the program was already reaped while it was traced.
  bool ended = false;
  int status = -1;
};

/// Starts `program` in `folder` as `options` say, under the emulator if
/// there is one, with alarm() set, so that a program that hangs is killed
/// by SIGALRM and fails the test instead of stalling it.
process start_in(const std::filesystem::path& folder,
                 const std::string& program, const run_options& options);

/// Closes the started program's input, reads what it writes until it ends,
/// and waits for it.
run_result finish(process* started);

/// Reads up to and including the first line end, or to the end of the
/// stream; a stream that ends before a whole line gives what came.
std::string read_line(int fd);

// Staging: the disk's own states and failures, as a player's system has
// them. Each helper returns 0 or an errno, unless it says otherwise.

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

/// A fresh folder for one case, removed with all it holds afterwards. The
/// program runs in game(); files that must not be seen there go in aside().
class PatcherTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  [[nodiscard]] std::filesystem::path game() const { return root_ / "game"; }
  [[nodiscard]] std::filesystem::path aside() const { return root_ / "aside"; }
  [[nodiscard]] std::filesystem::path target() const {
    return game() / "KARV.exe";
  }

  /// Runs the program in game() and checks what holds on every path: one of
  /// the program's lines and nothing else, silence on the error stream, exit
  /// status 0, and no entry added to or removed from the folder. Returns
  /// what it wrote on standard output, with LF line ends.
  [[nodiscard]] std::string run(const run_options& options = {}) const;

 private:
  std::filesystem::path root_;
};

#endif  // FIX_NPCS_TEST_HARNESS_H_
