#pragma once

// Measuring and writing the quoted form of texts ('...' or "...", with backslash escapes), for the
// reply layout's own files. Inline, and static as when they were the layout's own: the layout
// measures and writes every text through these.
#include "values/printablechars.h"

#include "common/hexdigits.h"
#include "values/valuetext.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace replylayout {

// Length of a character inside a quoted form, quotes aside.
inline std::size_t charCost(char32_t c) {
  if (c >= 0x20 && c < 0x7F)
    return c == '\\' ? 2 : 1;
  if (c == '\t' || c == '\n' || c == '\r')
    return 2;
  if (isPrintableFast(c))
    return 1;
  return c < 0x100 ? 4 : c < 0x10000 ? 6 : 10;
}

// Running measure of a piece of text: its quoted length follows from these counts.
struct Measure {
  std::size_t base = 0, apostrophes = 0, quotes = 0;
  std::size_t escaped = 0; // characters other than quotes not written as they are
  void add(char32_t c) {
    if (c == '\'')
      ++apostrophes;
    else if (c == '"')
      ++quotes;
    else
      addCost(charCost(c));
  }
  void addCost(std::size_t cost) {
    base += cost;
    escaped += cost != 1;
  }
  void add(const Measure &m) {
    base += m.base;
    apostrophes += m.apostrophes;
    quotes += m.quotes;
    escaped += m.escaped;
  }
  bool empty() const { return base == 0 && apostrophes == 0 && quotes == 0; }
  std::size_t quotedLength() const {
    if (apostrophes && !quotes)
      return 2 + base + apostrophes;
    return 2 + base + 2 * apostrophes + quotes;
  }
};

// Measure of UTF-8 text.
static inline Measure measureUtf8(std::string_view s) {
  std::size_t base = 0, apostrophes = 0, quotes = 0;
  const char *p = s.data(), *end = s.data() + s.size();
  while (p != end) {
    auto b = static_cast<unsigned char>(*p);
    if (b >= 0x20 && b < 0x7F) {
      ++p;
      if (b == '\'')
        ++apostrophes;
      else if (b == '"')
        ++quotes;
      else
        base += b == '\\' ? 2 : 1;
    } else {
      base += charCost(nextCodePoint(p));
    }
  }
  Measure m;
  m.base = base;
  m.apostrophes = apostrophes;
  m.quotes = quotes;
  return m;
}

// The quoted form of UTF-8 text: apostrophes, unless it holds an apostrophe and no double quote.
static inline void appendQuoted(std::string &out, std::string_view s) {
  bool hasApostrophe = s.find('\'') != std::string_view::npos;
  bool hasQuote = hasApostrophe && s.find('"') != std::string_view::npos;
  const char quote = hasApostrophe && !hasQuote ? '"' : '\'';
  // Written through a small buffer: far cheaper than growing the string a character at a time.
  char buf[512];
  char *w = buf;
  *w++ = quote;
  const char *p = s.data(), *end = s.data() + s.size();
  while (p != end) {
    if (w > buf + sizeof buf - 16) {
      out.append(buf, static_cast<std::size_t>(w - buf));
      w = buf;
    }
    auto b = static_cast<unsigned char>(*p);
    if (b >= 0x20 && b < 0x7F) {
      ++p;
      if (b == '\\' || b == static_cast<unsigned char>(quote))
        *w++ = '\\';
      *w++ = static_cast<char>(b);
      continue;
    }
    const char *start = p;
    char32_t c = nextCodePoint(p);
    if (c == '\t' || c == '\n' || c == '\r') {
      *w++ = '\\';
      *w++ = c == '\t' ? 't' : c == '\n' ? 'n' : 'r';
    } else if (isPrintableFast(c)) {
      while (start != p)
        *w++ = *start++;
    } else {
      int digits = c < 0x100 ? 2 : c < 0x10000 ? 4 : 8;
      *w++ = '\\';
      *w++ = digits == 2 ? 'x' : digits == 4 ? 'u' : 'U';
      for (int k = digits - 1; k >= 0; --k)
        *w++ = kHexDigits[(c >> (4 * k)) & 15];
    }
  }
  *w++ = quote;
  out.append(buf, static_cast<std::size_t>(w - buf));
}

// The quoted form of a measured piece of text: copied as it is when nothing in it needs a backslash.
static inline void appendQuoted(std::string &out, std::string_view s, const Measure &m) {
  const bool doubleQuoted = m.apostrophes && !m.quotes;
  if (m.escaped || (!doubleQuoted && m.apostrophes)) {
    appendQuoted(out, s);
    return;
  }
  const char quote = doubleQuoted ? '"' : '\'';
  out.push_back(quote);
  out.append(s);
  out.push_back(quote);
}

// Adds the next character of a text at p to m; returns it.
static inline char32_t measureNext(const char *&p, Measure &m) {
  auto b = static_cast<unsigned char>(*p);
  if (b >= 0x20 && b < 0x7F) {
    ++p;
    if (b == '\'')
      ++m.apostrophes;
    else if (b == '"')
      ++m.quotes;
    else
      m.addCost(b == '\\' ? 2 : 1);
    return b;
  }
  char32_t c = nextCodePoint(p);
  m.addCost(charCost(c));
  return c;
}

} // namespace replylayout
