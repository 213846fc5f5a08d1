#pragma once

#include "wsclient/values/wsvalue.h"

#include <functional>
#include <string>
#include <string_view>

// Lays a reply out for reading (UTF-8): texts in apostrophes, True/False/None, object members sorted
// by key, containers and long texts broken to fit 80 columns. Throws WsFailure for trees nested
// deeper than kReplyLayoutMaxDepth.
// sizeHint: room to reserve for the text; twice the size of the reply's bytes is usually enough.
std::string formatReply(const WsValue &value, std::size_t sizeHint = 0);

// The same layout handed to write in pieces as it grows (each some tens of kilobytes), so that a large
// reply is never held whole as text. Throws as formatReply does; what was written by then stays.
void formatReplyTo(const WsValue &value, const std::function<void(std::string_view)> &write);

// The one-line form of a value (no breaking).
std::string oneLineForm(const WsValue &value);

inline constexpr int kReplyLayoutMaxDepth = 1000;
inline constexpr int kReplyLayoutWidth = 80;
