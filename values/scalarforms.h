#pragma once

// The one-line forms of everything but lists and objects (None, True, 12, 1.5, 'text', b'...',
// (1+2j), {1, 2}) and their lengths, for the reply layout's own files. Inline (and static) for the
// kinds that replies hold; bytes, complex numbers and sets are written in scalarforms.cpp.
#include "common/failure.h"
#include "values/jsonwriter.h"
#include "values/quotedtext.h"
#include "values/replyformat.h"
#include "values/valuetext.h"
#include "values/wsvalue.h"

#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>

namespace replylayout {

using Kind = WsValue::Kind;

static inline void appendFloatForm(std::string &out, double d) {
  if (std::isnan(d))
    out.append("nan");
  else if (std::isinf(d))
    out.append(d > 0 ? "inf" : "-inf");
  else
    appendShortestDouble(out, d);
}

static inline void appendIntegerForm(std::string &out, const WsValue &v) {
  if (!appendIntegerDigits(out, v))
    throw WsFailure("cannot lay out the reply: an integer has more than 4300 digits",
                    "Cevap gösterilemedi: içindeki bir tam sayı 4300 basamaktan uzun.");
}

// Written in scalarforms.cpp: kinds that replies do not hold.
void appendBytesForm(std::string &out, const std::string &b);
void appendComplexForm(std::string &out, const WsValue &v);
void appendSetForm(std::string &out, const WsValue &v);

// The one-line form of anything but lists and objects.
static inline void appendScalarForm(std::string &out, const WsValue &v) {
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
    appendComplexForm(out, v);
    break;
  case Kind::Ellipsis:
    out.append("Ellipsis");
    break;
  case Kind::Set:
    appendSetForm(out, v);
    break;
  case Kind::List:
  case Kind::Object:
    out.append(oneLineForm(v)); // a list used as a key
    break;
  }
}

static inline std::size_t utf8Length(std::string_view s) {
  std::size_t n = 0;
  for (char c : s)
    n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Length of the one-line form of anything but lists and objects; scratch is for the forms that are
// written to be measured.
static inline std::size_t scalarLength(const WsValue &v, std::string &scratch) {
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
    scratch.clear();
    appendScalarForm(scratch, v);
    return utf8Length(scratch);
  }
}

} // namespace replylayout
