#pragma once

// The encoding of a reply, for the reply reader: UTF-8 (with or without a byte order mark), UTF-16 or
// UTF-32, told from its first bytes. Replies in UTF-8 are read where they stand and checked as they
// are read; the others are decoded into UTF-8 first.
#include <cstddef>
#include <string>
#include <string_view>

namespace replyencoding {

// The reply as the reader reads it: UTF-8, where encoded surrogates stand for lone surrogates.
struct ReplyUtf8 {
  std::string_view text;
  bool unchecked = false; // the reply itself (read in place): its UTF-8 is not checked yet
  std::size_t offset = 0; // where text starts in the reply (after a byte order mark)
};

// Tells the reply's encoding from its first bytes. A UTF-16 or UTF-32 reply is decoded into `decoded`,
// which the result then views; throws WsFailure naming the byte that cannot be decoded.
ReplyUtf8 replyAsUtf8(std::string_view bytes, std::string &decoded);

// Checks UTF-8 where encoded surrogates are allowed (they stand for lone surrogates); throws WsFailure
// naming the first undecodable byte and its position (offset is where s starts in the reply).
void validateUtf8(std::string_view s, std::size_t offset);

} // namespace replyencoding
