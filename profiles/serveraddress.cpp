/*
 * Brings a base address to a text that can be compared directly. The address is cut into scheme,
 * authority and path, the authority into host and port, and the host goes through the IPv4 and
 * IPv6 parsers, so that different spellings of one number meet. It is text work without any name
 * lookup: two DNS names of one machine stay different, and a host that neither parser takes is
 * compared as a name.
 */
#include "profiles/serveraddress.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace {
// Done by hand for A to Z, so the locale has no say and the bytes of UTF-8 letters stay as they
// are.
std::string lowerAscii(std::string_view text) {
  std::string lower(text);
  for (char &c : lower)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// Also serves the decimal and octal parts of an IPv4 address, where the caller compares the digit
// with its base.
int hexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// "%4C" as "L": curl takes a host written that way for the letters themselves.
std::string percentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      // Skips both digits, so decoded text is not decoded again: "%254C" gives "%4C", not "L".
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Runs one past the end to add the last piece; "1." gives "1" and "", and an empty text gives
  // one empty part, which the address parsers refuse.
  for (std::size_t i = 0; i <= text.size(); ++i)
    if (i == text.size() || text[i] == separator) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  return parts;
}

// One part of an IPv4 address as the system's resolver reads it: decimal, 0x hexadecimal, 0 octal.
std::optional<std::uint64_t> ipv4Part(std::string_view part) {
  unsigned base = 10;
  // A lone "0x" is too short for this branch and fails as octal on its "x"; a lone "0" passes both
  // tests and stays decimal.
  if (part.size() > 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    base = 16;
    part.remove_prefix(2);
  } else if (part.size() > 1 && part[0] == '0') {
    base = 8;
    part.remove_prefix(1);
  }
  // Twelve digits are at most 48 bits even in base 16, so the value cannot overflow before the
  // caller checks its range.
  if (part.empty() || part.size() > 12)
    return std::nullopt;
  std::uint64_t value = 0;
  for (char c : part) {
    const int digit = hexValue(c);
    // "08" fails here, as 8 is no octal digit, and the host then counts as a name.
    if (digit < 0 || static_cast<unsigned>(digit) >= base)
      return std::nullopt;
    value = value * base + static_cast<unsigned>(digit);
  }
  return value;
}

// "127.0.0.1", "127.1", "2130706433", "0x7f.1": the address, as the resolver takes such hosts.
std::optional<std::uint32_t> ipv4(std::string_view host) {
  const std::vector<std::string_view> parts = split(host, '.');
  if (parts.size() > 4)
    return std::nullopt;
  std::uint64_t address = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const auto value = ipv4Part(parts[i]);
    if (!value)
      return std::nullopt;
    const bool last = i + 1 == parts.size();
    const std::uint64_t limit = last ? (std::uint64_t{1} << (8 * (4 - i))) - 1 : 255;
    if (*value > limit)
      return std::nullopt;
    address = last ? (address << (8 * (4 - i))) | *value : (address << 8) | *value;
  }
  return static_cast<std::uint32_t>(address);
}

// The groups on one side of "::", or of the whole address without one. An empty side gives no
// groups, as on the left of "::1"; an IPv4 tail counts as two.
std::optional<std::vector<std::uint16_t>> ipv6Groups(std::string_view text, bool lastMayBeIpv4) {
  std::vector<std::uint16_t> groups;
  if (text.empty())
    return groups;
  const std::vector<std::string_view> parts = split(text, ':');
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string_view part = parts[i];
    if (lastMayBeIpv4 && i + 1 == parts.size() && part.find('.') != std::string_view::npos) {
      const std::vector<std::string_view> bytes = split(part, '.');
      if (bytes.size() != 4)
        return std::nullopt;
      std::uint32_t address = 0;
      for (std::string_view byte : bytes) {
        if (byte.empty() || byte.size() > 3 || byte.find_first_not_of("0123456789") != std::string_view::npos)
          return std::nullopt;
        // The checks above leave one to three digits, so stoul cannot throw.
        const unsigned value = static_cast<unsigned>(std::stoul(std::string(byte)));
        if (value > 255)
          return std::nullopt;
        address = (address << 8) | value;
      }
      groups.push_back(static_cast<std::uint16_t>(address >> 16));
      groups.push_back(static_cast<std::uint16_t>(address & 0xFFFF));
      continue;
    }
    // An empty part comes from a stray colon, such as a second "::" in "1::2::3", and makes the
    // address invalid.
    if (part.empty() || part.size() > 4)
      return std::nullopt;
    unsigned value = 0;
    for (char c : part) {
      if (hexValue(c) < 0)
        return std::nullopt;
      value = value * 16 + static_cast<unsigned>(hexValue(c));
    }
    groups.push_back(static_cast<std::uint16_t>(value));
  }
  return groups;
}

