#pragma once

#include "common/failure.h"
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

// Where a template goes and what fills it.
struct RequestTarget {
  std::string address;      // the server's address as typed (serviceEndpoint)
  std::string relativePath; // the template's path in the catalogue
  std::string sessionId;
  std::string firmCode;
  std::string periodCode;
};

// A template made ready to send, or the step at which it could not be.
struct PreparedRequest {
  enum class Failed { Nothing, Reading, Writing };
  std::string endpoint;             // the service's address, also when a step failed
  WsValue request;                  // the notation as read
  std::string body;                 // the JSON that is sent
  std::string maskedBody;           // the body, its passwords and the session id masked, for the console;
                                    // the history masks its own copy (makeRunRecord)
  Failed failed = Failed::Nothing;  // Reading: the filled notation did not read; Writing: no JSON came of it
  std::optional<WsFailure> failure; // why, when a step failed
};

// The run's road to the exchange: the placeholders filled (fillPlaceholders), the notation read
// (readFilledRequest), the JSON written and the endpoint named (serviceEndpoint).
PreparedRequest prepareRequest(const std::string &templateText, const RequestTarget &target);

// A request whose JSON body contains "_listele" anywhere.
bool isListingRequest(const std::string &body);

// The number of results of a listing reply: the elements of a non-empty "result" list, object or
// text; nothing when the reply is no object or "result" is missing, empty, a number or a boolean.
std::optional<size_t> listingResultCount(const WsValue &reply);

// The number of results of a run: listingResultCount of its reply when the request body is a listing
// (isListingRequest), else nothing.
std::optional<size_t> listingCount(const std::string &requestBody, const WsValue &reply);

// "25 sonuç bulundu. 0.3413 saniye sürdü. 12.50 Kilobyte." (count only when given), written the
// same whatever the locale.
std::string statisticsLine(std::optional<size_t> count, double seconds, size_t replyBytes);
