// The Python 3 sample (urllib.request) and the request as its '…' strings take it.
#include "common/hexdigits.h"
#include "samples/languagesamples.h"
#include "samples/sampletemplate.h"

namespace {
// Builds a Python 3 program that posts the request body and prints the JSON answer. The body slot
// has no quotes around it in the template, because python3Request returns a whole expression,
// quotes included. Session_id must have its final value before wsInput, where that expression is
// evaluated.
constexpr std::string_view python3Template = R"python(#!/usr/bin/env python3
import json
import os
import urllib.request

session_id = ""  # {{sessionComment}}
# {{environmentComment}}
session_id = os.environ.get("ORVWS_SESSION_ID") or session_id

wsAdres = "{{endpoint}}"
wsInput = {{body}}

req = urllib.request.Request(wsAdres,
                             data=wsInput.encode("utf-8"),
                             headers={"Content-Type": "application/json;charset=UTF-8"})

with urllib.request.urlopen(req) as response:
    result = json.loads(response.read().decode("utf-8"))
print(json.dumps(result, indent=4, ensure_ascii=False))
)python";
} // namespace

std::string python3Request(const SampleRequest &request) {
  std::string out;
  for (const RequestPart &part : request.parts) {
    // Every part adds at least its quotes or a name, so out is empty only before the first one.
    // Text, session id, text gives '…' + session_id + '…'.
    if (!out.empty())
      out += " + ";
    if (part.kind != RequestPart::Kind::Text) {
      out += languagesamples::variableName(part.kind);
      continue;
    }
    out += '\'';
    for (const char c : part.text) {
      const auto b = static_cast<unsigned char>(c);
      if (c == '\\' || c == '\'') {
        out += '\\';
        out += c;
      } else if (c == '\n') {
        out += "\\n";
      } else if (c == '\r') {
        out += "\\r";
      } else if (c == '\t') {
        // The bytes are compared unsigned, so UTF-8 bytes from 0x80 up are copied and not taken
        // for control characters. Byte 0x01 becomes \x01, always two digits, so a digit that
        // follows stays text.
        out += "\\t";
      } else if (b < 0x20 || b == 0x7F) {
        out += "\\x";
        out += kHexDigits[b >> 4];
        out += kHexDigits[b & 15];
      } else {
        out += c;
      }
    }
    out += '\'';
  }
  // Without parts the assignment still needs a string to encode.
  return out.empty() ? "''" : out;
}

SampleCode languagesamples::python3Sample(const SampleInput &in) {
  return {fillTemplate(python3Template,
                       {{"sessionComment", sessionComment},
                        {"environmentComment", environmentComment},
                        {"endpoint", doubleQuoted(in.endpoint, Quoting::Python)},
                        {"body", python3Request(sampleRequest(in.request, in.firmCode, in.periodCode, false))}}),
          {},
          {}};
}
