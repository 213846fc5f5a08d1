#pragma once

#include <string>

// The address of a service: the address exactly as typed, the first three characters of the
// template's relative path (its module folder) and "/json". No separator is inserted, so the
// address is expected to end with "/". Texts are UTF-8; a character is a code point.
std::string serviceEndpoint(const std::string &address, const std::string &relativePath);

// The module a template's relative path sends to: its first three characters.
std::string serviceModule(const std::string &relativePath);
