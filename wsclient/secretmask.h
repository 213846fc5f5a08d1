#pragma once

// Secrets kept out of what the tool stores, reports and prints: session ids, passwords, and the user
// information of addresses.

#include <optional>
#include <string>
#include <string_view>

// What stands in place of a secret.
inline constexpr std::string_view kSecretMask = "********";

// The body (JSON, or whatever a server sent) with the session identifier masked wherever it occurs:
// inside JSON strings by their decoded value, whatever escapes they use ("\/", "\u0053"), and as it
// is written elsewhere. A JSON body stays JSON: a bare token that is the identifier becomes a masked
// string.
std::string maskSessionId(std::string body, const std::string &sessionId);
// The same without taking the body: nothing when it holds no trace of the identifier.
std::optional<std::string> maskedSessionId(std::string_view body, const std::string &sessionId);

// The same for a description (a failure, a check's reason): the identifier masked where it stands,
// in quoted JSON strings by their decoded value too; nothing is added around the mask.
std::string maskSessionIdInText(std::string text, const std::string &sessionId);

// The body with the value of every member that holds a password masked, at any depth (see
// isPasswordKey). A JSON body stays JSON.
std::string maskPasswords(std::string body);

// True for member names that hold a password: "password", "parola", "sifre" or "şifre" in any case,
// Turkish capitals included ("ŞİFRE", "Şifre").
bool isPasswordKey(std::string_view name);

// The session identifier that a reply gives: the "msg" text of a reply whose "code" is "200" to a
// login body (an object with a "login" member); empty otherwise.
std::string sessionIdGiven(const std::string &requestBody, const std::string &replyBytes);

// The address without the user name and password it may carry: "http://user:secret@host/x" gives
// "http://host/x". Anything that is no address with an authority is returned as it is.
std::string addressWithoutUserInfo(const std::string &address);
