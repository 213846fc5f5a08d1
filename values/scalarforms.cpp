// The one-line forms of the kinds that replies do not hold: bytes, complex numbers and sets.
#include "values/scalarforms.h"

#include <cmath>
#include <string>

namespace replylayout {

namespace {

// Takes four bits at a time from the highest of the wanted digits down, so 0x1F with two digits
// gives 1 and then f; bits above those digits are dropped.
void appendHex(std::string &out, char32_t c, int digits) {
  for (int k = digits - 1; k >= 0; --k)
    out.push_back(kHexDigits[(c >> (4 * k)) & 15]);
}

// A complex part in the short form of complex numbers (2, 1.5, inf; no ".0").
void appendComplexPart(std::string &out, double d) {
  // The start is kept so that the ".0" test below sees only what this call wrote, not the end of
  // earlier text.
  std::size_t at = out.size();
  appendFloatForm(out, d);
  if (out.size() >= at + 2 && out.compare(out.size() - 2, 2, ".0") == 0)
    out.resize(out.size() - 2);
}

} // namespace

void appendBytesForm(std::string &out, const std::string &b) {
  bool hasApostrophe = b.find('\'') != std::string::npos;
  // Double quotes are used only when they save escaping: the bytes hold an apostrophe and no
  // double quote. With both present the apostrophe delimits and is escaped below.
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

void appendComplexForm(std::string &out, const WsValue &v) {
  // -0.0 equals 0, so the sign bit is tested too: a negative zero real part must take the
  // parenthesised form to keep its sign.
  if (v.realPart() == 0 && !std::signbit(v.realPart())) {
    appendComplexPart(out, v.imagPart());
    out.push_back('j');
  } else {
    out.push_back('(');
    appendComplexPart(out, v.realPart());
    double im = v.imagPart();
    // A negative part brings its own minus. A NaN may have its sign bit set but is written as
    // plain "nan", so it needs the plus as well.
    if (!std::signbit(im) || std::isnan(im))
      out.push_back('+');
    appendComplexPart(out, im);
    out.append("j)");
  }
}

void appendSetForm(std::string &out, const WsValue &v) {
  const auto &els = v.elements();
  if (els.empty()) {
    out.append("set()");
    return;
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
}

} // namespace replylayout
