#pragma once

#include "wsclient/values/wsvalue.h"

#include <string_view>

// Reads a JSON reply body (UTF-8, -16 or -32, detected from the first bytes). Throws WsFailure
// naming line, column and character offset, or the undecodable byte and its position.
WsValue readJsonReply(std::string_view bytes);

// Replies nested deeper than this are refused by the reader.
inline constexpr int kReplyReaderMaxDepth = 10000;
