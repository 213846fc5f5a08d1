/*
 * Sends one request, built from a template, to a server within a session of its own: login,
 * request, logout. The session id from the login goes into the prepared request and the logout,
 * and the outcome gathers in one ServerRun, where failures of the login, the template or the
 * request are recorded as text. Two servers are run at the same time, each with its own login.
 */
#include "profiles/serverrun.h"

#include "common/failure.h"
#include "values/jsonwriter.h"
#include "wsclient/httpreply.h"
#include "wsclient/requestrun.h"
#include "wsclient/session.h"

#include <chrono>
#include <future>

namespace {
// When the exception brings no text for the user, the English one with the step in front stands
// in, so failureText is not left empty.
void fail(ServerRun &run, const std::string &step, const std::exception &failure) {
  run.failure = step + ": " + failure.what();
  const std::string userText = userTextOf(failure);
  run.failureText = userText.empty() ? run.failure : userText;
}
} // namespace

ServerRun runOnServer(const ServerSide &side, const std::string &templateText, const std::string &serviceName,
                      const std::string &relativePath) {
  ServerRun run;
  std::string sessionId;
  try {
    const HttpReply reply = postRequestGetReply(
        sessionAddress(side.address),
        writeJson(buildLoginBody({side.user, side.password, side.lang, side.apiKey, false})), side.transport);
    sessionId = interpretLoginReply(readReplyBody(reply));
    // An empty session id means a refused login; there is no session to close, so the run ends
    // without a logout.
    if (sessionId.empty()) {
      run.failure = "the server refused the login";
      run.failureText = "Kullanıcı bilgileri yanlış: sunucu girişi kabul etmedi.";
      return run;
    }
  } catch (const std::exception &failure) {
    fail(run, "login", failure);
    return run;
  }

  RunFacts &facts = run.facts;
  facts.service = serviceName;
  facts.profile = side.profile;
  facts.sessionId = sessionId;
  PreparedRequest prepared = prepareRequest(templateText, {.address = side.address,
                                                           .relativePath = relativePath,
                                                           .sessionId = sessionId,
                                                           .firmCode = side.firm,
                                                           .periodCode = side.period});
  facts.endpoint = std::move(prepared.endpoint);
  if (prepared.failure) {
    fail(run, "the template does not read", *prepared.failure);
    // An empty service is what skips the request below; the logout still runs, as the session is
    // already open.
    facts.service.clear();
  } else {
    facts.requestBody = std::move(prepared.body);
  }
  if (!facts.service.empty()) {
    // A steady clock, so that setting the system time during the request cannot distort the
    // duration.
    const auto t0 = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); };
    try {
      HttpReply reply = postRequestGetReply(facts.endpoint, facts.requestBody, side.transport);
      facts.elapsedSeconds = elapsed();
      facts.httpStatus = reply.status;
      facts.replyBytes = std::move(reply.body);
      run.replied = true;
    } catch (const WsHttpError &error) {
      // An HTTP error still carries a reply, so its status and body are kept beside the failure.
      // This handler must stand before the general one, which would catch the error first and lose
      // them.
      facts.elapsedSeconds = elapsed();
      facts.httpStatus = error.reply().status;
      facts.replyBytes = error.reply().body;
      fail(run, "run", error);
      facts.failure = error.what();
      facts.failureUserText = userTextOf(error);
    } catch (const std::exception &failure) {
      facts.elapsedSeconds = elapsed();
      fail(run, "run", failure);
      facts.failure = failure.what();
      facts.failureUserText = userTextOf(failure);
    }
  }
  try {
    TransportOptions shortLimits = side.transport;
    // The logout goes out without the run's cancel setting, so that a cancelled run can still
    // close its session, and with 15 seconds as its deadline, so that a silent server does not
    // hold back the result for long.
    shortLimits.cancel = nullptr;
    shortLimits.deadlineMs = 15000;
    postRequestGetResult(sessionAddress(side.address), writeJson(buildLogoutBody(sessionId)), shortLimits);
  } catch (const std::exception &) {
    // the session ends when the server lets it expire
  }
  return run;
}

std::pair<ServerRun, ServerRun> runOnTwoServers(const ServerSide &first, const ServerSide &second,
                                                const std::string &templateText, const std::string &serviceName,
                                                const std::string &relativePath) {
  // Takes its arguments by reference, which holds because the task ends before this function does:
  // get waits for it, and so does the future's destructor if the first run throws.
  auto onSecond =
      std::async(std::launch::async, [&] { return runOnServer(second, templateText, serviceName, relativePath); });
  ServerRun onFirst = runOnServer(first, templateText, serviceName, relativePath);
  return {std::move(onFirst), onSecond.get()};
}
