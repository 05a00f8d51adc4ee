#include "fixture.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "config.h"
#include "files.h"

namespace fs = std::filesystem;

void PatcherTest::SetUp() {
  char pattern[] = "/tmp/fix_npcs_test.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr) << std::strerror(errno);
  root_ = pattern;
  // Readable by all, so that a case may run the program as nobody.
  fs::permissions(root_, open_to_all);
  fs::create_directory(game());
  fs::create_directory(aside());
}

void PatcherTest::TearDown() {
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::string PatcherTest::run(const run_options& options) const {
  std::string program(program_under_test);
  run_options started_as = options;
  if (options.drop_privileges) {
    // The build folder may sit where nobody cannot reach it.
    program = (root_ / fs::path(program_under_test).filename()).string();
    fs::copy_file(program_under_test, program,
                  fs::copy_options::overwrite_existing);
    fs::permissions(program, open_to_all);
    // A program built with gcov writes its counts beside the build's
    // objects as it exits; nobody may not write there, and gcov would say
    // so on the error stream. They go to this case's folder instead.
    const fs::path counts = root_ / "gcov";
    fs::create_directory(counts);
    fs::permissions(counts, fs::perms(0777));
    started_as.environment.push_back("GCOV_PREFIX=" + counts.string());
  }
  const std::vector<std::string> before = list_folder(game());
  process started = start_in(game(), program, started_as);
  if (started.pid >= 0 && !options.input.empty()) {
    // Smaller than PIPE_BUF, so this write never blocks.
    EXPECT_EQ(write(started.in, options.input.data(), options.input.size()),
              static_cast<ssize_t>(options.input.size()));
  }
  const run_result result = finish(&started);
  EXPECT_TRUE(exited_with(result.status));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(list_folder(game()), before);
  return emulated ? with_lf_line_ends(result.out) : result.out;
}
