/*
 * Cuts a file name into words and compares whole words, case-sensitively, so "login_x.json"
 * matches and "mylogin.json" does not.
 */
#include "catalogue/sessiontemplates.h"

#include <vector>

namespace {
constexpr std::string_view kSessionWords[] = {"login", "logout"};

// The words are views into name and stay valid only as long as its text does.
std::vector<std::string_view> nameWords(std::string_view name) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  // Runs one step past the last character so that the final word is closed like the others.
  for (std::size_t i = 0; i <= name.size(); ++i)
    if (i == name.size() || name[i] == '_' || name[i] == '@' || name[i] == '-' || name[i] == '.') {
      if (i > start)
        words.push_back(name.substr(start, i - start));
      start = i + 1;
    }
  return words;
}
} // namespace

bool isSessionTemplate(std::string_view name) {
  for (std::string_view word : nameWords(name))
    for (std::string_view sessionWord : kSessionWords)
      if (word == sessionWord)
        return true;
  return false;
}
