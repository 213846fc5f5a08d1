#pragma once

#include "values/wsvalue.h"

#include <climits>
#include <cstddef>
#include <string>
#include <string_view>

// The text handed to jq: the reply's own bytes where they are UTF-8 JSON that jq reads alike (the
// common case: no copy), else the reply tree written as JSON for jq, kept in storage: for UTF-16 and
// UTF-32 replies, and when `rewrite` says the reply holds what jq's reader refuses (NaN, infinities,
// escaped lone surrogates; these are written as their UTF-8 bytes, which jq reads as U+FFFD).
std::string_view jqInputText(std::string_view replyBytes, const WsValue &reply, bool rewrite, std::string &storage);

// libjq takes its input's length as an int: a longer text would be cut (4 GiB and 2 bytes read as 2
// bytes) or read with a negative length, so it is refused instead.
inline constexpr std::size_t kJqInputLimit = INT_MAX;
inline bool jqCanRead(std::size_t inputBytes) { return inputBytes <= kJqInputLimit; }
