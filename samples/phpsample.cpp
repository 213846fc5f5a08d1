// The PHP sample (curl extension) and the request as its heredoc takes it.
#include "samples/languagesamples.h"
#include "samples/sampletemplate.h"

namespace {
// The code lines are there when the request has the codes' placeholders.
constexpr std::string_view phpTemplate = R"php(
<?php
$url = "{{endpoint}}";

// SESSION ID MANUEL GİRİLMELİ
$session_id = "";
{{codeLines}}
$data = <<<{{end}}
{{body}}
{{end}};

$curl = curl_init();
curl_setopt($curl, CURLOPT_CUSTOMREQUEST, "POST");
curl_setopt($curl, CURLOPT_POSTFIELDS, $data);
curl_setopt($curl, CURLOPT_RETURNTRANSFER, true);
curl_setopt($curl, CURLOPT_HTTPHEADER, array(
    'Content-Type: application/json',
    'Content-Length: ' . strlen($data))
);
curl_setopt($curl, CURLOPT_URL, $url);
$result = curl_exec($curl);

$json=json_decode($result,true);
curl_close($curl);
print_r($json);
?>
)php";
} // namespace

std::string phpRequest(const SampleRequest &request) {
  std::string out;
  const auto &parts = request.parts;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].kind == RequestPart::Kind::Text) {
      for (const char c : parts[i].text) {
        if (c == '\\' || c == '$')
          out += '\\';
        out += c;
      }
      continue;
    }
    // "{$" opens PHP's {$…} form, and a name character, "[" or "->" would go on with the variable:
    // braces keep the variable to itself there.
    const std::string next =
        i + 1 < parts.size() && parts[i + 1].kind == RequestPart::Kind::Text ? parts[i + 1].text : "";
    const bool braced =
        (!out.empty() && out.back() == '{') ||
        (!next.empty() && (languagesamples::isNameByte(next[0]) || next[0] == '[' || next.rfind("->", 0) == 0));
    const std::string variable = "$" + languagesamples::variableName(parts[i].kind);
    out += braced ? "{" + variable + "}" : variable;
  }
  return out;
}

SampleCode languagesamples::phpSample(const SampleInput &in) {
  using Kind = RequestPart::Kind;
  const std::string codeLines = codeLine(in.request, Kind::FirmCode, in.firmCode, Quoting::Php) +
                                codeLine(in.request, Kind::PeriodCode, in.periodCode, Quoting::Php);
  const std::string body = phpRequest(sampleRequest(in.request, in.firmCode, in.periodCode, true));
  // PHP ends a heredoc at a line that starts, after spaces and tabs, with its name and goes on with
  // no name character, and it reads a carriage return as a line break.
  return {fillTemplate(phpTemplate, {{"endpoint", doubleQuoted(in.endpoint, Quoting::Php)},
                                     {"codeLines", codeLines},
                                     {"end", hereDocumentName(body, "\r\n", false)},
                                     {"body", body}}),
          {},
          {}};
}
