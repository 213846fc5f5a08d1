#pragma once

#include <string>
#include <string_view>
#include <vector>

// The values a sample client is built from. Texts are UTF-8.
struct SampleInput {
  std::string request;    // plain text of the request editor
  std::string endpoint;   // serviceEndpoint of the current leaf
  std::string firmCode;   // as typed; a sample that keeps it in a variable quotes it unless it is a plain integer
  std::string periodCode; // as typed, likewise
};

// A sample client program, or why none is written. Every text a sample carries (the request, the
// endpoint, the codes) stays data in it; where a language has no form that keeps a text exactly as
// data, its sample is refused.
struct SampleCode {
  std::string text;        // the program; empty when refused, and for a name that is no language
  std::string warning;     // why the program is refused, in English (command line); empty when written
  std::string userWarning; // the same in Turkish, for the window
  bool refused() const { return !warning.empty(); }
};

// The names of cmb_Dil in their order: the first three, then the ones added since.
inline constexpr std::string_view kSampleLanguages[] = {"Python", "C#", "PHP", "Python 3", "curl", "JavaScript"};

// A stretch of the request a sample sends: text sent as it stands, or the place of a value the
// sample puts in when it runs.
struct RequestPart {
  enum class Kind { Text, SessionId, FirmCode, PeriodCode };
  Kind kind = Kind::Text;
  std::string text; // Text only
  bool operator==(const RequestPart &) const = default;
};

struct SampleRequest {
  std::vector<RequestPart> parts;
  // The parts join to the very body the run button sends once the session id (and the codes, when
  // they are parts) are put in as text. False when the request does not read as notation or cannot
  // be written as JSON: the run sends nothing then, and the parts are the editor's text with its
  // placeholders.
  bool asRun = false;
};

// The request a sample sends. The session id is always a part of its own. With codesAsParts the firm
// and period codes are parts too, as long as a code is a plain integer (which the languages' own
// number-to-text conversion gives back unchanged) and putting it in gives the run's body; otherwise
// they are filled in as text. A session id is expected to need no escaping in JSON (the server's are
// letters and digits).
SampleRequest sampleRequest(const std::string &request, const std::string &firmCode, const std::string &periodCode,
                            bool codesAsParts);

// The request as each language's string takes it (its placeholders turned into the language's own
// references to session_id, firma_kodu and donem_kodu):
// Python: a """…""" % locals() string: "\" doubled, "%" doubled, a quote right after a quote escaped
// (so that no three meet), control characters but the line feed and the tab as escapes, values as
// %(name)s.
std::string pythonRequest(const SampleRequest &request);
// C#: a verbatim @"…" string: quotes doubled; the session id is left empty, to be written in by hand.
std::string csharpRequest(const SampleRequest &request);
// PHP: a heredoc (ended by the first of EOT, EOT_1, … that no line of it could be read as): "\" and
// "$" escaped, values as $name, or {$name} where a "{" comes before it or a name character, "[" or
// "->" after it.
std::string phpRequest(const SampleRequest &request);
// Python 3: '…' strings joined with + session_id +: "\", "'" and control characters escaped.
std::string python3Request(const SampleRequest &request);
// Shell: an unquoted here-document (ended by the first of EOT, EOT_1, … that no line of it starts
// with): "\", "$" and "`" escaped, the session id as ${session_id}.
std::string shellRequest(const SampleRequest &request);
// JavaScript: a `…` template literal: "\", "`" and "$" escaped, carriage returns as \r, the session
// id as ${session_id}.
std::string javascriptRequest(const SampleRequest &request);

// The sample client for the language named exactly as in kSampleLanguages; an empty text for any
// other name.
SampleCode buildSampleCode(const std::string &language, const SampleInput &input);
