#pragma once
// What the files of the sample languages share with each other and with the dispatch in
// samplecode.cpp. Not part of the library's interface.
#include "samples/samplecode.h"

#include <string>
#include <string_view>

namespace languagesamples {

// One whole sample client program per language of kSampleLanguages.
std::string pythonSample(const SampleInput &input);
std::string csharpSample(const SampleInput &input);
std::string phpSample(const SampleInput &input);
std::string python3Sample(const SampleInput &input);
std::string curlSample(const SampleInput &input);
std::string javascriptSample(const SampleInput &input);

// The variable a sample keeps a part's value in: session_id, firma_kodu or donem_kodu.
std::string variableName(RequestPart::Kind kind);

// A text for a "…" string of Python, C#, PHP or JavaScript (the endpoint); dollarToo where "$" would
// start a variable (PHP).
std::string doubleQuoted(const std::string &text, bool dollarToo);

// The session id line of the added languages, and where the environment may override it.
inline constexpr std::string_view sessionComment = "SESSION ID MANUEL YAZILMALI";
inline constexpr std::string_view environmentComment =
    "ORVWS_SESSION_ID ortam değişkeni verilmişse oturum oradan alınır.";

} // namespace languagesamples
