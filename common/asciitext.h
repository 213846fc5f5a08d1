#pragma once

#include <string>
#include <string_view>

// ASCII letters in lower case, every other byte (UTF-8 included) as it is: for header names, settings
// keys and query words, which compare without regard to ASCII case only.
inline std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char &c : out)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The text without the given characters at either end (by default spaces, tabs and line ends).
inline std::string_view trimmed(std::string_view text, std::string_view blanks = " \t\r\n") {
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos)
    return {};
  const auto last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}
