#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A sectioned "key = value" text file. Hand-written reader: no library follows these reading rules exactly.
//
// Reading rules: blank lines and lines whose first non-blank character is "#" or ";" are ignored; a
// key line is "key = value" or "key: value" (split at the first "=" or ":"); section names match
// exactly, keys without regard to case; surrounding whitespace is dropped; a line indented deeper than
// the key line before continues its value (joined with "\n"); keys of the section "DEFAULT" stand in
// for keys a section lacks. In values "%%" is one "%" and "%(key)s" the value of that key.
class SettingsDocument {
public:
  // Nothing when the text cannot be read as a whole: a key line before any section header, a
  // section or a key that occurs twice, or a line that is no blank, comment, header or key line.
  static std::optional<SettingsDocument> parse(std::string_view text);

  bool hasSection(const std::string &section) const;
  // The sections but DEFAULT, in the order of the text.
  const std::vector<std::string> &sections() const { return order_; }
  // True when the section exists and it or DEFAULT holds the key.
  bool hasKey(const std::string &section, const std::string &key) const;
  // The value with its references resolved; nothing when the section or key is missing or the value
  // is unreadable (a stray "%", a reference to a missing key, references nested too deep).
  std::optional<std::string> value(const std::string &section, const std::string &key) const;

private:
  using Keys = std::map<std::string, std::string>; // lower-case key -> raw value
  std::map<std::string, Keys> sections_;
  Keys defaults_;
  std::vector<std::string> order_;

  std::optional<std::string> rawValue(const std::string &section, const std::string &lowerKey) const;
  std::optional<std::string> resolve(const std::string &section, const std::string &raw, int depth) const;
};

using SettingsEntries = std::vector<std::pair<std::string, std::string>>;

// "%" doubled, so that the reader gives the text back unchanged.
std::string escapePercent(std::string_view text);
// True when every "%" of a stored value is part of "%%" or the start of a "%(key)s" reference.
bool isValidStoredValue(std::string_view value);
// One "key = value" line, value as stored (already escaped), with its line end; a value spanning lines
// continues on tab-indented lines.
std::string writeSettingsEntry(const std::string &key, const std::string &value);
// One section with its keys in the given order, values as stored (already escaped), followed by an
// empty line. A value spanning lines continues on tab-indented lines.
std::string writeSettingsSection(const std::string &section, const SettingsEntries &entries);

// The text with one key of the section set to a stored value (already escaped) of one line: its line
// replaced, its continuation lines dropped; or the key added after the section's last line; or the
// section added at the end. Everything else stays as it was. Nothing when the text does not read.
std::optional<std::string> withSettingValue(std::string_view text, const std::string &section, const std::string &key,
                                            const std::string &storedValue);
