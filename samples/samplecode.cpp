// Sample client programs that post the current request to its service: Python, C# and PHP, then
// Python 3, curl and JavaScript.
#include "samples/samplecode.h"

#include "wsclient/requestrun.h"
#include "wsclient/values/jsonwriter.h"
#include "wsclient/values/notation.h"

#include <initializer_list>
#include <optional>

namespace {
using Kind = RequestPart::Kind;

// What the three placeholders are filled with.
struct Fill {
  std::string session, firm, period;
};

// Digits found in none of the texts. A placeholder filled with them reads as a number outside
// strings and as itself inside them, and the JSON writer gives them back unchanged, so they show
// where the placeholder's value ends up in the body.
std::string unusedDigits(std::string digits, std::initializer_list<const std::string *> texts) {
  for (;;) {
    bool used = false;
    for (const std::string *text : texts)
      used = used || text->find(digits) != std::string::npos;
    if (!used)
      return digits;
    digits += '7';
  }
}

// The body the run button sends for this request and these values; nothing when the run would stop
// before sending.
std::optional<std::string> runBody(const std::string &request, const Fill &fill) {
  try {
    return writeJson(
        readRequestNotation(fillPlaceholders(request, fill.session, fill.firm, fill.period), NotationOptions{true}));
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

// Splits text at every occurrence of the marks' texts, earliest first.
std::vector<RequestPart> split(const std::string &text, const std::vector<std::pair<std::string, Kind>> &marks) {
  std::vector<RequestPart> parts;
  size_t pos = 0;
  for (;;) {
    size_t at = std::string::npos;
    const std::pair<std::string, Kind> *found = nullptr;
    for (const auto &mark : marks) {
      const size_t hit = text.find(mark.first, pos);
      if (hit < at) {
        at = hit;
        found = &mark;
      }
    }
    const size_t end = at == std::string::npos ? text.size() : at;
    if (end > pos)
      parts.push_back({Kind::Text, text.substr(pos, end - pos)});
    if (found == nullptr)
      return parts;
    parts.push_back({found->second, {}});
    pos = at + found->first.size();
  }
}

std::vector<std::pair<std::string, Kind>> marksOf(const Fill &fill, bool codesAsParts) {
  std::vector<std::pair<std::string, Kind>> marks{{fill.session, Kind::SessionId}};
  if (codesAsParts) {
    marks.emplace_back(fill.firm, Kind::FirmCode);
    marks.emplace_back(fill.period, Kind::PeriodCode);
  }
  return marks;
}

std::string join(const std::vector<RequestPart> &parts, const Fill &fill) {
  std::string text;
  for (const RequestPart &part : parts) {
    switch (part.kind) {
    case Kind::Text:
      text += part.text;
      break;
    case Kind::SessionId:
      text += fill.session;
      break;
    case Kind::FirmCode:
      text += fill.firm;
      break;
    case Kind::PeriodCode:
      text += fill.period;
      break;
    }
  }
  return text;
}

// The run's body cut at the places of the marked values: nothing when the run stops before
// sending; no parts when a second fill with other digits does not give the same cut (the digits
// were not only where the placeholders put them).
struct Cut {
  bool sends = false;
  std::optional<std::vector<RequestPart>> parts;
};

Cut cutRunBody(const std::string &request, const Fill &first, const Fill &second, bool codesAsParts) {
  const std::optional<std::string> body = runBody(request, first);
  if (!body)
    return {};
  std::vector<RequestPart> parts = split(*body, marksOf(first, codesAsParts));
  if (runBody(request, second) != join(parts, second))
    return {true, std::nullopt};
  return {true, std::move(parts)};
}

// A code whose text Python, PHP and the JSON writer all give back as it was typed.
bool isPlainInteger(const std::string &code) {
  const size_t start = !code.empty() && code[0] == '-' ? 1 : 0;
  const size_t digits = code.size() - start;
  if (digits == 0 || digits > 18 || (code[start] == '0' && digits > 1))
    return false;
  return code.find_first_not_of("0123456789", start) == std::string::npos;
}

bool isNameByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_' || b >= 0x80;
}

std::string variableName(Kind kind) {
  switch (kind) {
  case Kind::SessionId:
    return "session_id";
  case Kind::FirmCode:
    return "firma_kodu";
  case Kind::PeriodCode:
    return "donem_kodu";
  case Kind::Text:
    break;
  }
  return {};
}

// A text for a "…" string of Python, C#, PHP or JavaScript (the endpoint).
std::string doubleQuoted(const std::string &text, bool dollarToo) {
  std::string out;
  for (const char c : text) {
    if (c == '\\' || c == '"' || (dollarToo && c == '$'))
      out += '\\';
    out += c;
  }
  return out;
}

// A text for a '…' string of the shell: a quote ends the string, is given escaped and opens it again.
std::string shellSingleQuoted(const std::string &text) {
  std::string out = "'";
  for (const char c : text)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string pythonSample(const SampleInput &in) {
  return "# -*- coding: utf-8 -*-\n"
         "import pprint\n"
         "import urllib2\n"
         "\n"
         "session_id = \"\" # SESSION ID MANUEL YAZILMALI\n"
         "firma_kodu = " +
         in.firmCode +
         "\n"
         "donem_kodu = " +
         in.periodCode +
         "\n"
         "\n"
         "wsAdres = \"" +
         doubleQuoted(in.endpoint, false) +
         "\"\n"
         "wsInput = \"\"\"\n" +
         pythonRequest(sampleRequest(in.request, in.firmCode, in.periodCode, true)) +
         "\n"
         // strip() takes off the line feeds around the body, which the run does not send.
         "\"\"\".strip() % locals()\n"
         "\n"
         "req = urllib2.Request(wsAdres,\n"
         "                      data=wsInput,\n"
         "                      headers={\"Content-Type\": \"application/json;charset=UTF-8\"})\n"
         "\n"
         "result = urllib2.urlopen(req).read()\n"
         "pprint.pprint(result)";
}

std::string csharpSample(const SampleInput &in) {
  return "using System;\n"
         "using System.Net.Http;\n"
         "using System.Net;\n"
         "using System.IO;\n"
         "\n"
         "namespace TestWebservice\n"
         "{\n"
         "    class MainClass\n"
         "    {\n"
         "        public static void Main (string[] args)\n"
         "        {\n"
         "            string sURL = \"" +
         doubleQuoted(in.endpoint, false) +
         "\";\n"
         "\n"
         "            var httpWebRequest = (HttpWebRequest)WebRequest.Create(sURL);\n"
         "            httpWebRequest.ContentType = \"application/json\";\n"
         "            httpWebRequest.Method = \"POST\";\n"
         "\n"
         "            using (var streamWriter = new StreamWriter(httpWebRequest.GetRequestStream()))\n"
         "            {\n"
         "\n"
         "                // SESSION ID MANUEL YAZILMALI\n"
         "                string jsonWS = @\"\n"
         "                " +
         csharpRequest(sampleRequest(in.request, in.firmCode, in.periodCode, false)) +
         "\n"
         // Trim() takes off the line feeds and indentation around the body, which the run does not send.
         "                \".Trim();\n"
         "\n"
         "                streamWriter.Write(jsonWS);\n"
         "                streamWriter.Flush();\n"
         "                streamWriter.Close();\n"
         "            }\n"
         "\n"
         "            var httpResponse = (HttpWebResponse)httpWebRequest.GetResponse();\n"
         "            using (var streamReader = new StreamReader(httpResponse.GetResponseStream()))\n"
         "            {\n"
         "                var result = streamReader.ReadToEnd();\n"
         "                Console.Write (\"result WS: \"+ result);\n"
         "            }\n"
         "        }\n"
         "\n"
         "    }\n"
         "}\n"
         "                ";
}

std::string phpSample(const SampleInput &in) {
  return "\n"
         "<?php\n"
         "$url = \"" +
         doubleQuoted(in.endpoint, true) +
         "\";\n"
         "\n"
         "// SESSION ID MANUEL GİRİLMELİ\n"
         "$session_id = \"\";\n"
         "$firma_kodu = " +
         in.firmCode +
         ";\n"
         "$donem_kodu = " +
         in.periodCode +
         ";\n"
         "\n"
         "$data = <<<EOT\n" +
         phpRequest(sampleRequest(in.request, in.firmCode, in.periodCode, true)) +
         "\n"
         "EOT;\n"
         "\n"
         "$curl = curl_init();\n"
         "curl_setopt($curl, CURLOPT_CUSTOMREQUEST, \"POST\");\n"
         "curl_setopt($curl, CURLOPT_POSTFIELDS, $data);\n"
         "curl_setopt($curl, CURLOPT_RETURNTRANSFER, true);\n"
         "curl_setopt($curl, CURLOPT_HTTPHEADER, array(\n"
         "    'Content-Type: application/json',\n"
         "    'Content-Length: ' . strlen($data))\n"
         ");\n"
         "curl_setopt($curl, CURLOPT_URL, $url);\n"
         "$result = curl_exec($curl);\n"
         "\n"
         "$json=json_decode($result,true);\n"
         "curl_close($curl);\n"
         "print_r($json);\n"
         "?>\n";
}

// The session id line of the added languages, and where the environment may override it.
const char *const sessionComment = "SESSION ID MANUEL YAZILMALI";
const char *const environmentComment = "ORVWS_SESSION_ID ortam değişkeni verilmişse oturum oradan alınır.";

std::string python3Sample(const SampleInput &in) {
  return std::string("#!/usr/bin/env python3\n"
                     "import json\n"
                     "import os\n"
                     "import urllib.request\n"
                     "\n"
                     "session_id = \"\"  # ") +
         sessionComment +
         "\n"
         "# " +
         environmentComment +
         "\n"
         "session_id = os.environ.get(\"ORVWS_SESSION_ID\") or session_id\n"
         "\n"
         "wsAdres = \"" +
         doubleQuoted(in.endpoint, false) +
         "\"\n"
         "wsInput = " +
         python3Request(sampleRequest(in.request, in.firmCode, in.periodCode, false)) +
         "\n"
         "\n"
         "req = urllib.request.Request(wsAdres,\n"
         "                             data=wsInput.encode(\"utf-8\"),\n"
         "                             headers={\"Content-Type\": \"application/json;charset=UTF-8\"})\n"
         "\n"
         "with urllib.request.urlopen(req) as response:\n"
         "    result = json.loads(response.read().decode(\"utf-8\"))\n"
         "print(json.dumps(result, indent=4, ensure_ascii=False))\n";
}

std::string curlSample(const SampleInput &in) {
  return std::string("#!/bin/sh\n"
                     "session_id=\"\"  # ") +
         sessionComment +
         "\n"
         "# " +
         environmentComment +
         "\n"
         "session_id=\"${ORVWS_SESSION_ID:-$session_id}\"\n"
         "\n"
         "wsAdres=" +
         shellSingleQuoted(in.endpoint) +
         "\n"
         // The here-document ends in a line feed that the body has not; $( ) drops it.
         "wsInput=$(cat <<EOT\n" +
         shellRequest(sampleRequest(in.request, in.firmCode, in.periodCode, false)) +
         "\n"
         "EOT\n"
         ")\n"
         "\n"
         "printf '%s' \"$wsInput\" | curl -sS \"$wsAdres\" \\\n"
         "  -H 'Content-Type: application/json;charset=UTF-8' \\\n"
         "  --data-binary @-\n"
         "echo\n";
}

std::string javascriptSample(const SampleInput &in) {
  return std::string("// Node.js 18 ya da sonrası; paket gerekmez.\n"
                     "let session_id = \"\"; // ") +
         sessionComment +
         "\n"
         "// " +
         environmentComment +
         "\n"
         "session_id = process.env.ORVWS_SESSION_ID || session_id;\n"
         "\n"
         "const wsAdres = \"" +
         doubleQuoted(in.endpoint, false) +
         "\";\n"
         "const wsInput = `" +
         javascriptRequest(sampleRequest(in.request, in.firmCode, in.periodCode, false)) +
         "`;\n"
         "\n"
         "fetch(wsAdres, {\n"
         "  method: \"POST\",\n"
         "  headers: { \"Content-Type\": \"application/json;charset=UTF-8\" },\n"
         "  body: wsInput,\n"
         "})\n"
         "  .then((response) => response.text())\n"
         "  .then((result) => console.log(result))\n"
         "  .catch((error) => {\n"
         "    console.error(error);\n"
         "    process.exitCode = 1;\n"
         "  });\n";
}
} // namespace

SampleRequest sampleRequest(const std::string &request, const std::string &firmCode, const std::string &periodCode,
                            bool codesAsParts) {
  auto unused = [&](std::string seed) { return unusedDigits(std::move(seed), {&request, &firmCode, &periodCode}); };
  const bool codeParts = codesAsParts && isPlainInteger(firmCode) && isPlainInteger(periodCode);
  Fill first;
  // Longer digits when a number of the request happened to be written as the shorter ones.
  for (std::string longer; longer.size() < 3; longer += '5') {
    first = {unused("90817263541" + longer), unused("90817263542" + longer), unused("90817263543" + longer)};
    const Fill second{unused("80716253421" + longer), unused("80716253422" + longer), unused("80716253423" + longer)};
    if (codeParts) {
      const Cut cut = cutRunBody(request, first, second, true);
      const Fill typed{first.session, firmCode, periodCode};
      if (cut.parts && runBody(request, typed) == join(*cut.parts, typed))
        return {*cut.parts, true};
    }
    const Cut cut =
        cutRunBody(request, {first.session, firmCode, periodCode}, {second.session, firmCode, periodCode}, false);
    if (cut.parts)
      return {std::move(*cut.parts), true};
    if (!cut.sends)
      break;
  }

  // The run would stop here; the sample keeps the editor's text so that it can be mended there.
  const Fill raw = codesAsParts ? first : Fill{first.session, firmCode, periodCode};
  return {split(fillPlaceholders(request, raw.session, raw.firm, raw.period), marksOf(raw, codesAsParts)), false};
}

std::string pythonRequest(const SampleRequest &request) {
  std::string out;
  for (const RequestPart &part : request.parts) {
    if (part.kind != Kind::Text) {
      out += "%(" + variableName(part.kind) + ")s";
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

std::string csharpRequest(const SampleRequest &request) {
  std::string out;
  for (const RequestPart &part : request.parts) {
    if (part.kind != Kind::Text)
      continue; // the session id is written in by hand
    for (const char c : part.text) {
      if (c == '"')
        out += '"';
      out += c;
    }
  }
  return out;
}

std::string phpRequest(const SampleRequest &request) {
  std::string out;
  const auto &parts = request.parts;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].kind == Kind::Text) {
      for (const char c : parts[i].text) {
        if (c == '\\' || c == '$')
          out += '\\';
        out += c;
      }
      continue;
    }
    // "{$" opens PHP's {$…} form, and a name character, "[" or "->" would go on with the variable:
    // braces keep the variable to itself there.
    const std::string next = i + 1 < parts.size() && parts[i + 1].kind == Kind::Text ? parts[i + 1].text : "";
    const bool braced = (!out.empty() && out.back() == '{') ||
                        (!next.empty() && (isNameByte(next[0]) || next[0] == '[' || next.rfind("->", 0) == 0));
    const std::string variable = "$" + variableName(parts[i].kind);
    out += braced ? "{" + variable + "}" : variable;
  }
  return out;
}

std::string python3Request(const SampleRequest &request) {
  std::string out;
  for (const RequestPart &part : request.parts) {
    if (!out.empty())
      out += " + ";
    if (part.kind != Kind::Text) {
      out += variableName(part.kind);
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
        out += "\\t";
      } else if (b < 0x20 || b == 0x7F) {
        static const char hex[] = "0123456789abcdef";
        out += "\\x";
        out += hex[b >> 4];
        out += hex[b & 15];
      } else {
        out += c;
      }
    }
    out += '\'';
  }
  return out.empty() ? "''" : out;
}

std::string shellRequest(const SampleRequest &request) {
  std::string out;
  for (const RequestPart &part : request.parts) {
    if (part.kind != Kind::Text) {
      out += "${" + variableName(part.kind) + "}";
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

std::string javascriptRequest(const SampleRequest &request) {
  std::string out;
  for (const RequestPart &part : request.parts) {
    if (part.kind != Kind::Text) {
      out += "${" + variableName(part.kind) + "}";
      continue;
    }
    for (const char c : part.text) {
      if (c == '\r') {
        out += "\\r"; // a template literal reads a raw carriage return as a line feed
        continue;
      }
      if (c == '\\' || c == '`' || c == '$')
        out += '\\';
      out += c;
    }
  }
  return out;
}

std::string buildSampleCode(const std::string &language, const SampleInput &input) {
  if (language == "Python")
    return pythonSample(input);
  if (language == "C#")
    return csharpSample(input);
  if (language == "PHP")
    return phpSample(input);
  if (language == "Python 3")
    return python3Sample(input);
  if (language == "curl")
    return curlSample(input);
  if (language == "JavaScript")
    return javascriptSample(input);
  return {};
}
