#pragma once

#include <string>

// The values a sample client is built from. Texts are UTF-8 and inserted exactly as given.
struct SampleInput {
  std::string request;    // plain text of the request editor
  std::string endpoint;   // serviceEndpoint of the current leaf
  std::string firmCode;   // as typed, inserted unquoted
  std::string periodCode; // as typed, inserted unquoted
};

// The request as each language embeds it: placeholders become variables (Python, PHP) or values
// (C#, whose verbatim string also needs its double quotes doubled).
std::string pythonRequest(const std::string &request);
std::string csharpRequest(const std::string &request, const std::string &firmCode, const std::string &periodCode);
std::string phpRequest(const std::string &request);

// The sample client for the language named exactly "Python", "C#" or "PHP"; an empty text for
// any other name.
std::string buildSampleCode(const std::string &language, const SampleInput &input);
