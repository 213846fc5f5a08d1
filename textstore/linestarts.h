#pragma once

// The byte offsets at which the lines of a text start, four bytes each while they are under 4 GiB: half
// the memory of full offsets, which for a reply of a million records is some 70 MB.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

class LineStarts {
public:
  LineStarts() { low_.push_back(0); }

  std::size_t operator[](std::size_t line) const { return wraps_.empty() ? low_[line] : low_[line] + upperPart(line); }
  std::size_t size() const { return low_.size(); }
  std::size_t back() const { return (*this)[low_.size() - 1]; }

  // Offsets come in increasing order.
  void push_back(std::size_t offset) {
    while (wraps_.size() < (offset >> 32))
      wraps_.push_back(low_.size());
    low_.push_back(static_cast<std::uint32_t>(offset));
  }
  void reserve(std::size_t lines) { low_.reserve(lines); }
  void clear() {
    low_.clear();
    wraps_.clear();
  }
  const void *data() const { return low_.data(); }
  std::size_t capacityBytes() const { return low_.capacity() * sizeof(std::uint32_t); }

  // The first line that starts after `offset` (size() when none does).
  std::size_t firstAfter(std::size_t offset) const {
    if (wraps_.empty()) {
      if (offset >> 32)
        return low_.size();
      return std::size_t(std::upper_bound(low_.begin(), low_.end(), std::uint32_t(offset)) - low_.begin());
    }
    std::size_t from = 0, to = low_.size();
    while (from < to) {
      const std::size_t middle = from + (to - from) / 2;
      if ((*this)[middle] <= offset)
        from = middle + 1;
      else
        to = middle;
    }
    return from;
  }

private:
  // The upper 32 bits of a line's start: how many 4 GiB marks lie at or before it.
  std::size_t upperPart(std::size_t line) const {
    return std::size_t(std::upper_bound(wraps_.begin(), wraps_.end(), line) - wraps_.begin()) << 32;
  }
  std::vector<std::uint32_t> low_;
  std::vector<std::size_t> wraps_; // wraps_[k]: the first line that starts at or after (k + 1) << 32
};
