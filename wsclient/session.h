#pragma once

#include "values/wsvalue.h"

#include <optional>
#include <string>
#include <string_view>

struct LoginInput {
  std::string username;
  std::string password;
  std::string lang;
  std::string apiKey; // sent as "params": {"apikey": ...} only when not empty
  // Asks the server to end the user's other sessions, as the window always does; runs of the same user
  // side by side keep them, or each login would end the sessions of the others.
  bool disconnectSameUser = true;
};

// The address of the session calls: the base address text followed by "sis/json".
std::string sessionAddress(const std::string &address);

WsValue buildLoginBody(const LoginInput &input);
WsValue buildLogoutBody(const std::optional<std::string> &sessionId);

// The session identifier of a login reply, or an empty text when the server refused.
// Throws WsFailure for a reply that is neither an object nor an empty value, a missing "code",
// or a missing (or non-text) "msg" after code "200".
std::string interpretLoginReply(const WsValue &reply);

// True for a request that logs in: an object with a "login" object.
bool isLoginBody(const WsValue &request);

// The session identifier that a request opened: not empty only when the request logs in and its reply
// gives a session as a login reply does.
std::string openedSessionId(const WsValue &request, const WsValue &reply);

// True when a logout reply is an object whose "code" is the text "200"; false for an empty reply
// or another code. Throws WsFailure for a non-empty reply that is not an object, or lacks "code".
bool logoutSucceeded(const WsValue &reply);

// The reply bytes as an escaped byte string: b'...' (or b"..." when the bytes hold an apostrophe
// and no double quote), printable ASCII as it is, \\, \t, \n, \r and \xNN for the rest.
std::string escapedByteString(std::string_view bytes);
