#pragma once

#include "wsclient/values/wsvalue.h"

#include <string>

// Lays a reply out for reading (UTF-8): texts in apostrophes, True/False/None, object members sorted
// by key, containers and long texts broken to fit 80 columns. Throws WsFailure for trees nested
// deeper than kReplyLayoutMaxDepth.
std::string formatReply(const WsValue &value);

// The one-line form of a value (no breaking).
std::string oneLineForm(const WsValue &value);

inline constexpr int kReplyLayoutMaxDepth = 1000;
inline constexpr int kReplyLayoutWidth = 80;