std::optional<std::array<std::uint16_t, 8>> ipv6(std::string_view host) {
  // The zone is no part of the eight groups: "fe80::1%eth0" is parsed as "fe80::1".
  if (const std::size_t zone = host.find('%'); zone != std::string_view::npos)
    host = host.substr(0, zone);
  const std::size_t gap = host.find("::");
  std::array<std::uint16_t, 8> address{};
  if (gap == std::string_view::npos) {
    const auto groups = ipv6Groups(host, true);
    if (!groups || groups->size() != 8)
      return std::nullopt;
    std::copy(groups->begin(), groups->end(), address.begin());
    return address;
  }
  const auto left = ipv6Groups(host.substr(0, gap), false);
  const auto right = ipv6Groups(host.substr(gap + 2), true);
  // "::" stands for at least one zero group, so at most seven may be written out.
  if (!left || !right || left->size() + right->size() > 7)
    return std::nullopt;
  std::copy(left->begin(), left->end(), address.begin());
  // The right side is aligned to the end: "fe80::1" puts fe80 in group 0 and 1 in group 7, with
  // the zeros of the array between them.
  std::copy(right->begin(), right->end(), address.end() - static_cast<std::ptrdiff_t>(right->size()));
  return address;
}

bool isLoopback(const std::array<std::uint16_t, 8> &address) {
  const bool leadingZeros = address[0] == 0 && address[1] == 0 && address[2] == 0 && address[3] == 0 && address[4] == 0;
  if (leadingZeros && address[5] == 0 && address[6] == 0 && address[7] == 1)
    return true;                                                           // ::1
  return leadingZeros && address[5] == 0xFFFF && (address[6] >> 8) == 127; // ::ffff:127.x.y.z
}

std::string comparableHost(std::string host) {
  // Decoded first, since an escape can give a capital: "%4C" becomes "L" and then "l".
  host = lowerAscii(percentDecoded(host));
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    if (const auto address = ipv6(std::string_view(host).substr(1, host.size() - 2))) {
      if (isLoopback(*address))
        return "localhost";
      std::string text = "[";
      for (std::size_t i = 0; i < address->size(); ++i) {
        static const char digits[] = "0123456789abcdef";
        std::string group;
        // Drops leading zeros but writes one digit for a zero group, so "0db8" and "db8" agree;
        // all eight groups are written, so the place of "::" does not matter.
        for (unsigned value = (*address)[i]; group.empty() || value != 0; value >>= 4)
          group.insert(group.begin(), digits[value & 0xF]);
        text += (i == 0 ? "" : ":") + group;
      }
      return text + "]";
    }
    return host;
  }
  while (host.size() > 1 && host.back() == '.')
    host.pop_back(); // "localhost." is the same name
  if (host == "localhost" || host.ends_with(".localhost") || host == "ip6-localhost" || host == "ip6-loopback")
    return "localhost";
  if (const auto address = ipv4(host)) {
    if ((*address >> 24) == 127)
      return "localhost";
    return std::to_string(*address >> 24) + "." + std::to_string((*address >> 16) & 0xFF) + "." +
           std::to_string((*address >> 8) & 0xFF) + "." + std::to_string(*address & 0xFF);
  }
  return host;
}
} // namespace

std::string comparableAddress(std::string_view address) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!address.empty() && blank(address.front()))
    address.remove_prefix(1);
  while (!address.empty() && blank(address.back()))
    address.remove_suffix(1);

  std::string scheme = "http";
  if (const std::size_t colon = address.find("://"); colon != std::string_view::npos) {
    scheme = lowerAscii(address.substr(0, colon));
    address.remove_prefix(colon + 3);
  }
  // The authority is cut off before "@" is looked for, so an "@" in the path is not taken for the
  // end of a user name.
  const std::size_t authorityEnd = address.find_first_of("/?#");
  std::string_view authority = address.substr(0, authorityEnd);
  std::string path(authorityEnd == std::string_view::npos ? std::string_view() : address.substr(authorityEnd));
  // The last "@" counts, as a password may hold one itself.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);

  std::string_view host = authority;
  std::string_view port;
  // The colons of an IPv6 address must not be taken for the one before a port: in brackets the
  // port follows "]"; without them, several colons that parse as IPv6 are all address; otherwise
  // the last colon starts the port.
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close != std::string_view::npos) {
      host = authority.substr(0, close + 1);
      if (close + 1 < authority.size() && authority[close + 1] == ':')
        port = authority.substr(close + 2);
    }
  } else if (authority.find(':') != authority.rfind(':') && ipv6(authority)) {
    host = authority; // "::1" without its brackets
  } else if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  std::string portText(port);
  // A port of zeros alone becomes "0" rather than an empty text, which would mean no port at all.
  if (portText.find_first_not_of('0') == std::string::npos && !portText.empty())
    portText = "0";
  else
    portText.erase(0, portText.find_first_not_of('0'));
  // Compared after the leading zeros are gone, so ":0443" counts as the https default; http with
  // port 443 keeps it.
  if ((scheme == "http" && portText == "80") || (scheme == "https" && portText == "443"))
    portText.clear();

  std::string hostText(host);
  // A bare IPv6 address gets brackets, because comparableHost tries the IPv6 parser on bracketed
  // hosts alone.
  if (hostText.size() > 2 && hostText.front() != '[' && hostText.find(':') != std::string::npos)
    hostText = "[" + hostText + "]";
  while (!path.empty() && path.back() == '/')
    path.pop_back();
  return scheme + "://" + comparableHost(hostText) + (portText.empty() ? "" : ":" + portText) + path;
}

bool sameServerAddress(std::string_view a, std::string_view b) {
  const auto blank = [](std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; };
  return !blank(a) && !blank(b) && comparableAddress(a) == comparableAddress(b);
}
