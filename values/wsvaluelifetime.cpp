// Copying, moving and destroying values: trees of any depth, through explicit stacks instead of
// recursion.
#include "values/wsvalue.h"
#include "values/wsvaluebox.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

WsValue::WsValue(const WsValue &other) { copyFrom(other); }

WsValue &WsValue::operator=(const WsValue &other) {
  if (this != &other) {
    // The copy is complete before the old value is touched, so a failed allocation leaves the
    // target as it was, and assigning a value from inside its own tree reads the source before
    // that tree goes.
    WsValue copy(other);
    *this = std::move(copy);
  }
  return *this;
}

WsValue &WsValue::operator=(WsValue &&other) noexcept {
  if (this != &other) {
    // The previous value is parked here until the block ends. When the source is an element of
    // this very tree, its memory therefore stays valid while it is read and reset below.
    WsValue old(std::move(*this));
    kind_ = other.kind_;
    flag_ = other.flag_;
    copyPayload(other);
    other.kind_ = Kind::Null;
    other.flag_ = 0;
    other.setPtr(nullptr);
  }
  return *this;
}

// Overwrites the target without releasing anything, so the target must not own a payload yet.
void WsValue::copyFrom(const WsValue &root) {
  if (root.kind_ == Kind::Text && !root.flag_) { // the common case: a shared reply key
    // Relaxed order is enough: the source already holds a reference, so the count cannot reach
    // zero meanwhile.
    static_cast<Box::Text *>(root.ptr())->refs.fetch_add(1, std::memory_order_relaxed);
    kind_ = Kind::Text;
    setPtr(root.ptr());
    return;
  }
  // Leaves are copied directly; containers through an explicit stack of (source, target) pairs.
  auto copyLeaf = [](const WsValue &s, WsValue &d) {
    d.kind_ = s.kind_;
    d.flag_ = s.flag_;
    switch (s.kind_) {
    case Kind::Integer:
      if (s.flag_)
        d.copyPayload(s);
      else
        d.setPtr(new mpz_class(*static_cast<const mpz_class *>(s.ptr())));
      break;
    case Kind::Text:
      if (!s.flag_) // else kept in the value itself
        static_cast<Box::Text *>(s.ptr())->refs.fetch_add(1, std::memory_order_relaxed);
      d.copyPayload(s);
      break;
    case Kind::Bytes:
      d.setPtr(new std::string(*static_cast<const std::string *>(s.ptr())));
      break;
    case Kind::Complex:
      d.setPtr(new Box::Complex(*static_cast<const Box::Complex *>(s.ptr())));
      break;
    default:
      d.copyPayload(s);
      break;
    }
  };
  std::vector<std::pair<const WsValue *, WsValue *>> stack;
  auto copyOne = [&](const WsValue &s, WsValue &d) {
    // A container with a null pointer is empty and has no box to clone; it goes through the leaf
    // path, which copies the null.
    if (s.isContainer() && s.ptr()) {
      d.kind_ = s.kind_;
      stack.emplace_back(&s, &d);
    } else {
      copyLeaf(s, d);
    }
  };
  copyOne(root, *this);
  while (!stack.empty()) {
    auto [s, d] = stack.back();
    stack.pop_back();
    // Read from the boxes themselves: no call to the accessors for each container.
    if (s->kind_ == Kind::Object) {
      auto *src = static_cast<Box::Object *>(s->ptr());
      // The capacity is the exact final count, so no push moves the block and the target addresses
      // waiting on the stack stay valid. For [[1], 2], the slot of [1] is stacked while 2 is
      // copied at once.
      auto *items = Box::Object::make(src->size);
      d->setPtr(items);
      for (const Member &m : *src) {
        // An empty member goes in first and is filled in place, because the stack needs the slot's
        // final address.
        items->push(Member());
        copyOne(m.first, items->end()[-1].first);
        copyOne(m.second, items->end()[-1].second);
      }
    } else {
      auto *src = static_cast<Box::List *>(s->ptr());
      auto *items = Box::List::make(src->size);
      d->setPtr(items);
      for (const WsValue &e : *src) {
        items->push(WsValue());
        copyOne(e, items->end()[-1]);
      }
    }
  }
}

void WsValue::release() noexcept {
  switch (kind_) {
  case Kind::Integer:
    if (!flag_)
      delete static_cast<mpz_class *>(ptr());
    break;
  case Kind::Text: {
    if (flag_)
      break; // kept in the value itself
    auto *box = static_cast<Box::Text *>(ptr());
    std::uint32_t old = box->refs.fetch_sub(1, std::memory_order_acq_rel);
    // The count before the decrement decides: 1 means this was the last reference. For an arena
    // text that reads 0x80000001, so the mask strips the top bit, which then selects how the
    // memory is returned.
    if ((old & Box::Text::kRefMask) == 1)
      Box::Text::destroy(box, (old & Box::Text::kInArena) != 0);
    break;
  }
  case Kind::Bytes:
    delete static_cast<std::string *>(ptr());
    break;
  case Kind::Complex:
    delete static_cast<Box::Complex *>(ptr());
    break;
  case Kind::List:
  case Kind::Set:
  case Kind::Object:
    if (ptr())
      destroyTree(*this);
    break;
  default:
    break;
  }
  setPtr(nullptr);
}

void WsValue::destroyTree(WsValue &root) noexcept {
  // Nested containers are detached onto a stack before their parent's box is freed, so that the
  // destructors never recurse more than one level.
  std::vector<WsValue> pending;
  auto detach = [&pending](WsValue &c) {
    if (c.isContainer() && c.ptr()) {
      // The move leaves a Null in the slot, so destroying the box afterwards finds only leaves
      // there.
      pending.emplace_back(std::move(c));
    }
  };
  auto freeBox = [&detach](WsValue &v) {
    if (v.kind_ == Kind::Object) {
      auto *items = static_cast<Box::Object *>(v.ptr());
      for (Member &m : *items) {
        detach(m.first);
        detach(m.second);
      }
      Box::Object::destroy(items);
    } else {
      auto *items = static_cast<Box::List *>(v.ptr());
      for (WsValue &e : *items)
        detach(e);
      Box::List::destroy(items);
    }
    // Cleared so that the value's own destructor does not free the box a second time.
    v.setPtr(nullptr);
    v.kind_ = Kind::Null;
  };
  freeBox(root);
  while (!pending.empty()) {
    // Taken out of the vector first, since freeBox may append to it and reallocate its storage.
    WsValue v = std::move(pending.back());
    pending.pop_back();
    freeBox(v);
  }
}
