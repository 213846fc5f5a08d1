// The curl sample (a POSIX shell script) and the request as its unquoted here-document takes it.
#include "samples/languagesamples.h"
#include "samples/sampletemplate.h"

namespace {
// The endpoint comes with its own quotes. The here-document ends in a line feed that the body has
// not; $( ) drops it.
constexpr std::string_view curlTemplate = R"sh(#!/bin/sh
session_id=""  # {{sessionComment}}
# {{environmentComment}}
session_id="${ORVWS_SESSION_ID:-$session_id}"

wsAdres={{endpoint}}
wsInput=$(cat <<EOT
{{body}}
EOT
)

printf '%s' "$wsInput" | curl -sS "$wsAdres" \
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

std::string languagesamples::curlSample(const SampleInput &in) {
  return fillTemplate(curlTemplate,
                      {{"sessionComment", sessionComment},
                       {"environmentComment", environmentComment},
                       {"endpoint", shellSingleQuoted(in.endpoint)},
                       {"body", shellRequest(sampleRequest(in.request, in.firmCode, in.periodCode, false))}});
}
