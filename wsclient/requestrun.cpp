#include "wsclient/requestrun.h"

#include "common/failure.h"
#include "common/printable.h"
#include "values/jsonwriter.h"
#include "values/notation.h"
#include "wsclient/endpoint.h"

#include <charconv>

namespace {
void replaceAll(std::string &text, const std::string &from, const std::string &to) {
  if (from.empty())
    return;
  size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

std::string fixed(double value, int precision) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
  return std::string(buffer, result.ptr);
}
} // namespace

std::string fillPlaceholders(std::string text, const std::string &sessionId, const std::string &firmCode,
                             const std::string &periodCode) {
  replaceAll(text, "{session_id}", sessionId);
  replaceAll(text, "{firma_kodu}", firmCode);
  replaceAll(text, "{donem_kodu}", periodCode);
  return text;
}

WsValue readFilledRequest(const std::string &text, const std::string &sessionId) {
  try {
    return readRequestNotation(text, NotationOptions{true});
  } catch (const WsFailure &failure) {
    auto masked = [&](const std::string &description) {
      return maskSessionIdInText(maskSessionIdInText(description, sessionId), printableText(sessionId));
    };
    throw WsFailure(masked(failure.what()), masked(failure.userText()));
  }
}

PreparedRequest prepareRequest(const std::string &templateText, const RequestTarget &target) {
  PreparedRequest prepared;
  prepared.endpoint = serviceEndpoint(target.address, target.relativePath);
  // Failures from outside this layer (out of memory) keep their description and their Turkish frame.
  auto fail = [&](PreparedRequest::Failed step, const std::exception &failure) {
    prepared.failed = step;
    prepared.failure.emplace(failure.what(), userTextOf(failure));
  };
  try {
    prepared.request = readFilledRequest(
        fillPlaceholders(templateText, target.sessionId, target.firmCode, target.periodCode), target.sessionId);
  } catch (const std::exception &failure) {
    fail(PreparedRequest::Failed::Reading, failure);
    return prepared;
  }
  try {
    prepared.body = writeJson(prepared.request);
  } catch (const std::exception &failure) {
    fail(PreparedRequest::Failed::Writing, failure);
    return prepared;
  }
  // A login template carries a password; neither it nor the session belongs on the console.
  prepared.maskedBody = maskPasswords(maskSessionId(prepared.body, target.sessionId));
  return prepared;
}

bool isListingRequest(const std::string &body) { return body.find("_listele") != std::string::npos; }

std::optional<size_t> listingResultCount(const WsValue &reply) {
  if (reply.kind() != WsValue::Kind::Object)
    return std::nullopt;
  const WsValue *result = reply.findMember(U"result");
  if (result == nullptr || result->isEmptyValue())
    return std::nullopt;
  switch (result->kind()) {
  case WsValue::Kind::List:
  case WsValue::Kind::Object:
  case WsValue::Kind::Text:
    return result->countElements();
  default:
    return std::nullopt;
  }
}

std::optional<size_t> listingCount(const std::string &requestBody, const WsValue &reply) {
  return isListingRequest(requestBody) ? listingResultCount(reply) : std::nullopt;
}

std::string statisticsLine(std::optional<size_t> count, double seconds, size_t replyBytes) {
  std::string line;
  if (count)
    line = std::to_string(*count) + " sonuç bulundu. ";
  line += fixed(seconds, 4) + " saniye sürdü.";
  line += " " + fixed(static_cast<double>(replyBytes) / 1024.0, 2) + " Kilobyte.";
  return line;
}
