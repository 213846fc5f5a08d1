/*
 * Turns a value tree into JSON text by appending to one output string. writeJson walks lists and
 * objects with its own stack and passes leaves and object keys to writeScalar, which hands
 * integers, finite floats and texts to their own formatters. A value that cannot be written throws
 * WsFailure with an English and a Turkish message, and the partial text is lost with it.
 */
#include "values/jsonwriter.h"

#include "common/failure.h"
#include "common/hexdigits.h"
#include "values/valuetext.h"

#include <charconv>
#include <cmath>

// Splits the number into sign, bare digits and exponent, then lays these out again: plain notation
// for exponents from -4 to 15, scientific otherwise. The input must be finite, since the parsing
// relies on finding an 'e'.
void appendShortestDouble(std::string &out, double d) {
  // The shortest round-trip digits come from to_chars in scientific form, e.g. "1.2345e+17".
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
  if (!s.empty() && s.front() == '-') {
    out.push_back('-');
    s.remove_prefix(1);
  }
  // For "1.2345e+17" epos is 6, digits becomes "12345" and exp 17. For "1e+16" epos is 1: there is
  // no point and no fraction to copy.
  std::size_t epos = s.find('e');
  std::string digits;
  digits.push_back(s[0]);
  if (epos > 1)
    digits.append(s.substr(2, epos - 2));
  int exp = 0;
  // from_chars rejects a leading plus, so it is stepped over; a minus is left for it to read.
  std::from_chars(s.data() + epos + 1 + (s[epos + 1] == '+'), s.data() + s.size(), exp);
  if (exp >= -4 && exp < 16) {
    if (exp < 0) {
      out.append("0.");
      // 1.5e-04 has exp -4, so three zeros go before "15", giving 0.00015.
      out.append(static_cast<std::size_t>(-exp - 1), '0');
      out.append(digits);
    } else {
      auto intLen = static_cast<std::size_t>(exp) + 1;
      // 1.5e+03 has digits "15" and intLen 4, so two zeros are added: 1500.0. Zero comes out as
      // 0.0. The ".0" keeps whole floats distinct from integers.
      if (digits.size() <= intLen) {
        out.append(digits);
        out.append(intLen - digits.size(), '0');
        out.append(".0");
      } else {
        // 1.25e+01 has intLen 2, so "125" splits into 12.5.
        out.append(digits, 0, intLen);
        out.push_back('.');
        out.append(digits, intLen);
      }
    }
  } else {
    out.push_back(digits[0]);
    if (digits.size() > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    out.push_back(exp < 0 ? '-' : '+');
    int a = exp < 0 ? -exp : exp;
    // Pads the exponent to two digits, as in 1.5e-07.
    if (a < 10)
      out.push_back('0');
    out.append(std::to_string(a));
  }
}

std::string shortestDouble(double d) {
  std::string s;
  appendShortestDouble(s, d);
  return s;
}

// Returns false, with out untouched, when the integer has more than kMaxIntegerDigits digits; the
// caller decides how to report it.
bool appendIntegerDigits(std::string &out, const WsValue &v) {
  if (v.fitsInt64()) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v.asInt64());
    out.append(buf, res.ptr);
    return true;
  }
  const mpz_class big = v.asInteger();
  mpz_srcptr z = big.get_mpz_t();
  std::size_t estimate = mpz_sizeinbase(z, 10); // exact or one too many
  // Refuses huge integers before the costly conversion. The extra one allows for the estimate: a
  // number of exactly 4300 digits may be estimated at 4301 and must reach the exact test below.
  if (estimate > kMaxIntegerDigits + 1)
    return false;
  // mpz_get_str needs room for a minus sign and a terminating null beyond the digits; the resize
  // afterwards trims what was not used.
  std::string digits(estimate + 2, '\0');
  mpz_get_str(digits.data(), 10, z);
  digits.resize(std::char_traits<char>::length(digits.data()));
  if (digits.size() - (digits[0] == '-') > kMaxIntegerDigits)
    return false;
  out.append(digits);
  return true;
}

