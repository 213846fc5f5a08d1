// The Python sample (Python 2, urllib2) and the request as its """…""" % locals() string takes it.
#include "samples/languagesamples.h"
#include "samples/sampletemplate.h"

namespace {
// strip() takes off the line feeds around the body, which the run does not send.
constexpr std::string_view pythonTemplate = R"python(# -*- coding: utf-8 -*-
import pprint
import urllib2

session_id = "" # SESSION ID MANUEL YAZILMALI
firma_kodu = {{firmCode}}
donem_kodu = {{periodCode}}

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

std::string languagesamples::pythonSample(const SampleInput &in) {
  return fillTemplate(pythonTemplate,
                      {{"firmCode", in.firmCode},
                       {"periodCode", in.periodCode},
                       {"endpoint", doubleQuoted(in.endpoint, false)},
                       {"body", pythonRequest(sampleRequest(in.request, in.firmCode, in.periodCode, true))}});
}
