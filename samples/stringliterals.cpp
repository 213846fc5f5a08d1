// How the samples write texts into their programs so that they stay data: "…" strings, the codes'
// variables and the names that end here-documents.
#include "common/hexdigits.h"
#include "samples/languagesamples.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {
using languagesamples::Quoting;

// Escapes with two hex digits: \x in Python, PHP and JavaScript (C#'s \x takes up to four digits).
void appendHexEscape(std::string &out, unsigned char b, Quoting quoting) {
  out += quoting == Quoting::CSharp ? "\\u00" : "\\x";
  out += kHexDigits[b >> 4];
  out += kHexDigits[b & 15];
}

// The length of the UTF-8 sequence at text[i] when it is U+0085, U+2028 or U+2029, else 0.
size_t csharpLineBreak(const std::string &text, size_t i) {
  if (text.compare(i, 2, "\xC2\x85") == 0)
    return 2;
  if (text.compare(i, 3, "\xE2\x80\xA8") == 0 || text.compare(i, 3, "\xE2\x80\xA9") == 0)
    return 3;
  return 0;
}

} // namespace

namespace languagesamples {
std::string doubleQuoted(const std::string &text, Quoting quoting) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto b = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"' || (quoting == Quoting::Php && c == '$')) {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (b < 0x20 || b == 0x7F) {
      appendHexEscape(out, b, quoting);
    } else if (const size_t length = quoting == Quoting::CSharp ? csharpLineBreak(text, i) : 0) {
      out += length == 2 ? "\\u0085" : text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += length - 1;
    } else {
      out += c;
    }
  }
  return out;
}

bool isNameByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_' || b >= 0x80;
}

bool isPlainInteger(const std::string &code) {
  const size_t start = !code.empty() && code[0] == '-' ? 1 : 0;
  const size_t digits = code.size() - start;
  if (digits == 0 || digits > 18 || (code[start] == '0' && (digits > 1 || start == 1)))
    return false;
  return code.find_first_not_of("0123456789", start) == std::string::npos;
}

std::string codeLine(const std::string &request, RequestPart::Kind kind, const std::string &code, Quoting quoting) {
  const std::string name = variableName(kind);
  if (request.find("{" + name + "}") == std::string::npos)
    return {};
  const std::string value = isPlainInteger(code) ? code : "\"" + doubleQuoted(code, quoting) + "\"";
  return quoting == Quoting::Php ? "$" + name + " = " + value + ";\n" : name + " = " + value + "\n";
}

std::string hereDocumentName(std::string_view text, std::string_view lineBreaks, bool prefixEnds) {
  // The names a line would end, as numbers: 0 for "EOT", n for "EOT_n". A line takes one number
  // per length of its digits, at most 21, so the first free number stays below the bound and longer
  // digit runs need not be followed.
  const auto lines = static_cast<uint64_t>(
      std::count_if(text.begin(), text.end(), [&](char c) { return lineBreaks.find(c) != std::string_view::npos; }) +
      1);
  const uint64_t bound = 21 * lines + 2;
  std::vector<uint64_t> taken;
  auto endsWith = [&](std::string_view after) { return prefixEnds || after.empty() || !isNameByte(after[0]); };
  size_t start = 0;
  for (;;) {
    const size_t end = std::min(text.find_first_of(lineBreaks, start), text.size());
    std::string_view line = text.substr(start, end - start);
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    if (line.substr(0, 3) == "EOT") {
      const std::string_view rest = line.substr(3);
      if (endsWith(rest))
        taken.push_back(0);
      if (rest.size() >= 2 && rest[0] == '_' && rest[1] != '0') {
        uint64_t n = 0;
        for (size_t i = 1; i < rest.size() && rest[i] >= '0' && rest[i] <= '9' && n <= bound; ++i) {
          n = n * 10 + static_cast<uint64_t>(rest[i] - '0');
          if (endsWith(rest.substr(i + 1)))
            taken.push_back(n);
        }
      }
    }
    if (end == text.size())
      break;
    start = end + 1;
  }
  std::sort(taken.begin(), taken.end());
  uint64_t free = 0;
  for (const uint64_t n : taken)
    if (n == free)
      ++free;
  return free == 0 ? "EOT" : "EOT_" + std::to_string(free);
}
} // namespace languagesamples
