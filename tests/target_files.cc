#include "target_files.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <utility>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

bytes with_record(bytes data, std::size_t offset, const unsigned char* record) {
  std::copy(record, record + size_of_sequence,
            data.begin() + static_cast<std::ptrdiff_t>(offset));
  return data;
}

planted_target with_old_record(bytes data, std::size_t offset) {
  return {with_record(std::move(data), offset, old_bytes), offset};
}

planted_target with_no_record(bytes data) {
  return {std::move(data), std::nullopt};
}

bytes after_patch(const planted_target& target) {
  if (!target.record_at) return target.content;
  return with_record(target.content, *target.record_at, new_bytes);
}

std::vector<std::string> list_folder(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void write_file(const fs::path& path, const bytes& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()),
            static_cast<std::streamsize>(data.size()));
  out.close();
  ASSERT_FALSE(out.fail()) << path;
}

bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.is_open()) << path;
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string read_text(const fs::path& path) {
  const bytes data = read_file(path);
  return {data.begin(), data.end()};
}
