#pragma once

#include <cstddef>
#include <string>

// A size limit for descriptions: "512 MiB", "64 KiB" or "1000 bytes".
inline std::string byteLimitText(std::size_t bytes) {
  constexpr std::size_t mib = std::size_t(1) << 20;
  if (bytes >= mib && bytes % mib == 0)
    return std::to_string(bytes / mib) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0)
    return std::to_string(bytes / 1024) + " KiB";
  return std::to_string(bytes) + " bytes";
}
