#pragma once

// The order in which the reply layout writes an object's members, for the layout's own files.
#include "values/wsvalue.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace replylayout {

// The sorted order of the members of the objects being written and the lengths of their keys: a
// stack, where an object's entries stay while its members are written. Replies repeat the same keys
// (shared texts) record after record, so the last few shapes are remembered.
class MemberOrders {
public:
  // Pushes an object's member order and key lengths; returns where they start.
  std::size_t push(const WsValue &object) {
    const Shape &shape = shapeOf(object);
    std::size_t at = orders_.size();
    orders_.insert(orders_.end(), shape.order.begin(), shape.order.end());
    keyLengths_.insert(keyLengths_.end(), shape.keyLengths.begin(), shape.keyLengths.end());
    return at;
  }
  void pop(std::size_t at) {
    orders_.resize(at);
    keyLengths_.resize(at);
  }
  // The remembered shapes name keys by where their texts lie: once a tree is freed, another may lie there.
  void forgetShapes() {
    for (Shape &shape : shapes_)
      shape.keys.clear();
  }
  // For the object pushed at `at`, entry at + i: the index of the member written i-th, and the length
  // of its key's form.
  std::uint32_t member(std::size_t entry) const { return orders_[entry]; }
  std::uint32_t keyLength(std::size_t entry) const { return keyLengths_[entry]; }

private:
  // The sorted order of an object's members and the lengths of their keys.
  struct Shape {
    std::vector<const void *> keys;
    std::vector<std::uint32_t> order;
    std::vector<std::uint32_t> keyLengths;
  };

  const Shape &shapeOf(const WsValue &object); // keyorder.cpp

  std::vector<std::uint32_t> orders_, keyLengths_;
  std::array<Shape, 4> shapes_;
  Shape scratchShape_;
  std::size_t nextShape_ = 0;
  std::string scratch_; // for the lengths of keys other than texts
};

} // namespace replylayout
