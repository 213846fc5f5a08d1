#pragma once

#include <string>

// The body with the value of every "password" member replaced by "***", every other byte kept.
std::string maskPasswords(const std::string &body);

// Replaces the words NaN, Infinity, -Infinity, None (null), True and False outside strings by standard
// JSON, so that bodies written by a lenient writer still read.
std::string standardiseJson(const std::string &body);
