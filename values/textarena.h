#pragma once

// The blocks of a WsTextArena (declared in wsvalue.h), for the value layer's own files. Their release
// is inline: every text carved from an arena releases its block when it goes.
#include "values/wsvalue.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

namespace textarena {

// A block starts with the count of its texts, plus one while the arena still carves from it.
struct TextBlockHeader {
  std::atomic<std::size_t> live{1};
};
constexpr std::size_t kTextBlockStart = 16;
static_assert(sizeof(TextBlockHeader) <= kTextBlockStart);

} // namespace textarena

inline void WsTextArena::releaseText(void *text) noexcept {
  // Blocks are aligned to their size: a text's block starts at its address rounded down.
  auto address = reinterpret_cast<std::uintptr_t>(text);
  releaseBlock(reinterpret_cast<void *>(address & ~(std::uintptr_t{kBlockSize} - 1)));
}

inline void WsTextArena::releaseBlock(void *block) noexcept {
  auto *header = static_cast<textarena::TextBlockHeader *>(block);
  if (header->live.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    header->~TextBlockHeader();
    ::operator delete (block, std::align_val_t{kBlockSize});
  }
}
