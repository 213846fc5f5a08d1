// makeRunRecord: a finished run as the history keeps it, its secrets masked.
#include "history/historystore.h"

#include "wsclient/requestrun.h"
#include "wsclient/secretmask.h"
#include "wsclient/values/replyformat.h"
#include "wsclient/values/replyreader.h"

#include <chrono>

RunRecord makeRunRecord(const RunFacts &facts) {
  RunRecord run;
  run.timeMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // The run's own session, and a new one when the run was a login (a template such as login.json).
  const std::string sessionIds[] = {facts.sessionId, sessionIdGiven(facts.requestBody, facts.replyBytes)};
  run.service = facts.service;
  run.endpoint = addressWithoutUserInfo(facts.endpoint);
  run.request = maskPasswords(facts.requestBody);
  run.reply = facts.replyBytes;
  run.failure = facts.failure;
  run.failureUserText = facts.failureUserText;
  if (!facts.profile.empty())
    run.profile = facts.profile;
  for (const std::string &id : sessionIds) {
    run.request = maskSessionId(std::move(run.request), id);
    run.reply = maskSessionId(std::move(run.reply), id);
    for (std::optional<std::string> *text : {&run.failure, &run.failureUserText})
      if (*text)
        *text = maskSessionIdInText(std::move(**text), id);
  }
  run.httpStatus = facts.httpStatus;
  run.elapsedSeconds = facts.elapsedSeconds;
  run.replySize = static_cast<std::int64_t>(facts.replyBytes.size());
  run.dnsSeconds = facts.dnsSeconds;
  run.connectSeconds = facts.connectSeconds;
  run.tlsSeconds = facts.tlsSeconds;
  run.firstByteSeconds = facts.firstByteSeconds;
  if (!facts.replyBytes.empty()) {
    try {
      const WsValue reply = readJsonReply(facts.replyBytes);
      if (const WsValue *code = reply.kind() == WsValue::Kind::Object ? reply.findMember("code") : nullptr)
        run.code = code->isText() ? code->textAsUtf8() : oneLineForm(*code);
      if (isListingRequest(facts.requestBody))
        if (auto count = listingResultCount(reply))
          run.records = static_cast<std::int64_t>(*count);
    } catch (const std::exception &) {
      // Not JSON: kept as bytes, without code and count.
    }
  }
  return run;
}
