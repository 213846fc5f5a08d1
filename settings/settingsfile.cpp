// Hand-written reader and writer of the sectioned settings text (no library matches its rules exactly).
#include "settings/settingsfile.h"

#include "common/asciitext.h"

#include <set>

namespace {

constexpr const char *defaultSection = "DEFAULT";
// References inside references are followed this deep; deeper counts as a loop.
constexpr int maxReferenceDepth = 10;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r' || c == '\n'; }

// The settings file's blanks: spaces, tabs and the line-end and page characters.
std::string_view trim(std::string_view text) { return trimmed(text, " \t\f\v\r\n"); }

// Carriage return plus line feed, and a lone carriage return, end a line as a line feed does.
std::vector<std::string_view> splitLines(std::string_view text) {
  // The views point into text, so text must outlive them. An empty line gives an empty view, but a
  // line end at the very end opens no further line: "a\r\n\nb\n" gives "a", "" and "b".
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r')
      continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
      ++i;
    start = i + 1;
  }
  if (start < text.size())
    lines.push_back(text.substr(start));
  return lines;
}

// The key name of a "%(key)s" reference at the start of text, and the length of the reference.
std::optional<std::pair<std::string_view, std::size_t>> referenceAt(std::string_view text) {
  if (text.substr(0, 2) != "%(")
    return std::nullopt;
  const std::size_t close = text.find(')', 2);
  // An empty name, a missing ")" or anything but "s" right after it is no reference. The first ")"
  // ends the name, so a name cannot hold one.
  if (close == std::string_view::npos || close == 2 || close + 1 >= text.size() || text[close + 1] != 's')
    return std::nullopt;
  // For "%(ab)s" close is 4, so the name is the 2 characters from index 2 and the length is 6,
  // with the "s" counted.
  return std::make_pair(text.substr(2, close - 2), close + 2);
}

} // namespace

// Goes through the lines once with two cursors: the keys of the open section and the value that a
// deeper line extends. Both point into std::map nodes, which stay in place as entries are added.
// Values are kept raw; references are followed only in value(), so a broken one does not make
// parse fail.
std::optional<SettingsDocument> SettingsDocument::parse(std::string_view text) {
  SettingsDocument doc;
  std::set<std::string> seenSections;
  Keys *current = nullptr; // keys of the section being read
  std::string *currentValue = nullptr;
  std::size_t indentLevel = 0;

  for (std::string_view line : splitLines(text)) {
    const std::string_view content = trim(line);
    // Skipped before the indent is looked at, so a blank or comment line neither ends a value nor
    // becomes part of it.
    if (content.empty() || content.front() == '#' || content.front() == ';')
      continue;
    std::size_t indent = 0;
    while (indent < line.size() && isBlank(line[indent]))
      ++indent;

    // indentLevel is left alone here, so the measure stays the key line: after "a = 1" at indent
    // 0, lines at indent 4 and then 2 both extend a. This test comes before those for headers and
    // keys, so a deeper "[x]" is value text too.
    if (currentValue != nullptr && indent > indentLevel) {
      currentValue->append("\n").append(content);
      continue;
    }
    indentLevel = indent;

    if (content.size() > 2 && content.front() == '[' && content.back() == ']') {
      const std::string name(content.substr(1, content.size() - 2));
      if (!seenSections.insert(name).second)
        return std::nullopt;
      current = name == defaultSection ? &doc.defaults_ : &doc.sections_[name];
      if (name != defaultSection)
        doc.order_.push_back(name);
      // No value is open after a header, so an indented first key line is read as a key and not as
      // a continuation.
      currentValue = nullptr;
      continue;
    }
    if (current == nullptr)
      return std::nullopt;
    const std::size_t split = content.find_first_of("=:");
    if (split == std::string_view::npos)
      return std::nullopt;
    const std::string key = asciiLower(trim(content.substr(0, split)));
    if (key.empty())
      return std::nullopt;
    // emplace leaves an existing entry alone and reports it, which makes "Key" and "key" in one
    // section a duplicate. The same key in DEFAULT is no clash, as it lives in another map.
    const auto [slot, added] = current->emplace(key, std::string(trim(content.substr(split + 1))));
    if (!added)
      return std::nullopt;
    currentValue = &slot->second;
  }
  return doc;
}

bool SettingsDocument::hasSection(const std::string &section) const { return sections_.count(section) > 0; }

bool SettingsDocument::hasKey(const std::string &section, const std::string &key) const {
  return rawValue(section, asciiLower(key)).has_value();
}

// DEFAULT fills in for a missing key, not for a missing section. The key must come lower-cased, as
// parse stored it.
std::optional<std::string> SettingsDocument::rawValue(const std::string &section, const std::string &lowerKey) const {
  const auto found = sections_.find(section);
  if (found == sections_.end())
    return std::nullopt;
  if (const auto own = found->second.find(lowerKey); own != found->second.end())
    return own->second;
  if (const auto fallback = defaults_.find(lowerKey); fallback != defaults_.end())
    return fallback->second;
  return std::nullopt;
}

