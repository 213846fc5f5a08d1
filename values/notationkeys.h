#pragma once

// Repeated object keys and set members in the request notation, for the notation parser (its only
// user). The table is defined here whole, in an unnamed namespace, as it was when it was the parser's
// own: the parser's calls into it, one for each key, stay inlined.
#include "values/wsvalue.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace notation {
namespace {

// Finds repeated object keys and set members by hash, so a container of a million keys reads in
// linear time; equality is keyEquals, as in WsValue::setMember and append.
class UniqueKeys {
public:
  // An equal key keeps its key and position and takes the new value.
  void setMember(WsValue &object, WsValue key, WsValue value) {
    const std::size_t hash = WsValue::keyHash(key);
    const std::span<WsValue::Member> members = object.mutableMembers();
    if (const auto at = find(hash, key, [&](std::size_t i) -> const WsValue & { return members[i].first; })) {
      members[*at].second = std::move(value);
      return;
    }
    add(hash, members.size());
    object.appendMember(std::move(key), std::move(value));
  }
  // A set keeps its first equal member.
  void append(WsValue &set, WsValue element) {
    const std::size_t hash = WsValue::keyHash(element);
    const std::span<const WsValue> elements = set.elements();
    if (find(hash, element, [&](std::size_t i) -> const WsValue & { return elements[i]; }))
      return;
    add(hash, elements.size());
    set.appendElement(std::move(element));
  }

private:
  // Open addressing over the indexes of the keys added so far; a slot holds the low half of the key's
  // hash and its index plus one (0: free). Eight bytes a slot: a table of millions of keys is walked
  // at random, so its size is what costs.
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t index = 0;
  };

  template <class KeyAt> std::optional<std::size_t> find(std::size_t hash, const WsValue &key, KeyAt keyAt) const {
    if (slots_.empty()) { // a small container: its few keys are compared one by one
      for (std::size_t i = 0; i < count_; ++i)
        if (firstHashes_[i] == hash && WsValue::keyEquals(keyAt(i), key))
          return i;
      return std::nullopt;
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask; slots_[i].index != 0; i = (i + 1) & mask)
      if (slots_[i].hash == static_cast<std::uint32_t>(hash) && WsValue::keyEquals(keyAt(slots_[i].index - 1), key))
        return slots_[i].index - 1;
    return std::nullopt;
  }

  void add(std::size_t hash, std::size_t index) {
    if (slots_.empty() && count_ < firstHashes_.size()) {
      firstHashes_[count_++] = hash;
      return;
    }
    if (slots_.empty()) { // from now on by table
      slots_.resize(4 * firstHashes_.size());
      for (std::size_t i = 0; i < count_; ++i)
        place(slots_, firstHashes_[i], i + 1);
    }
    if (2 * (count_ + 1) > slots_.size())
      grow();
    place(slots_, hash, index + 1);
    ++count_;
  }

  static void place(std::vector<Slot> &slots, std::size_t hash, std::size_t indexPlusOne) {
    const std::size_t mask = slots.size() - 1;
    std::size_t i = hash & mask;
    while (slots[i].index != 0)
      i = (i + 1) & mask;
    slots[i] = {static_cast<std::uint32_t>(hash), static_cast<std::uint32_t>(indexPlusOne)};
  }

  void grow() {
    std::vector<Slot> bigger(slots_.empty() ? 16 : 2 * slots_.size());
    for (const Slot &slot : slots_)
      if (slot.index != 0)
        place(bigger, slot.hash, slot.index);
    slots_.swap(bigger);
  }

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
  std::array<std::size_t, 8> firstHashes_{}; // while there is no table
};

} // namespace
} // namespace notation
