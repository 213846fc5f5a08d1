#pragma once

#include "values/wsvalue.h"
#include "wsclient/secretmask.h"

#include <optional>
#include <string>

// Fills "{session_id}", "{firma_kodu}" and "{donem_kodu}" at every occurrence, in this order.
// The words true, false and null are left alone: the notation reader takes them as words
// (outside strings only), so text inside strings is sent as written.
std::string fillPlaceholders(std::string text, const std::string &sessionId, const std::string &firmCode,
                             const std::string &periodCode);

// Reads a filled template as the run does (readRequestNotation with the JSON words); a failure has
// the session identifier masked in both its descriptions, as the word it quotes may be the identifier.
WsValue readFilledRequest(const std::string &text, const std::string &sessionId);

// A request whose JSON body contains "_listele" anywhere.
bool isListingRequest(const std::string &body);

// The number of results of a listing reply: the elements of a non-empty "result" list, object or
// text; nothing when the reply is no object or "result" is missing, empty, a number or a boolean.
std::optional<size_t> listingResultCount(const WsValue &reply);

// "25 sonuç bulundu. 0.3413 saniye sürdü. 12.50 Kilobyte." (count only when given), written the
// same whatever the locale.
std::string statisticsLine(std::optional<size_t> count, double seconds, size_t replyBytes);
