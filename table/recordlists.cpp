/*
 * Finds the lists in a reply that can be shown as tables and names each by a path. findRecordLists
 * walks the tree and builds paths with memberPath and elementPath; valueAtPath later follows such
 * a path back to its value. Paths count elements from 0, and pathAsShown makes the version counted
 * from 1, which is for display and must not be passed to valueAtPath.
 */
#include "table/recordlists.h"

#include <algorithm>
#include <charconv>
#include <utility>

bool isRecordList(const WsValue &value) {
  if (value.kind() != WsValue::Kind::List)
    return false;
  const auto elements = value.elements();
  // One object is enough, so a list mixing numbers and objects qualifies, while a non-empty list
  // of just numbers or lists does not.
  return elements.empty() || std::any_of(elements.begin(), elements.end(),
                                         [](const WsValue &e) { return e.kind() == WsValue::Kind::Object; });
}

std::string memberPath(const std::string &path, std::string_view key) {
  std::string out = path;
  // The top has an empty path and gets no point: "result" there, "result.satirlar" below it.
  if (!out.empty())
    out.push_back('.');
  out.append(key);
  return out;
}

std::string elementPath(const std::string &path, std::size_t index) { return path + "[" + std::to_string(index) + "]"; }

std::string pathAsShown(std::string_view path) {
  std::string out;
  std::size_t i = 0;
  while (i < path.size()) {
    const std::size_t open = path.find('[', i);
    if (open == std::string_view::npos)
      break;
    const std::size_t close = path.find(']', open);
    const std::string_view digits =
        close == std::string_view::npos ? std::string_view() : path.substr(open + 1, close - open - 1);
    out.append(path.substr(i, open + 1 - i));
    i = open + 1;
    // At most 18 digits, so that the number fits and std::stoull cannot throw. In
    // "data[0].kalemler" the digits are "0", "data[" is already copied, "1" follows, and copying
    // resumes at the "]".
    if (digits.empty() || digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string_view::npos)
      continue; // not an element: a key's own "["
    out.append(std::to_string(std::stoull(std::string(digits)) + 1));
    i = close;
  }
  out.append(path.substr(i));
  return out;
}

std::vector<RecordList> findRecordLists(const WsValue &reply, std::size_t limit) {
  std::vector<RecordList> found;
  // A stack instead of recursion: replies may be nested thousands of levels deep.
  std::vector<std::pair<const WsValue *, std::string>> pending{{&reply, std::string()}};
  while (!pending.empty() && found.size() < limit) {
    // Moved out before the pop, since the pushes below may reallocate the stack.
    auto [value, path] = std::move(pending.back());
    pending.pop_back();
    if (isRecordList(*value)) {
      found.push_back({path, value, value->elements().size()});
      // Not descended into, which keeps lists inside records out of the result.
      continue;
    }
    // Pushed in reverse, so that they are visited in the reply's order.
    if (value->kind() == WsValue::Kind::Object) {
      const auto members = value->members();
      for (auto it = members.rbegin(); it != members.rend(); ++it)
        if (it->second.isContainer() && it->first.isText())
          pending.emplace_back(&it->second, memberPath(path, it->first.utf8View()));
    } else if (value->kind() == WsValue::Kind::List) {
      const auto elements = value->elements();
      for (std::size_t i = elements.size(); i-- > 0;)
        if (elements[i].isContainer())
          pending.emplace_back(&elements[i], elementPath(path, i));
    }
  }
  // The limit has already applied to the walk, in reply order; sorting arranges what was found.
  // Stability keeps that order among lists of equal length.
  std::stable_sort(found.begin(), found.end(),
                   [](const RecordList &a, const RecordList &b) { return a.records > b.records; });
  return found;
}

const WsValue *valueAtPath(const WsValue &reply, std::string_view path) {
  const WsValue *at = &reply;
  while (!path.empty()) {
    if (path.front() == '[') {
      const std::size_t close = path.find(']');
      std::size_t index = 0;
      if (close == std::string_view::npos || at->kind() != WsValue::Kind::List)
        return nullptr;
      const auto [end, error] = std::from_chars(path.data() + 1, path.data() + close, index);
      // The digits must reach exactly to the bracket: "[1x]" stops at the x and leads nowhere, as
      // does an index past the end.
      if (error != std::errc() || end != path.data() + close || index >= at->elements().size())
        return nullptr;
      at = &at->elements()[index];
      path.remove_prefix(close + 1);
      if (!path.empty() && path.front() == '.')
        path.remove_prefix(1);
      continue;
    }
    if (at->kind() != WsValue::Kind::Object)
      return nullptr;
    // The longest key that the path starts with and that ends where a step ends.
    const WsValue *next = nullptr;
    std::size_t used = 0;
    for (const auto &[key, value] : at->members()) {
      if (!key.isText())
        continue;
      const std::string_view k = key.utf8View();
      if (k.size() < used || path.substr(0, k.size()) != k)
        continue;
      // For the path "a.b.c" and the keys "a" and "a.b", both end at a point and the longer one
      // wins, leaving ".c". A key "a" does not match "ab", where a letter follows. The choice is
      // final: if "c" is missing below "a.b", "a" is not tried.
      if (k.size() == path.size() || path[k.size()] == '.' || path[k.size()] == '[') {
        next = &value;
        used = k.size();
      }
    }
    if (next == nullptr)
      return nullptr;
    at = next;
    path.remove_prefix(used);
    if (!path.empty() && path.front() == '.')
      path.remove_prefix(1);
  }
  return at;
}
