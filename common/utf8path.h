#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// File names travel as UTF-8 text. A narrow std::filesystem::path, path::string() and streams opened
// by a narrow name use the ANSI code page on Windows, where Turkish or other letters are lost or
// throw; these two go through char8_t instead, which every platform reads as UTF-8.
inline std::filesystem::path pathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8FromPath(const std::filesystem::path &path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}
