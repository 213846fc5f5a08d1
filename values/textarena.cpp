// WsTextArena: the texts of one large reply carved from blocks of 256 KiB.
#include "values/textarena.h"
#include "values/wsvaluebox.h"

#include <cstddef>
#include <new>

using textarena::kTextBlockStart;
using textarena::TextBlockHeader;

WsValue WsValue::textUtf8Trusted(std::string_view utf8, WsTextArena &arena) {
  const std::size_t bytes = sizeof(Box::Text) + utf8.size() + 1;
  // The limit is 32 KiB. It ensures that a fresh block has room for what is asked, and that less
  // than about 32 KiB is left unused when a block is given up.
  if (bytes > WsTextArena::kBlockSize / 8)
    return textUtf8Trusted(utf8); // a long text gets its own allocation
  WsValue v;
  v.kind_ = Kind::Text;
  v.setPtr(Box::Text::make(utf8, arena.allocate(bytes)));
  return v;
}

WsTextArena::~WsTextArena() {
  if (block_)
    releaseBlock(block_);
}

void *WsTextArena::allocate(std::size_t bytes) {
  // Rounding up to 8 (29 becomes 32) keeps used_, which starts at 16, a multiple of 8.
  bytes = (bytes + 7) & ~std::size_t{7};
  if (!block_ || used_ + bytes > kBlockSize) {
    // The alignment is what lets releaseText find the header by rounding a text's address down.
    void *memory = ::operator new (kBlockSize, std::align_val_t{kBlockSize});
    new (memory) TextBlockHeader;
    // Drops only the arena's own count; texts still alive keep the old block.
    if (block_)
      releaseBlock(block_);
    block_ = static_cast<char *>(memory);
    used_ = kTextBlockStart;
  }
  reinterpret_cast<TextBlockHeader *>(block_)->live.fetch_add(1, std::memory_order_relaxed);
  void *at = block_ + used_;
  used_ += bytes;
  return at;
}
