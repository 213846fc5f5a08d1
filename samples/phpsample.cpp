// The PHP sample (curl extension) and the request as its <<<EOT heredoc takes it.
#include "samples/languagesamples.h"
#include "samples/sampletemplate.h"

namespace {
constexpr std::string_view phpTemplate = R"php(
<?php
$url = "{{endpoint}}";

// SESSION ID MANUEL GİRİLMELİ
$session_id = "";
$firma_kodu = {{firmCode}};
$donem_kodu = {{periodCode}};

$data = <<<EOT
{{body}}
EOT;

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

bool isNameByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_' || b >= 0x80;
}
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
    const bool braced = (!out.empty() && out.back() == '{') ||
                        (!next.empty() && (isNameByte(next[0]) || next[0] == '[' || next.rfind("->", 0) == 0));
    const std::string variable = "$" + languagesamples::variableName(parts[i].kind);
    out += braced ? "{" + variable + "}" : variable;
  }
  return out;
}

std::string languagesamples::phpSample(const SampleInput &in) {
  return fillTemplate(phpTemplate, {{"endpoint", doubleQuoted(in.endpoint, true)},
                                    {"firmCode", in.firmCode},
                                    {"periodCode", in.periodCode},
                                    {"body", phpRequest(sampleRequest(in.request, in.firmCode, in.periodCode, true))}});
}
