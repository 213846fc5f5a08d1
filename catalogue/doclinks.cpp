/*
 * Builds documentation addresses by joining a base, a fixed prefix and a page name exactly as
 * given: no separator is added and nothing is escaped.
 */
#include "catalogue/doclinks.h"

#include <vector>

namespace {
const std::string pagePrefix = "doku.php?id=gelistirici:wsapi:";

std::vector<std::string> split(const std::string &text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at - start));
    if (at == std::string::npos)
      return parts;
    start = at + 1;
  }
}
} // namespace

std::string documentationStartPage(const std::string &docBase) { return docBase + pagePrefix + "anasayfa"; }

std::string documentationForItem(const std::string &docBase, const std::string &itemText) {
  return docBase + pagePrefix + itemText;
}

std::optional<std::string> documentationForLeaf(const std::string &docBase, const std::string &relativePath,
                                                char separator) {
  const auto parts = split(relativePath, separator);
  if (parts.size() < 2)
    return std::nullopt;
  const std::string page = parts[1].substr(0, parts[1].find('_'));
  std::string anchor = parts.back().substr(0, parts.back().find('.'));
  anchor = anchor.substr(0, anchor.find('@'));
  return docBase + pagePrefix + page + "#" + anchor;
}
