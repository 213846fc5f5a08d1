#include "profiles/profile.h"

#include "common/utf8sequence.h"
#include "profiles/serveraddress.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace {
constexpr std::size_t kMaxNameChars = 64;

std::size_t codePoints(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Where the password of the address's user information lies ("SECRET" of "http://demo:SECRET@host/");
// nothing when it has none. The user information ends at the last "@" before the path.
std::optional<std::pair<std::size_t, std::size_t>> passwordSpan(std::string_view address) {
  const std::size_t separator = address.find("://");
  if (separator == std::string_view::npos)
    return std::nullopt;
  const std::size_t authority = separator + 3;
  const std::size_t authorityEnd = std::min(address.find_first_of("/?#", authority), address.size());
  const std::string_view hostPart = address.substr(authority, authorityEnd - authority);
  const std::size_t at = hostPart.rfind('@');
  if (at == std::string_view::npos)
    return std::nullopt;
  const std::size_t colon = hostPart.find(':');
  if (colon == std::string_view::npos || colon > at || colon + 1 == at)
    return std::nullopt;
  return std::make_pair(authority + colon + 1, at - colon - 1);
}
} // namespace

std::string profileNameProblem(std::string_view name) {
  if (name.empty())
    return "the profile name is empty";
  if (!isWellFormedUtf8(name))
    return "the profile name is not UTF-8 text";
  if (codePoints(name) > kMaxNameChars)
    return "the profile name is longer than 64 characters";
  for (const char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      return "the profile name holds a control character";
  if (name.front() == ' ' || name.back() == ' ')
    return "the profile name begins or ends with a space";
  if (name == "DEFAULT")
    return "DEFAULT cannot name a profile";
  return {};
}

std::optional<std::string> normalisedColour(std::string_view colour) {
  static const std::array<std::pair<std::string_view, std::string_view>, 15> names = {{
      {"kırmızı", "#d32f2f"},
      {"red", "#d32f2f"},
      {"turuncu", "#ef6c00"},
      {"orange", "#ef6c00"},
      {"sarı", "#f9a825"},
      {"yellow", "#f9a825"},
      {"yeşil", "#2e7d32"},
      {"green", "#2e7d32"},
      {"mavi", "#1565c0"},
      {"blue", "#1565c0"},
      {"mor", "#6a1b9a"},
      {"purple", "#6a1b9a"},
      {"gri", "#616161"},
      {"grey", "#616161"},
      {"gray", "#616161"},
  }};
  if (colour.empty())
    return std::string();
  std::string lower(colour);
  for (char &c : lower)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  for (const auto &[name, hex] : names)
    if (lower == name)
      return std::string(hex);
  if (lower.front() != '#' || !std::all_of(lower.begin() + 1, lower.end(), isHex))
    return std::nullopt;
  if (lower.size() == 7)
    return lower;
  if (lower.size() == 4)
    return std::string{'#', lower[1], lower[1], lower[2], lower[2], lower[3], lower[3]};
  return std::nullopt;
}

std::string shownColour(const Profile &profile) {
  if (!profile.colour.empty())
    return profile.colour;
  return profile.live ? "#d32f2f" : std::string();
}

bool addressHoldsPassword(std::string_view address) { return passwordSpan(address).has_value(); }

std::string addressWithPasswordMasked(std::string_view address) {
  std::string masked(address);
  if (const auto span = passwordSpan(address))
    masked.replace(span->first, span->second, "***");
  return masked;
}

const Profile *findProfile(const std::vector<Profile> &profiles, std::string_view name) {
  const auto found = std::find_if(profiles.begin(), profiles.end(), [&](const Profile &p) { return p.name == name; });
  return found == profiles.end() ? nullptr : &*found;
}

Profile *findProfile(std::vector<Profile> &profiles, std::string_view name) {
  const auto found = std::find_if(profiles.begin(), profiles.end(), [&](const Profile &p) { return p.name == name; });
  return found == profiles.end() ? nullptr : &*found;
}

const Profile *liveProfileAt(const std::vector<Profile> &profiles, std::string_view address) {
  const auto found = std::find_if(profiles.begin(), profiles.end(),
                                  [&](const Profile &p) { return p.live && sameServerAddress(p.address, address); });
  return found == profiles.end() ? nullptr : &*found;
}
