// makeRunRecord: a finished run as the history keeps it, its secrets masked.
#include "history/historystore.h"

#include "values/replyformat.h"
#include "values/replyreader.h"
#include "wsclient/requestrun.h"
#include "wsclient/secretmask.h"

#include <chrono>

namespace {
// The reply's bytes are `shared`, when the caller holds them, else `owned` (a copy, or the bytes taken
// over); `tree` is what the caller read from them, if anything.
RunRecord buildRunRecord(const RunFacts &facts, std::string owned, std::shared_ptr<const std::string> shared,
                         std::shared_ptr<const WsValue> tree) {
  const std::string &reply = shared ? *shared : owned;
  RunRecord run;
  run.timeMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // The run's own session, and a new one when the run was a login (a template such as login.json).
  const std::string sessionIds[] = {facts.sessionId, sessionIdGiven(facts.requestBody, reply)};
  run.service = facts.service;
  run.endpoint = addressWithoutUserInfo(facts.endpoint);
  run.request = maskPasswords(facts.requestBody);
  run.failure = facts.failure;
  run.failureUserText = facts.failureUserText;
  if (!facts.profile.empty())
    run.profile = facts.profile;
  for (const std::string &id : sessionIds) {
    run.request = maskSessionId(std::move(run.request), id);
    for (std::optional<std::string> *text : {&run.failure, &run.failureUserText})
      if (*text)
        *text = maskSessionIdInText(std::move(**text), id);
  }
  run.replySize = static_cast<std::int64_t>(reply.size());
  auto noteCodeAndCount = [&](const WsValue &read) {
    if (const WsValue *code = read.kind() == WsValue::Kind::Object ? read.findMember("code") : nullptr)
      run.code = code->isText() ? code->textAsUtf8() : oneLineForm(*code);
    if (auto count = listingCount(facts.requestBody, read))
      run.records = static_cast<std::int64_t>(*count);
  };
  if (tree)
    noteCodeAndCount(*tree);
  else if (!reply.empty()) {
    try {
      noteCodeAndCount(readJsonReply(reply));
    } catch (const std::exception &) {
      // Not JSON: kept as bytes, without code and count.
    }
  }
  if (shared) {
    // Copied only when a session id is to be masked in it.
    std::optional<std::string> masked;
    for (const std::string &id : sessionIds)
      if (auto again = maskedSessionId(masked ? std::string_view(*masked) : std::string_view(*shared), id))
        masked = std::move(again);
    if (masked)
      run.reply = std::move(*masked);
    else
      run.sharedReply = std::move(shared);
  } else {
    run.reply = std::move(owned);
    for (const std::string &id : sessionIds)
      run.reply = maskSessionId(std::move(run.reply), id);
  }
  run.httpStatus = facts.httpStatus;
  run.elapsedSeconds = facts.elapsedSeconds;
  run.dnsSeconds = facts.dnsSeconds;
  run.connectSeconds = facts.connectSeconds;
  run.tlsSeconds = facts.tlsSeconds;
  run.firstByteSeconds = facts.firstByteSeconds;
  return run;
}
} // namespace

RunRecord makeRunRecord(const RunFacts &facts) {
  return buildRunRecord(facts, facts.sharedReplyBytes ? std::string() : facts.replyBytes, facts.sharedReplyBytes,
                        facts.replyTree);
}

RunRecord makeRunRecord(RunFacts &&facts) {
  std::string owned = std::move(facts.replyBytes);
  return buildRunRecord(facts, std::move(owned), std::move(facts.sharedReplyBytes), std::move(facts.replyTree));
}
