#pragma once

// The transport's reply buffer with a hard limit; callers use wsclient/transport.h.

#include "common/hugepages.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace transport {

// A body that may grow up to a limit and not one byte beyond: the growth that would pass the limit
// fails instead, and the storage never holds more than the limit. Capacity doubles while it is small
// and then jumps straight to the limit, so that the copy of a reallocation never doubles the memory
// near the limit.
class BoundedBuffer {
public:
  explicit BoundedBuffer(size_t limit) : limit_(limit) {}

  // False (and nothing appended) when the data would pass the limit.
  bool append(const char *data, size_t size) {
    if (size > limit_ - data_.size())
      return false;
    const size_t needed = data_.size() + size;
    if (needed > data_.capacity()) {
      size_t capacity = std::max(needed, data_.capacity() * 2);
      if (capacity > limit_ / 2)
        capacity = limit_;
      data_.reserve(capacity);
      adviseHugePages(data_.data() + data_.size(), data_.capacity() - data_.size());
    }
    data_.append(data, size);
    return true;
  }
  // Room for a body of the announced size, within the limit, so that a large reply is not copied
  // as it grows.
  void expect(curl_off_t announced) {
    if (announced > 0 && static_cast<std::uint64_t>(announced) <= limit_) {
      data_.reserve(static_cast<size_t>(announced));
      adviseHugePages(data_.data() + data_.size(), data_.capacity() - data_.size());
    }
  }
  size_t size() const { return data_.size(); }
  size_t limit() const { return limit_; }
  std::string take() { return std::move(data_); }
  void release() { std::string().swap(data_); }

private:
  size_t limit_;
  std::string data_;
};

} // namespace transport
