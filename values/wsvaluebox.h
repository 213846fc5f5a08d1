#pragma once

// For the value layer's own files (not part of the API).
#include "values/textarena.h"
#include "values/wsvalue.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <string_view>

// The heap payloads behind the pointer of a WsValue.
struct WsValue::Box {
  // A text: its UTF-8 bytes (lone surrogates as three-byte sequences) follow the header in one
  // allocation; the code points are decoded on first request and kept.
  struct Text {
    static constexpr std::uint32_t kInArena = 0x80000000u, kRefMask = 0x7FFFFFFFu;
    std::atomic<std::uint32_t> refs{1}; // kInArena: carved from a WsTextArena block
    std::uint32_t size = 0;
    char *bytes() { return reinterpret_cast<char *>(this + 1); }
    std::string_view view() { return {bytes(), size}; }

    static Text *make(std::string_view utf8, void *memory = nullptr) {
      const bool inArena = memory != nullptr;
      if (!memory)
        memory = ::operator new(sizeof(Text) + utf8.size() + 1);
      auto *t = new (memory) Text;
      if (inArena)
        t->refs.store(1 | kInArena, std::memory_order_relaxed);
      t->size = static_cast<std::uint32_t>(utf8.size());
      std::memcpy(t->bytes(), utf8.data(), utf8.size());
      t->bytes()[utf8.size()] = '\0';
      static_assert(sizeof(Text) == sizeof(TextHeader) && offsetof(Text, size) == offsetof(TextHeader, size));
      return t;
    }
    static void destroy(Text *t, bool inArena) {
      t->~Text();
      if (inArena)
        WsTextArena::releaseText(t);
      else
        ::operator delete(t);
    }
  };
  // The items of a list, set or object: a count and a capacity, the items following them in the
  // same block.
  template <class T> struct Items {
    std::uint32_t size = 0;
    std::uint32_t capacity = 0;
    T *begin() { return reinterpret_cast<T *>(this + 1); }
    T *end() { return begin() + size; }

    static Items *make(std::size_t room) {
      if (room > UINT32_MAX)
        throw std::bad_alloc();
      auto *items = new (::operator new(sizeof(Items) + room * sizeof(T))) Items;
      items->capacity = static_cast<std::uint32_t>(room);
      return items;
    }
    // The items moved into a block of the given capacity; this one is freed.
    Items *moved(std::size_t room) {
      Items *to = make(room);
      for (T *from = begin(); from != end(); ++from) {
        new (to->begin() + to->size++) T(std::move(*from));
        from->~T();
      }
      ::operator delete(this);
      return to;
    }
    // Room for one more item: this block, or a larger one the items moved to.
    Items *withRoom() { return size < capacity ? this : moved(std::max<std::size_t>(4, 2 * std::size_t{capacity})); }
    void push(T &&item) {
      new (end()) T(std::move(item));
      ++size;
    }
    static Items *reserved(Items *items, std::size_t capacity) {
      if (!items)
        return make(capacity);
      return items->capacity >= capacity ? items : items->moved(capacity);
    }
    static Items *of(std::span<T> moved) {
      Items *items = make(moved.size());
      for (T &item : moved)
        items->push(std::move(item));
      return items;
    }
    void eraseFrom(std::size_t first) {
      if (first >= size)
        return;
      for (T *item = begin() + first; item != end(); ++item)
        item->~T();
      size = static_cast<std::uint32_t>(first);
    }
    static void destroy(Items *items) noexcept {
      for (T &item : *items)
        item.~T();
      ::operator delete(items);
    }
  };
  using List = Items<WsValue>;
  using Object = Items<Member>;
  struct Complex {
    double re, im;
  };
};
