#ifndef FIX_NPCS_TESTS_FIXTURE_H_
#define FIX_NPCS_TESTS_FIXTURE_H_

// The fixture of the suites that run the built program.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "process.h"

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

  /// Runs the program in game() and checks what holds on every path:
  /// silence on the error stream, exit status 0, and no entry added to or
  /// removed from the folder. Returns what it wrote on standard output, with
  /// LF line ends, for the caller to compare with the line it expects.
  [[nodiscard]] std::string run(const run_options& options = {}) const;

 private:
  std::filesystem::path root_;
};

#endif  // FIX_NPCS_TESTS_FIXTURE_H_
