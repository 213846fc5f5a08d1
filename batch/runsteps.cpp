/*
 * Carries the parts of a run that talk to the user and to the session service. logIn posts the
 * credentials and returns the session id, which the caller later hands to logOut together with the
 * same server address; logoutTransport derives the limits for that last request. resultLine turns
 * one finished service call into the text shown for it. A refused login throws, while a failed
 * logout is only reported.
 */
#include "batch/runsteps.h"

#include "batch/progress.h"
#include "common/printable.h"
#include "common/timestamp.h"
#include "values/jsonwriter.h"
#include "wsclient/httpreply.h"
#include "wsclient/session.h"

#include <cstdio>
#include <ctime>
#include <iostream>

std::string timestampNow() { return formatTime(std::time(nullptr), "%Y-%m-%dT%H:%M:%S", false); }

std::string resultLine(const ServiceResult &result, std::size_t nameWidth) {
  // File names and the texts of a run reach a terminal: no control character may steer it.
  std::string name = printableText(result.name, kNameChars);
  // A name longer than nameWidth is kept whole and pushes its figures to the right.
  if (name.size() < nameWidth)
    name.append(nameWidth - name.size(), ' ');
  if (result.outcome == ServiceResult::Outcome::Skipped)
    return name + "  skipped  " + printableText(result.description, kNameChars);
  char figures[160];
  // The temporary string behind c_str() lives until the call ends. A reply of 1536 bytes shows as
  // 1.50 KB.
  std::snprintf(figures, sizeof figures, "  %-7s  %-5s  %7.3f s  %9.2f KB  ", outcomeWord(result.outcome),
                result.code.empty() ? "-" : printableText(result.code, 5).c_str(), result.seconds,
                static_cast<double>(result.replyBytes) / 1024);
  std::string line = name + figures + (result.records ? std::to_string(*result.records) + " records" : "-");
  if (result.outcome != ServiceResult::Outcome::Passed) {
    // the reason under the line, a diff indented below it
    std::size_t start = 0;
    // The <= gives an empty description one blank indented line. On the last line end is npos, and
    // substr cuts the oversized length down to what is left.
    while (start <= result.description.size()) {
      const std::size_t end = result.description.find('\n', start);
      line += "\n    " + printableLines(std::string_view(result.description).substr(start, end - start));
      if (end == std::string::npos)
        break;
      start = end + 1;
    }
  }
  return line;
}

std::string logIn(const ServerConnection &server, bool keepOtherSessions, const TransportOptions &transport) {
  const HttpReply loginReply = postRequestGetReply(
      sessionAddress(server.address),
      writeJson(buildLoginBody({server.user, server.password, server.lang, server.apiKey, !keepOtherSessions})),
      transport);
  const WsValue value = readReplyBody(loginReply);
  std::string sessionId = interpretLoginReply(value);
  // An empty id is what marks a refusal. The server's msg is quoted only when the reply is an
  // object and msg is text.
  if (sessionId.empty()) {
    std::string message;
    if (value.kind() == WsValue::Kind::Object)
      if (const WsValue *msg = value.findMember(std::string_view("msg")); msg != nullptr && msg->isText())
        message = msg->textAsUtf8();
    throw LoginRefused("the server refused the login" +
                       (message.empty() ? std::string() : ": " + printableText(message, 300)));
  }
  return sessionId;
}

TransportOptions logoutTransport(const TransportOptions &transport) {
  TransportOptions t = transport;
  // With the run's cancel still attached, a cancelled run could stop its own logout.
  t.cancel = nullptr;
  t.connectTimeoutMs = 5000;
  t.idleTimeoutMs = 10000;
  // Nobody waits long for a logout: a short limit whatever the run's own.
  constexpr long long kLogoutLimitMs = 15000;
  // 0 means no limit, so it needs its own test: 0 and 60000 both become 15000, while 8000 stays.
  if (t.deadlineMs == 0 || t.deadlineMs > kLogoutLimitMs)
    t.deadlineMs = kLogoutLimitMs;
  return t;
}

void logOut(const std::string &address, const std::string &sessionId, const TransportOptions &transport,
            const std::string &label) {
  // A std::exception ends here, so a failed logout does not replace the outcome of the run.
  try {
    postRequestGetResult(sessionAddress(address), writeJson(buildLogoutBody(sessionId)), transport);
  } catch (const std::exception &failure) {
    std::cerr << "orvws run: logout" << (label.empty() ? "" : " from " + label) << " failed: " << failure.what()
              << "\n";
  }
}
