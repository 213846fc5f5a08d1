/*
 * Copies a text in one pass with uniform line ends: "a\r\n\rb" becomes "a\n\nb".
 */
#include "catalogue/templatefile.h"

std::string normaliseLineEnds(const std::string &text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      result += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n')
        ++i;
    } else {
      result += text[i];
    }
  }
  return result;
}
