// The curl sample (a POSIX shell script) and the request as its unquoted here-document takes it.
#include "samples/languagesamples.h"
#include "samples/sampletemplate.h"

namespace {
// The endpoint comes with its own quotes. The here-document ends in a line feed that the body has
// not; $( ) drops it. Its name is one that no line of the body starts with. --globoff: curl would
// read braces and brackets of the address as a set of addresses to post to.
constexpr std::string_view curlTemplate = R"sh(#!/bin/sh
session_id=""  # {{sessionComment}}
# {{environmentComment}}
session_id="${ORVWS_SESSION_ID:-$session_id}"

wsAdres={{endpoint}}
wsInput=$(cat <<{{end}}
{{body}}
{{end}}
)

printf '%s' "$wsInput" | curl -sS --globoff "$wsAdres" \
  -H 'Content-Type: application/json;charset=UTF-8' \
  --data-binary @-
echo
)sh";

// A text for a '…' string of the shell: a quote ends the string, is given escaped and opens it again.
std::string shellSingleQuoted(const std::string &text) {
  std::string out = "'";
  for (const char c : text)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}
} // namespace

std::string shellRequest(const SampleRequest &request) {
  std::string out;
  for (const RequestPart &part : request.parts) {
    if (part.kind != RequestPart::Kind::Text) {
      out += "${" + languagesamples::variableName(part.kind) + "}";
      continue;
    }
    for (const char c : part.text) {
      if (c == '\\' || c == '$' || c == '`')
        out += '\\';
      out += c;
    }
  }
  return out;
}

SampleCode languagesamples::curlSample(const SampleInput &in) {
  const std::string body = shellRequest(sampleRequest(in.request, in.firmCode, in.periodCode, false));
  // The shells drop a NUL from the script as they read it (so that "EO<NUL>T" would end the
  // here-document), and no shell variable or argument can hold one.
  if (body.find('\0') != std::string::npos || in.endpoint.find('\0') != std::string::npos)
    return {{},
            "the curl sample is not written: the request or the address contains a NUL character, which a shell "
            "script cannot carry",
            "curl örneği yazılmadı: istekte ya da adreste bir NUL karakteri var, kabuk betiği bu karakteri "
            "taşıyamaz."};
  return {fillTemplate(curlTemplate, {{"sessionComment", sessionComment},
                                      {"environmentComment", environmentComment},
                                      {"endpoint", shellSingleQuoted(in.endpoint)},
                                      {"end", hereDocumentName(body, "\n", true)},
                                      {"body", body}}),
          {},
          {}};
}
