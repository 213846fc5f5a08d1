#pragma once

#include <string>
#include <string_view>

// The XML or HTML form of one character of text, or null when it stands for itself.
inline const char *xmlEntity(char c) {
  switch (c) {
  case '&':
    return "&amp;";
  case '<':
    return "&lt;";
  case '>':
    return "&gt;";
  case '"':
    return "&quot;";
  default:
    return nullptr;
  }
}

// Text for an XML or HTML attribute or element: the four characters that markup reads, as entities.
inline std::string escapeMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text)
    if (const char *entity = xmlEntity(c))
      out += entity;
    else
      out += c;
  return out;
}
