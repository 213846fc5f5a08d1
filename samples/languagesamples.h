#pragma once
// What the files of the sample languages share with each other and with the dispatch in
// samplecode.cpp. Not part of the library's interface.
#include "samples/samplecode.h"

#include <string>
#include <string_view>

namespace languagesamples {

// One whole sample client program per language of kSampleLanguages, or why it is not written.
SampleCode pythonSample(const SampleInput &input);
SampleCode csharpSample(const SampleInput &input);
SampleCode phpSample(const SampleInput &input);
SampleCode python3Sample(const SampleInput &input);
SampleCode curlSample(const SampleInput &input);
SampleCode javascriptSample(const SampleInput &input);

// The variable a sample keeps a part's value in: session_id, firma_kodu or donem_kodu.
std::string variableName(RequestPart::Kind kind);

// The "…" strings of the languages, which differ in what they escape.
enum class Quoting { Python, CSharp, Php, JavaScript };

// A text for a "…" string of the language, every byte kept: "\" and '"' escaped, "$" too in PHP
// (where it would start a variable), control characters as escapes, and in C# the other line
// breaks of its source (U+0085, U+2028, U+2029) as well. The endpoint and the codes are user input
// and go through here.
std::string doubleQuoted(const std::string &text, Quoting quoting);

// A code that Python, PHP and the JSON writer all give back as it was typed: an optional minus and
// at most 18 digits, no leading zero (Python 3 refuses it, Python 2 and PHP read octal), not "-0".
bool isPlainInteger(const std::string &code);

// The line of the Python and PHP samples that keeps a code in its variable ("firma_kodu = 3", with
// prefix "$" and suffix ";" in PHP): a plain integer as it stands, anything else as a "…" string.
// Empty when the request has no such placeholder.
std::string codeLine(const std::string &request, RequestPart::Kind kind, const std::string &code, Quoting quoting);

// A byte that may go on with a PHP name (of a variable or a heredoc).
bool isNameByte(char c);

// The first of "EOT", "EOT_1", "EOT_2", … that no line of text could be read as the end of a
// here-document. Lines end at any byte of lineBreaks and may be indented with spaces and tabs. With
// prefixEnds, a line that merely starts with the name counts (older shells compare only that much
// while they look for the end of a $( )); without, the name must be followed by a byte that cannot
// go on with a name (PHP).
std::string hereDocumentName(std::string_view text, std::string_view lineBreaks, bool prefixEnds);

// The session id line of the added languages, and where the environment may override it.
inline constexpr std::string_view sessionComment = "SESSION ID MANUEL YAZILMALI";
inline constexpr std::string_view environmentComment =
    "ORVWS_SESSION_ID ortam değişkeni verilmişse oturum oradan alınır.";

} // namespace languagesamples
