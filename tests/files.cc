/*
 * Helpers for the test suites: they write and read whole files as raw bytes, list a folder's entry
 * names in sorted order, and check text for the target's name in any case. Failures in write_file
 * and read_file are reported through gtest assertions.
 */
#include "files.h"

#include <algorithm>
#include <cstddef>
#include <fstream>

#include <gtest/gtest.h>

#include "ascii.h"
#include "target.h"

namespace fs = std::filesystem;

std::vector<std::string> list_folder(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator gives no fixed order, so sorting makes two listings comparable with ==.
  std::sort(names.begin(), names.end());
  return names;
}

void write_file(const fs::path& path, const bytes& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()),
            static_cast<std::streamsize>(data.size()));
  out.close();
  // Checked after close so that a failed final flush is caught too; ASSERT_FALSE returns only from
  // this function.
  ASSERT_FALSE(out.fail()) << path;
}

bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.is_open()) << path;
  // In chunks, to the end: a byte at a time, a target of 16 MiB took the
  // sanitized debug build a second to read back after every run.
  bytes data;
  bytes chunk(std::size_t{1} << 20);
  // A short last chunk sets failbit but still leaves gcount > 0, so it is kept. For 1.5 MiB, the
  // loop takes one full chunk, then 0.5 MiB, then stops when gcount is 0.
  while (in.read(reinterpret_cast<char*>(chunk.data()),
                 static_cast<std::streamsize>(chunk.size())) ||
         in.gcount() > 0) {
    data.insert(data.end(), chunk.begin(), chunk.begin() + in.gcount());
  }
  return data;
}

std::string read_text(const fs::path& path) {
  const bytes data = read_file(path);
  return {data.begin(), data.end()};
}

namespace {

std::string ascii_lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), ascii_lower<char>);
  return text;
}

}  // namespace

bool names_target(const std::string& text) {
  // Lowered once, on the first call, and reused after that.
  static const std::string name = ascii_lowered(target_name);
  return ascii_lowered(text).find(name) != std::string::npos;
}
