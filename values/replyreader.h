#pragma once

#include "values/wsvalue.h"

#include <cstddef>
#include <functional>
#include <string_view>

// Reads a JSON reply body (UTF-8, -16 or -32, detected from the first bytes). Throws WsFailure
// naming line, column and character offset, or the undecodable byte and its position.
WsValue readJsonReply(std::string_view bytes);
// The same, telling `release` from time to time that the first n bytes have been read, so that a
// caller reading from a mapped file can let their pages go. The reader may still look at them again
// (to describe a failure), so they must stay readable.
WsValue readJsonReply(std::string_view bytes, const std::function<void(std::size_t)> &release);

// Replies nested deeper than this are refused by the reader.
inline constexpr int kReplyReaderMaxDepth = 10000;
