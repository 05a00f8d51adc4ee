/*
 * Builds targets by copying size_of_sequence bytes of a record into a buffer at an offset. The
 * patched content is derived by putting new_bytes where old_bytes were planted.
 */
#include "target_files.h"

#include <algorithm>
#include <utility>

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
  // With no record, nothing is to be patched.
  if (!target.record_at) return target.content;
  return with_record(target.content, *target.record_at, new_bytes);
}