std::optional<std::string> SettingsDocument::value(const std::string &section, const std::string &key) const {
  const auto raw = rawValue(section, asciiLower(key));
  if (!raw)
    return std::nullopt;
  return resolve(section, *raw, 1);
}

// Copies plain text and replaces the "%" forms from left to right, calling itself for the value a
// reference names. With b = "50%%" and a = "%(b)s!", a gives "50%!"; text put in is not scanned
// again.
std::optional<std::string> SettingsDocument::resolve(const std::string &section, const std::string &raw,
                                                     int depth) const {
  // value() starts at depth 1, so a chain of nine references still resolves and the tenth gives
  // nothing. This also stops a key that refers to itself.
  if (depth > maxReferenceDepth)
    return std::nullopt;
  std::string result;
  std::string_view rest = raw;
  while (!rest.empty()) {
    const std::size_t percent = rest.find('%');
    if (percent == std::string_view::npos) {
      result.append(rest);
      break;
    }
    result.append(rest.substr(0, percent));
    rest.remove_prefix(percent);
    if (rest.substr(0, 2) == "%%") {
      result.push_back('%');
      rest.remove_prefix(2);
      continue;
    }
    const auto reference = referenceAt(rest);
    if (!reference)
      return std::nullopt;
    // Looked up in the section asked for even when raw came from DEFAULT, so a default can build
    // on a key that the section sets.
    const auto target = rawValue(section, asciiLower(reference->first));
    if (!target)
      return std::nullopt;
    const auto resolved = resolve(section, *target, depth + 1);
    if (!resolved)
      return std::nullopt;
    result.append(*resolved);
    rest.remove_prefix(reference->second);
  }
  return result;
}

std::string escapePercent(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    result.push_back(c);
    if (c == '%')
      result.push_back('%');
  }
  return result;
}

// Checks the form only, not whether a referenced key exists. Pairs are taken from the left, so
// "%%%" fails at its third character while "%%(a)" passes.
bool isValidStoredValue(std::string_view value) {
  std::size_t i = 0;
  while ((i = value.find('%', i)) != std::string_view::npos) {
    if (value.substr(i, 2) == "%%") {
      i += 2;
      continue;
    }
    const auto reference = referenceAt(value.substr(i));
    if (!reference)
      return false;
    i += reference->second;
  }
  return true;
}

std::string writeSettingsEntry(const std::string &key, const std::string &value) {
  std::string text = key + " = ";
  const auto lines = splitLines(value);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The tab gives further lines an indent of 1 against 0 for the key line, which makes parse
    // join them to the value.
    if (i > 0)
      text += "\n\t";
    text += lines[i];
  }
  return text + "\n";
}

std::string writeSettingsSection(const std::string &section, const SettingsEntries &entries) {
  std::string text = "[" + section + "]\n";
  for (const auto &[key, value] : entries)
    text += writeSettingsEntry(key, value);
  text += "\n";
  return text;
}

std::optional<std::string> withSettingValue(std::string_view text, const std::string &section, const std::string &key,
                                            const std::string &storedValue) {
  if (!SettingsDocument::parse(text))
    return std::nullopt;
  const std::string keyLine = key + " = " + storedValue;
  const std::string lowerKey = asciiLower(key);
  std::vector<std::string> out;
  bool inSection = false, done = false, skipping = false;
  std::size_t keyIndent = 0, lastOfSection = 0;
  for (std::string_view line : splitLines(text)) {
    const std::string_view content = trim(line);
    const bool ignored = content.empty() || content.front() == '#' || content.front() == ';';
    std::size_t indent = 0;
    while (indent < line.size() && isBlank(line[indent]))
      ++indent;
    // Blank and comment lines among the dropped ones are kept and do not end the skipping.
    if (skipping && !ignored && indent > keyIndent)
      continue; // a continuation line of the value replaced
    if (!ignored)
      skipping = false;
    if (!ignored && content.size() > 2 && content.front() == '[' && content.back() == ']') {
      // The section ends without the key. lastOfSection is the index in out of its last line that
      // is neither blank nor comment, at least its header, so the new line lands before any
      // trailing blank lines.
      if (inSection && !done) {
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(lastOfSection + 1), keyLine);
        done = true;
      }
      inSection = content.substr(1, content.size() - 2) == section;
    } else if (!ignored && inSection && !done) {
      const std::size_t split = content.find_first_of("=:");
      if (asciiLower(trim(content.substr(0, split))) == lowerKey) {
        out.push_back(keyLine);
        done = skipping = true;
        keyIndent = indent;
        continue;
      }
    }
    out.emplace_back(line);
    if (!ignored && inSection)
      lastOfSection = out.size() - 1;
  }
  if (inSection && !done) {
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(lastOfSection + 1), keyLine);
    done = true;
  }
  // splitLines drops the line ends, so one kind is chosen for the whole result: a single "\r\n"
  // anywhere gives it to every line, and the last line gets an end even if it had none.
  const std::string lineEnd = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  std::string result;
  for (const std::string &line : out)
    result += line + lineEnd;
  if (!done)
    result += (result.empty() ? "" : lineEnd) + "[" + section + "]" + lineEnd + keyLine + lineEnd;
  return result;
}
