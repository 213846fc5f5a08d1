#pragma once

// Long texts in the reply layout, for the layout's own files: a text is written whole when its quoted
// form fits the room left on its line, else broken into quoted pieces, one a line (at its line breaks,
// then between words where a line is too long). Deciding is inline (and static, as when it was the
// layout's own), as the layout asks it of most texts; the breaking itself is in textbreaking.cpp.
#include "values/quotedtext.h"
#include "values/replyformat.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace replylayout {

// A line break and the indent of the next line.
inline void newLine(std::string &out, long long indent) {
  out.push_back('\n');
  out.append(static_cast<std::size_t>(std::max(indent, 0LL)), ' ');
}

// A word of a text being broken: a run of non-whitespace and the whitespace after it.
struct TextWord {
  const char *end;
  Measure measure;
  bool endsLine; // a line break ends it, or the text does
};

// A piece of a broken text, written on a line of its own.
struct TextPiece {
  const char *start, *end;
  Measure measure;
};

// The words and pieces of the text being broken, kept from text to text so that their room stays.
struct TextBreakingScratch {
  std::vector<TextWord> words;
  std::vector<TextPiece> pieces;
};

// Writes the text in quoted pieces, its words already cut into scratch.words (textbreaking.cpp).
void writeBrokenText(std::string &out, std::string_view s, const Measure &total, long long indent, long long allowance,
                     bool top, TextBreakingScratch &scratch);

inline bool isLineBreak(char32_t c) {
  return (c >= 0x0A && c <= 0x0D) || (c >= 0x1C && c <= 0x1E) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

inline bool isSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Cuts a text into words, the last word of each line marked.
static inline void cutWords(std::string_view s, std::vector<TextWord> &words) {
  words.clear();
  const char *p = s.data(), *end = s.data() + s.size();
  while (p != end) {
    TextWord word{p, Measure(), false};
    bool inSpace = false;
    while (p != end) {
      auto b = static_cast<unsigned char>(*p);
      if (b > 0x20 && b < 0x7F) { // the common case: a visible ASCII character
        if (inSpace)
          break;
        ++p;
        if (b == '\'')
          ++word.measure.apostrophes;
        else if (b == '"')
          ++word.measure.quotes;
        else
          word.measure.addCost(b == '\\' ? 2 : 1);
        continue;
      }
      const char *q = p;
      Measure next = word.measure;
      char32_t c = measureNext(q, next);
      bool space = isSpace(c);
      if (inSpace && !space)
        break;
      inSpace = inSpace || space;
      word.measure = next;
      p = q;
      if (isLineBreak(c)) {
        if (c == '\r' && p != end && *p == '\n')
          measureNext(p, word.measure);
        word.endsLine = true;
        break;
      }
    }
    word.end = p;
    word.endsLine = word.endsLine || p == end;
    words.push_back(word);
  }
}

// Writes a text (UTF-8) whole when its quoted form fits room, else breaks it. Its first character goes
// to column indent; allowance characters follow it; top: the text is the whole reply, and its pieces
// go in parentheses.
static inline void writeText(std::string &out, std::string_view s, long long indent, long long allowance, bool top,
                             long long room, TextBreakingScratch &scratch) {
  cutWords(s, scratch.words);
  Measure total;
  for (const TextWord &w : scratch.words)
    total.add(w.measure);
  if (static_cast<long long>(total.quotedLength()) <= room) {
    appendQuoted(out, s, total);
    return;
  }
  writeBrokenText(out, s, total, indent, allowance, top, scratch);
}

} // namespace replylayout
