#include "wsclient/values/replyformat.h"

#include "common/failure.h"
#include "wsclient/values/jsonwriter.h"
#include "wsclient/values/valuetext.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <unicode/uchar.h>

namespace {

bool printableByCategory(char32_t c) {
  switch (u_charType(static_cast<UChar32>(c))) {
  case U_CONTROL_CHAR:
  case U_FORMAT_CHAR:
  case U_SURROGATE:
  case U_PRIVATE_USE_CHAR:
  case U_UNASSIGNED:
  case U_LINE_SEPARATOR:
  case U_PARAGRAPH_SEPARATOR:
  case U_SPACE_SEPARATOR:
    return false;
  default:
    return true;
  }
}

// The test for the most common characters, looked up once (before the first layout).
constexpr char32_t kPrintableTableSize = 0x3000;
std::array<bool, kPrintableTableSize> printableTable;
std::once_flag printableTableFilled;

void fillPrintableTable() {
  std::call_once(printableTableFilled, [] {
    for (char32_t c = 0; c < kPrintableTableSize; ++c)
      printableTable[c] = c == ' ' || printableByCategory(c);
  });
}

// Only after fillPrintableTable().
inline bool isPrintableFast(char32_t c) {
  if (c < kPrintableTableSize)
    return printableTable[c];
  return c <= 0x10FFFF && printableByCategory(c);
}

} // namespace

bool isPrintableChar(char32_t c) {
  fillPrintableTable();
  return isPrintableFast(c);
}

namespace {

using Kind = WsValue::Kind;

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

const char kHex[] = "0123456789abcdef";

void appendHex(std::string &out, char32_t c, int digits) {
  for (int k = digits - 1; k >= 0; --k)
    out.push_back(kHex[(c >> (4 * k)) & 15]);
}

// Measure of UTF-8 text.
Measure measureUtf8(std::string_view s) {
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
void appendQuoted(std::string &out, std::string_view s) {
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
        *w++ = kHex[(c >> (4 * k)) & 15];
    }
  }
  *w++ = quote;
  out.append(buf, static_cast<std::size_t>(w - buf));
}

