#pragma once

#include <optional>
#include <string>

// The body with the value of every member that holds a password or the API key ("password", "parola",
// "sifre" or "şifre", "apikey"; named in any case and with any JSON escapes) replaced by "***", every
// other byte kept. Nothing when the body is not JSON as the service reads it: its members cannot be told
// apart, so no part of it is known to be free of secrets.
std::optional<std::string> maskSecrets(const std::string &body);

// True when a text that is not JSON may name a secret anywhere (a secret's name in any case, or any
// \u escape): such a text is not recorded, while any other is recorded as it came.
bool mayHoldSecretName(const std::string &body);

// Replaces the words NaN, Infinity, -Infinity, None (null), True and False outside strings by standard
// JSON, so that bodies written by a lenient writer still read.
std::string standardiseJson(const std::string &body);
