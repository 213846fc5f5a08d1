#pragma once

#include <optional>
#include <string>

// Documentation page addresses: base + "doku.php?id=gelistirici:wsapi:" + page [+ "#" + anchor].
std::string documentationStartPage(const std::string &docBase);
std::string documentationForItem(const std::string &docBase, const std::string &itemText);
// For a service leaf with this relative path; nothing when the path has no second component.
std::optional<std::string> documentationForLeaf(const std::string &docBase, const std::string &relativePath,
                                                char separator);
