// The JavaScript sample (Node.js fetch) and the request as its `…` template literal takes it.
#include "samples/languagesamples.h"
#include "samples/sampletemplate.h"

namespace {
// Builds a Node.js program that posts the request body. javascriptSample has sampleRequest cut the
// body into parts, javascriptRequest writes them as the inside of a template literal, and
// fillTemplate puts that into the slot between the backquotes. The program must settle session_id
// before wsInput, because the literal reads the variable at that point.
constexpr std::string_view javascriptTemplate = R"js(// Node.js 18 ya da sonrası; paket gerekmez.
let session_id = ""; // {{sessionComment}}
// {{environmentComment}}
session_id = process.env.ORVWS_SESSION_ID || session_id;

const wsAdres = "{{endpoint}}";
const wsInput = `{{body}}`;

fetch(wsAdres, {
  method: "POST",
  headers: { "Content-Type": "application/json;charset=UTF-8" },
  body: wsInput,
})
  .then((response) => response.text())
  .then((result) => console.log(result))
  .catch((error) => {
    console.error(error);
    process.exitCode = 1;
  });
)js";
} // namespace

std::string javascriptRequest(const SampleRequest &request) {
  std::string out;
  for (const RequestPart &part : request.parts) {
    if (part.kind != RequestPart::Kind::Text) {
      out += "${" + languagesamples::variableName(part.kind) + "}";
      continue;
    }
    for (const char c : part.text) {
      if (c == '\r') {
        out += "\\r"; // a template literal reads a raw carriage return as a line feed
        continue;
      }
      // Escaping every "$" keeps a text such as ${x} from being evaluated: it is written \${x} and
      // read back as ${x}. Line feeds pass through raw, since the literal may span lines.
      if (c == '\\' || c == '`' || c == '$')
        out += '\\';
      out += c;
    }
  }
  return out;
}

// With false the codes are already text in the body, so the session id is the only reference left.
SampleCode languagesamples::javascriptSample(const SampleInput &in) {
  return {fillTemplate(javascriptTemplate,
                       {{"sessionComment", sessionComment},
                        {"environmentComment", environmentComment},
                        {"endpoint", doubleQuoted(in.endpoint, Quoting::JavaScript)},
                        {"body", javascriptRequest(sampleRequest(in.request, in.firmCode, in.periodCode, false))}}),
          {},
          {}};
}
