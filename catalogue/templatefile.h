#pragma once

#include <string>

// Carriage return plus line feed, and a lone carriage return, become line feeds.
std::string normaliseLineEnds(const std::string &text);
