// The sample client programs: the request cut at the places of its values, and the dispatch from a
// language to its writer. Each language writes its program in a file of its own.
#include "samples/samplecode.h"

#include "samples/languagesamples.h"

#include "values/jsonwriter.h"
#include "values/notation.h"
#include "wsclient/requestrun.h"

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

} // namespace

namespace languagesamples {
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
} // namespace languagesamples

SampleRequest sampleRequest(const std::string &request, const std::string &firmCode, const std::string &periodCode,
                            bool codesAsParts) {
  auto unused = [&](std::string seed) { return unusedDigits(std::move(seed), {&request, &firmCode, &periodCode}); };
  const bool codeParts =
      codesAsParts && languagesamples::isPlainInteger(firmCode) && languagesamples::isPlainInteger(periodCode);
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

SampleCode buildSampleCode(const std::string &language, const SampleInput &input) {
  using namespace languagesamples;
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
