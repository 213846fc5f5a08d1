#include "wsclient/endpoint.h"

namespace {
// Byte length of the first count code points of a UTF-8 text (all of it when shorter).
size_t prefixBytes(const std::string &text, size_t count) {
  size_t pos = 0;
  for (size_t seen = 0; seen < count && pos < text.size(); ++seen) {
    ++pos;
    // Continuation bytes belong to the code point just started.
    while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80)
      ++pos;
  }
  return pos;
}
} // namespace

std::string serviceModule(const std::string &relativePath) {
  return relativePath.substr(0, prefixBytes(relativePath, 3));
}

std::string serviceEndpoint(const std::string &address, const std::string &relativePath) {
  return address + serviceModule(relativePath) + "/json";
}
