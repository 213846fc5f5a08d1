#pragma once

#include "wsclient/transport.h"

#include <cstddef>
#include <string>
#include <string_view>

// Stored replies are zstd frames, one a reply.

// Throws HistoryError.
std::string compressReply(std::string_view bytes);

// The reply of a stored frame. A frame that is not whole, holds more than one frame, or would give
// more than maxBytes is damaged: it throws HistoryError("the stored reply is damaged") as soon as
// that shows, never holding more than about maxBytes.
std::string decompressReply(const std::string &compressed, std::size_t maxBytes = defaultMaxReplyBytes);
