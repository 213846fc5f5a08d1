// The Python sample (Python 2, urllib2) and the request as its """…""" % locals() string takes it.
#include "common/hexdigits.h"
#include "samples/languagesamples.h"
#include "samples/sampletemplate.h"

namespace {
// strip() takes off the line feeds around the body, which the run does not send. The code lines are
// there when the request has the codes' placeholders.
constexpr std::string_view pythonTemplate = R"python(# -*- coding: utf-8 -*-
import pprint
import urllib2

session_id = "" # SESSION ID MANUEL YAZILMALI
{{codeLines}}
wsAdres = "{{endpoint}}"
wsInput = """
{{body}}
""".strip() % locals()

req = urllib2.Request(wsAdres,
                      data=wsInput,
                      headers={"Content-Type": "application/json;charset=UTF-8"})

result = urllib2.urlopen(req).read()
pprint.pprint(result))python";
} // namespace

std::string pythonRequest(const SampleRequest &request) {
  std::string out;
  for (const RequestPart &part : request.parts) {
    if (part.kind != RequestPart::Kind::Text) {
      out += "%(" + languagesamples::variableName(part.kind) + ")s";
      continue;
    }
    char previous = 0;
    for (const char c : part.text) {
      const auto b = static_cast<unsigned char>(c);
      if ((b < 0x20 && c != '\n' && c != '\t') || b == 0x7F) {
        // Python reads a carriage return in its source as a line feed, and a NUL not at all.
        out += "\\x";
        out += kHexDigits[b >> 4];
        out += kHexDigits[b & 15];
        previous = c;
        continue;
      }
      if (c == '\\' || c == '%')
        out += c;
      else if (c == '"' && previous == '"')
        out += '\\';
      out += c;
      previous = c;
    }
  }
  return out;
}

SampleCode languagesamples::pythonSample(const SampleInput &in) {
  using Kind = RequestPart::Kind;
  const std::string codeLines = codeLine(in.request, Kind::FirmCode, in.firmCode, Quoting::Python) +
                                codeLine(in.request, Kind::PeriodCode, in.periodCode, Quoting::Python);
  return {fillTemplate(pythonTemplate,
                       {{"codeLines", codeLines},
                        {"endpoint", doubleQuoted(in.endpoint, Quoting::Python)},
                        {"body", pythonRequest(sampleRequest(in.request, in.firmCode, in.periodCode, true))}}),
          {},
          {}};
}