namespace {

void appendU16Escape(std::string &out, unsigned u) {
  const char escape[6] = {
      '\\', 'u', kHexDigits[(u >> 12) & 15], kHexDigits[(u >> 8) & 15], kHexDigits[(u >> 4) & 15], kHexDigits[u & 15]};
  out.append(escape, sizeof escape);
}

void appendJsonText(std::string &out, std::string_view s) {
  out.push_back('"');
  const char *p = s.data(), *end = s.data() + s.size();
  while (p != end) {
    // Runs of characters written as they are go in one piece.
    const char *run = p;
    while (p != end && static_cast<unsigned char>(*p) >= 0x20 && static_cast<unsigned char>(*p) <= 0x7E && *p != '"' &&
           *p != '\\')
      ++p;
    out.append(run, static_cast<std::size_t>(p - run));
    if (p == end)
      break;
    // Decodes a whole UTF-8 sequence and has to move p past it, as nothing else advances p after a
    // run stops.
    char32_t c = nextCodePoint(p);
    switch (c) {
    case '"':
      out.append("\\\"");
      break;
    case '\\':
      out.append("\\\\");
      break;
    case '\n':
      out.append("\\n");
      break;
    case '\r':
      out.append("\\r");
      break;
    case '\t':
      out.append("\\t");
      break;
    case '\b':
      out.append("\\b");
      break;
    case '\f':
      out.append("\\f");
      break;
    default:
      if (c >= 0x20 && c <= 0x7E) {
        out.push_back(static_cast<char>(c));
      } else if (c > 0xFFFF) {
        // JSON escapes hold 16 bits, so larger code points become a surrogate pair: U+1F600 leaves
        // v = 0xF600, giving units 0xD83D and 0xDE00.
        char32_t v = c - 0x10000;
        appendU16Escape(out, 0xD800 + (v >> 10));
        appendU16Escape(out, 0xDC00 + (v & 0x3FF));
      } else {
        appendU16Escape(out, c);
      }
    }
  }
  out.push_back('"');
}

[[noreturn]] void cannotWrite(const WsValue &v, bool asKey) {
  const std::string what = kindDescription(v);
  const std::string kind = kindDescriptionTurkish(v);
  if (asKey)
    throw WsFailure("cannot write JSON: an object key must be a text, number, boolean or null, not " + what,
                    "JSON yazılamadı: nesne anahtarı metin, sayı, mantıksal değer ya da None olmalı, " + kind +
                        " olamaz.");
  throw WsFailure("cannot write JSON: " + what + " has no JSON form",
                  "JSON yazılamadı: " + kind + " JSON'da yazılamaz; istek metninde başka bir değer kullanın.");
}

// JSON keys must be strings, so with asKey set null, booleans and numbers are wrapped in quotes:
// the key 1 becomes "1". Texts bring their own quotes either way.
void writeScalar(std::string &out, const WsValue &v, bool asKey) {
  switch (v.kind()) {
  case WsValue::Kind::Null:
    out.append(asKey ? "\"null\"" : "null");
    break;
  case WsValue::Kind::Boolean:
    out.append(v.asBool() ? (asKey ? "\"true\"" : "true") : (asKey ? "\"false\"" : "false"));
    break;
  case WsValue::Kind::Integer:
    if (asKey)
      out.push_back('"');
    if (!appendIntegerDigits(out, v))
      throw WsFailure("cannot write JSON: an integer has more than 4300 digits",
                      "JSON yazılamadı: tam sayı 4300 basamaktan uzun.");
    if (asKey)
      out.push_back('"');
    break;
  case WsValue::Kind::Float: {
    if (asKey)
      out.push_back('"');
    double d = v.asDouble();
    // NaN and the infinities are split off here because appendShortestDouble cannot parse them.
    if (std::isnan(d))
      out.append("NaN");
    else if (std::isinf(d))
      out.append(d > 0 ? "Infinity" : "-Infinity");
    else
      appendShortestDouble(out, d);
    if (asKey)
      out.push_back('"');
    break;
  }
  case WsValue::Kind::Text:
    appendJsonText(out, v.utf8View());
    break;
  default:
    cannotWrite(v, asKey);
  }
}

} // namespace

std::string writeJson(const WsValue &value, std::size_t sizeHint) {
  std::string out;
  out.reserve(sizeHint);
  // An explicit stack keeps deep trees from exhausting the call stack.
  struct Frame {
    const WsValue *v;
    std::size_t next;
  };
  std::vector<Frame> stack;
  // Writes a scalar completely, but for a container only the opening bracket; the loop below
  // writes its children and closes it. Frames point into the caller's tree, which must stay
  // unchanged meanwhile.
  auto begin = [&](const WsValue &v) {
    switch (v.kind()) {
    case WsValue::Kind::List:
      out.push_back('[');
      stack.push_back({&v, 0});
      break;
    case WsValue::Kind::Object:
      out.push_back('{');
      stack.push_back({&v, 0});
      break;
    default:
      writeScalar(out, v, false);
    }
  };
  // A scalar root leaves the stack empty and the loop is skipped. A list holding 1 and an empty
  // object yields "[1, {}]".
  begin(value);
  while (!stack.empty()) {
    Frame &f = stack.back();
    if (f.v->kind() == WsValue::Kind::List) {
      const auto &els = f.v->elements();
      if (f.next == els.size()) {
        out.push_back(']');
        stack.pop_back();
        continue;
      }
      if (f.next > 0)
        out.append(", ");
      // next moves on before begin runs, because a nested container pushes a frame and may
      // relocate the stack.
      const WsValue &e = els[f.next++];
      begin(e); // may invalidate f
    } else {
      const auto &ms = f.v->members();
      if (f.next == ms.size()) {
        out.push_back('}');
        stack.pop_back();
        continue;
      }
      if (f.next > 0)
        out.append(", ");
      const auto &m = ms[f.next++];
      writeScalar(out, m.first, true);
      out.append(": ");
      begin(m.second);
    }
  }
  return out;
}