// The quoted form of a measured piece of text: copied as it is when nothing in it needs a backslash.
void appendQuoted(std::string &out, std::string_view s, const Measure &m) {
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

void appendFloatForm(std::string &out, double d) {
  if (std::isnan(d))
    out.append("nan");
  else if (std::isinf(d))
    out.append(d > 0 ? "inf" : "-inf");
  else
    appendShortestDouble(out, d);
}

// A complex part in the short form of complex numbers (2, 1.5, inf; no ".0").
void appendComplexPart(std::string &out, double d) {
  std::size_t at = out.size();
  appendFloatForm(out, d);
  if (out.size() >= at + 2 && out.compare(out.size() - 2, 2, ".0") == 0)
    out.resize(out.size() - 2);
}

void appendBytesForm(std::string &out, const std::string &b) {
  bool hasApostrophe = b.find('\'') != std::string::npos;
  char quote = hasApostrophe && b.find('"') == std::string::npos ? '"' : '\'';
  out.push_back('b');
  out.push_back(quote);
  for (unsigned char c : b) {
    if (c == '\\' || c == static_cast<unsigned char>(quote)) {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c == '\t') {
      out.append("\\t");
    } else if (c == '\n') {
      out.append("\\n");
    } else if (c == '\r') {
      out.append("\\r");
    } else if (c < 0x20 || c >= 0x7F) {
      out.append("\\x");
      appendHex(out, c, 2);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out.push_back(quote);
}

void appendIntegerForm(std::string &out, const WsValue &v) {
  if (!appendIntegerDigits(out, v))
    throw WsFailure("cannot lay out the reply: an integer has more than 4300 digits",
                    "Cevap gösterilemedi: içindeki bir tam sayı 4300 basamaktan uzun.");
}

std::size_t utf8Length(std::string_view s) {
  std::size_t n = 0;
  for (char c : s)
    n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Order of object keys: texts by code point; other keys (never in replies) by kind, numbers by value.
int keyRank(const WsValue &k) {
  switch (k.kind()) {
  case Kind::Boolean:
  case Kind::Integer:
  case Kind::Float:
    return 0;
  case Kind::Text:
    return 1;
  default:
    return 2 + static_cast<int>(k.kind());
  }
}

double numericValue(const WsValue &k) {
  if (k.kind() == Kind::Boolean)
    return k.asBool() ? 1 : 0;
  if (k.kind() == Kind::Integer)
    return k.asInteger().get_d();
  return k.asDouble();
}

bool keyLess(const WsValue &a, const WsValue &b) {
  if (a.kind() == Kind::Text && b.kind() == Kind::Text)
    return a.utf8View() < b.utf8View(); // UTF-8 byte order is code point order
  int ra = keyRank(a), rb = keyRank(b);
  if (ra != rb)
    return ra < rb;
  if (ra == 0)
    return numericValue(a) < numericValue(b);
  return false;
}

// Lays out a tree: each list and object is written on one line when that fits, else broken.
class Layout {
public:
  explicit Layout(const WsValue &root) : root_(root) { fillPrintableTable(); }

  std::string oneLine() {
    std::string out;
    writeOneLine(out, root_);
    return out;
  }

  std::string format(std::size_t sizeHint) {
    out_.reserve(sizeHint);
    formatValue(root_, 0, 0, true, 0);
    return std::move(out_);
  }

  void formatTo(const std::function<void(std::string_view)> &write) {
    write_ = &write;
    out_.reserve(kChunk + 4096);
    formatValue(root_, 0, 0, true, 0);
    if (!out_.empty())
      write(out_);
  }

private:
  // The sorted order of an object's members and the lengths of their keys. Replies repeat the same
  // keys (shared texts) record after record, so the last few shapes are remembered.
  struct Shape {
    std::vector<const void *> keys;
    std::vector<std::uint32_t> order;
    std::vector<std::uint32_t> keyLengths;
  };

  const Shape &shapeOf(const WsValue &object) {
    const auto &ms = object.members();
    std::size_t n = ms.size();
    bool cacheable = true;
    for (const auto &m : ms)
      cacheable = cacheable && m.first.isText();
    if (cacheable) {
      for (const Shape &shape : shapes_) {
        if (shape.keys.size() != n || n == 0)
          continue;
        std::size_t i = 0;
        while (i < n && shape.keys[i] == ms[i].first.utf8View().data())
          ++i;
        if (i == n)
          return shape;
      }
    }
    Shape &shape = cacheable ? shapes_[nextShape_++ % shapes_.size()] : scratchShape_;
    shape.keys.resize(n);
    shape.order.resize(n);
    shape.keyLengths.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      shape.keys[i] = cacheable ? ms[i].first.utf8View().data() : nullptr;
      shape.order[i] = static_cast<std::uint32_t>(i);
    }
    auto less = [&](std::uint32_t a, std::uint32_t b) { return keyLess(ms[a].first, ms[b].first); };
    if (!std::is_sorted(shape.order.begin(), shape.order.end(), less))
      std::stable_sort(shape.order.begin(), shape.order.end(), less);
    for (std::size_t i = 0; i < n; ++i)
      shape.keyLengths[i] = static_cast<std::uint32_t>(scalarLength(ms[shape.order[i]].first));
    return shape;
  }

  // Pushes an object's member order and key lengths on the order stack; returns where they start.
  std::size_t pushShape(const WsValue &object) {
    const Shape &shape = shapeOf(object);
    std::size_t at = orders_.size();
    orders_.insert(orders_.end(), shape.order.begin(), shape.order.end());
    keyLengths_.insert(keyLengths_.end(), shape.keyLengths.begin(), shape.keyLengths.end());
    return at;
  }
  void popShape(std::size_t at) {
    orders_.resize(at);
    keyLengths_.resize(at);
  }

  static bool isContainer(const WsValue &v) { return v.kind() == Kind::List || v.kind() == Kind::Object; }

  [[noreturn]] static void tooDeep() {
    throw WsFailure(
        "cannot lay out the reply: it is nested deeper than " + std::to_string(kReplyLayoutMaxDepth) + " levels",
        "Cevap gösterilemedi: " + std::to_string(kReplyLayoutMaxDepth) + " düzeyden daha derin iç içe yapı içeriyor.");
  }

  // The length of the one-line form when it is at most limit; otherwise some number above limit.
  // The walk stops as soon as the limit is passed, so a check never costs more than a line's worth,
  // and no one-line form is built or measured in full at every level.
  long long lengthUpTo(const WsValue &v, long long limit) {
    Kind kind = v.kind();
    if (kind != Kind::Text && kind != Kind::List && kind != Kind::Object)
      return static_cast<long long>(scalarLength(v));
    if (limit < 2) // texts, lists and objects take at least two characters
      return limit + 1;
    if (kind == Kind::Text) {
      // at least one character a code point, a code point at most four bytes
      if (2 + static_cast<long long>(v.utf8View().size() / 4) > limit)
        return limit + 1;
      return static_cast<long long>(scalarLength(v));
    }
    long long total = 2;
    if (kind == Kind::List) {
      const auto &els = v.elements();
      for (std::size_t i = 0; i < els.size() && total <= limit; ++i)
        total += (i ? 2 : 0) + lengthUpTo(els[i], limit - total - (i ? 2 : 0));
    } else {
      const auto &ms = v.members();
      for (std::size_t i = 0; i < ms.size() && total <= limit; ++i) {
        total += (i ? 2 : 0) + lengthUpTo(ms[i].first, limit - total) + 2;
        if (total <= limit)
          total += lengthUpTo(ms[i].second, limit - total);
      }
    }
    return total;
  }

  void writeOneLine(std::string &out, const WsValue &v, int depth = 0) {
    if ((v.kind() == Kind::List || v.kind() == Kind::Object) && depth >= kReplyLayoutMaxDepth)
      tooDeep();
    if (v.kind() == Kind::List) {
      out.push_back('[');
      const auto &els = v.elements();
      for (std::size_t i = 0; i < els.size(); ++i) {
        if (i)
          out.append(", ");
        writeOneLine(out, els[i], depth + 1);
      }
      out.push_back(']');
    } else if (v.kind() == Kind::Object) {
      out.push_back('{');
      const auto &ms = v.members();
      std::size_t at = pushShape(v);
      for (std::size_t i = 0; i < ms.size(); ++i) {
        if (i)
          out.append(", ");
        const auto &m = ms[orders_[at + i]];
        appendScalarForm(out, m.first);
        out.append(": ");
        writeOneLine(out, m.second, depth + 1);
      }
      popShape(at);
      out.push_back('}');
    } else {
      appendScalarForm(out, v);
    }
  }

  void newLine(long long indent) {
    out_.push_back('\n');
    out_.append(static_cast<std::size_t>(std::max(indent, 0LL)), ' ');
  }

  // Writes one value whose first character goes to column indent; allowance characters follow it.
  // depth counts the lists and objects around the value.
  void formatValue(const WsValue &v, long long indent, long long allowance, bool top, int depth) {
    // Handing the text on here is safe: nothing before this point is taken back.
    if (write_ && out_.size() >= kChunk) {
      (*write_)(out_);
      out_.clear();
    }
    long long room = kReplyLayoutWidth - indent - allowance;
    if (!isContainer(v)) {
      // A text whose quoted form may be too long is measured, and broken when it is.
      if (v.kind() == Kind::Text && !v.utf8View().empty() &&
          2 + 4 * static_cast<long long>(v.utf8View().size()) > room) { // at most 4 characters a byte
        formatText(v.utf8View(), indent, allowance, top, room);
        return;
      }
      appendScalarForm(out_, v);
      return;
    }
    if (depth >= kReplyLayoutMaxDepth)
      tooDeep();
    if (lengthUpTo(v, room) <= room) {
      writeOneLine(out_, v, depth);
      return;
    }
    std::size_t count = v.countElements();
    if (v.kind() == Kind::List) {
      out_.push_back('[');
      const auto &els = v.elements();
      for (std::size_t i = 0; i < count; ++i) {
        if (i) {
          out_.push_back(',');
          newLine(indent + 1);
        }
        formatValue(els[i], indent + 1, i + 1 == count ? allowance + 1 : 1, false, depth + 1);
      }
      out_.push_back(']');
    } else {
      out_.push_back('{');
      const auto &ms = v.members();
      std::size_t at = pushShape(v);
      for (std::size_t i = 0; i < count; ++i) {
        if (i) {
          out_.push_back(',');
          newLine(indent + 1);
        }
        const auto &m = ms[orders_[at + i]];
        appendScalarForm(out_, m.first);
        out_.append(": ");
        formatValue(m.second, indent + 1 + keyLengths_[at + i] + 2, i + 1 == count ? allowance + 1 : 1, false,
                    depth + 1);
      }
      popShape(at);
      out_.push_back('}');
    }
  }

  // Length of the one-line form of anything but lists and objects.
  std::size_t scalarLength(const WsValue &v) {
    switch (v.kind()) {
    case Kind::Text:
      return measureUtf8(v.utf8View()).quotedLength();
    case Kind::Null:
      return 4;
    case Kind::Boolean:
      return v.asBool() ? 4 : 5;
    case Kind::Integer:
      if (v.fitsInt64()) {
        long long i = v.asInt64();
        std::size_t digits = i < 0 ? 2 : 1;
        for (unsigned long long m = i < 0 ? 0ULL - static_cast<unsigned long long>(i) : i; m >= 10; m /= 10)
          ++digits;
        return digits;
      }
      [[fallthrough]];
    default:
      scratch_.clear();
      appendScalarForm(scratch_, v);
      return utf8Length(scratch_);
    }
  }

  // The one-line form of anything but lists and objects.
  void appendScalarForm(std::string &out, const WsValue &v) {
    switch (v.kind()) {
    case Kind::Null:
      out.append("None");
      break;
    case Kind::Boolean:
      out.append(v.asBool() ? "True" : "False");
      break;
    case Kind::Integer:
      appendIntegerForm(out, v);
      break;
    case Kind::Float:
      appendFloatForm(out, v.asDouble());
      break;
    case Kind::Text:
      appendQuoted(out, v.utf8View());
      break;
    case Kind::Bytes:
      appendBytesForm(out, v.asBytes());
      break;
    case Kind::Complex:
      if (v.realPart() == 0 && !std::signbit(v.realPart())) {
        appendComplexPart(out, v.imagPart());
        out.push_back('j');
      } else {
        out.push_back('(');
        appendComplexPart(out, v.realPart());
        double im = v.imagPart();
        if (!std::signbit(im) || std::isnan(im))
          out.push_back('+');
        appendComplexPart(out, im);
        out.append("j)");
      }
      break;
    case Kind::Ellipsis:
      out.append("Ellipsis");
      break;
    case Kind::Set: {
      const auto &els = v.elements();
      if (els.empty()) {
        out.append("set()");
        break;
      }
      out.push_back('{');
      for (std::size_t i = 0; i < els.size(); ++i) {
        if (i)
          out.append(", ");
        if (els[i].kind() == Kind::List)
          out.append(oneLineForm(els[i]));
        else
          appendScalarForm(out, els[i]);
      }
      out.push_back('}');
      break;
    }
    case Kind::List:
    case Kind::Object:
      out.append(oneLineForm(v)); // a list used as a key
      break;
    }
  }

  static bool isLineBreak(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || (c >= 0x1C && c <= 0x1E) || c == 0x85 || c == 0x2028 || c == 0x2029;
  }

  static bool isSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
  }

  // Adds the next character of a text at p to m; returns it.
  static char32_t measureNext(const char *&p, Measure &m) {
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

  // A word of a text being broken: a run of non-whitespace and the whitespace after it.
  struct Word {
    const char *end;
    Measure measure;
    bool endsLine; // a line break ends it, or the text does
  };

  // Cuts a text into words, the last word of each line marked.
  void cutWords(std::string_view s) {
    words_.clear();
    const char *p = s.data(), *end = s.data() + s.size();
    while (p != end) {
      Word word{p, Measure(), false};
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
      words_.push_back(word);
    }
  }

  // Writes a text (UTF-8) whole when its quoted form fits room, else breaks it into quoted pieces: at
  // its line breaks, then between words where a line is too long.
  void formatText(std::string_view s, long long indent, long long allowance, bool top, long long room) {
    cutWords(s);
    Measure total;
    for (const Word &w : words_)
      total.add(w.measure);
    if (static_cast<long long>(total.quotedLength()) <= room) {
      appendQuoted(out_, s, total);
      return;
    }
    if (top) {
      indent += 1;
      allowance += 1;
    }

    pieces_.clear();
    long long width = kReplyLayoutWidth - indent;
    long long lineWidth = width;
    const char *lineStart = s.data();
    for (std::size_t first = 0; first < words_.size();) {
      std::size_t last = first; // the line's words: first to last
      Measure line = words_[first].measure;
      while (!words_[last].endsLine)
        line.add(words_[++last].measure);
      const char *lineEnd = words_[last].end;
      bool lastLine = last + 1 == words_.size();
      if (lastLine)
        lineWidth -= allowance;
      if (static_cast<long long>(line.quotedLength()) <= lineWidth) {
        pieces_.push_back({lineStart, lineEnd, line});
      } else {
        long long wordWidth = width;
        const char *pieceStart = lineStart, *pieceEnd = lineStart;
        Measure current;
        for (std::size_t k = first; k <= last; ++k) {
          const Word &word = words_[k];
          if (lastLine && k == last)
            wordWidth -= allowance;
          Measure candidate = current;
          candidate.add(word.measure);
          if (static_cast<long long>(candidate.quotedLength()) > wordWidth) {
            if (pieceEnd > pieceStart)
              pieces_.push_back({pieceStart, pieceEnd, current});
            pieceStart = pieceEnd;
            current = word.measure;
          } else {
            current = candidate;
          }
          pieceEnd = word.end;
        }
        if (pieceEnd > pieceStart)
          pieces_.push_back({pieceStart, pieceEnd, current});
      }
      lineStart = lineEnd;
      first = last + 1;
    }
    if (pieces_.size() == 1) {
      appendQuoted(out_, s, total);
      return;
    }
    if (top)
      out_.push_back('(');
    for (std::size_t k = 0; k < pieces_.size(); ++k) {
      if (k)
        newLine(indent);
      const Piece &piece = pieces_[k];
      appendQuoted(out_, std::string_view(piece.start, static_cast<std::size_t>(piece.end - piece.start)),
                   piece.measure);
    }
    if (top)
      out_.push_back(')');
  }

  static constexpr std::size_t kChunk = 64 * 1024;
  const WsValue &root_;
  const std::function<void(std::string_view)> *write_ = nullptr;
  std::vector<std::uint32_t> orders_, keyLengths_;
  std::string out_;
  std::string scratch_;
  // Of the text being broken.
  struct Piece {
    const char *start, *end;
    Measure measure;
  };
  std::vector<Word> words_;
  std::vector<Piece> pieces_;
  std::array<Shape, 4> shapes_;
  Shape scratchShape_;
  std::size_t nextShape_ = 0;
};

} // namespace

std::string formatReply(const WsValue &value, std::size_t sizeHint) { return Layout(value).format(sizeHint); }

namespace {

bool isLaidOutAsWritten(const WsValue &v) {
  switch (v.kind()) {
  case Kind::Null:
  case Kind::Boolean:
  case Kind::Float:
  case Kind::Text:
    return true;
  case Kind::Integer:
    return v.fitsInt64() || mpz_sizeinbase(v.asInteger().get_mpz_t(), 10) <= kMaxIntegerDigits;
  default:
    return false;
  }
}

// True when the layout cannot fail: no container too deep, no integer too long. Trees of other kinds
// (sets, bytes and the like never come in replies) count as unsure.
bool layoutCannotFail(const WsValue &root) {
  std::vector<std::pair<const WsValue *, int>> stack{{&root, 0}};
  while (!stack.empty()) {
    auto [v, depth] = stack.back();
    stack.pop_back();
    if (v->kind() == Kind::List) {
      if (depth >= kReplyLayoutMaxDepth)
        return false;
      for (const WsValue &e : v->elements())
        if (e.isContainer())
          stack.emplace_back(&e, depth + 1);
        else if (!isLaidOutAsWritten(e))
          return false;
    } else if (v->kind() == Kind::Object) {
      if (depth >= kReplyLayoutMaxDepth)
        return false;
      for (const auto &m : v->members()) {
        if (!isLaidOutAsWritten(m.first))
          return false;
        if (m.second.isContainer())
          stack.emplace_back(&m.second, depth + 1);
        else if (!isLaidOutAsWritten(m.second))
          return false;
      }
    } else if (!isLaidOutAsWritten(*v)) {
      return false;
    }
  }
  return true;
}

} // namespace

void formatReplyTo(const WsValue &value, const std::function<void(std::string_view)> &write) {
  // A failure must come before the first piece, as it does for formatReply.
  if (!layoutCannotFail(value)) {
    const std::string text = formatReply(value);
    write(text);
    return;
  }
  Layout(value).formatTo(write);
}

std::string oneLineForm(const WsValue &value) { return Layout(value).oneLine(); }
