/*
 * Sends one template to the service and turns what comes back into a ServiceResult, together with
 * the texts and the table that a caller may show. runTemplate prepares the body, makes the
 * exchange under a deadline, reads the reply and passes it to checkReply, writeReplyTable and
 * queryReply, which add to the same TemplateRun. Failed checks gather through failCheck, while
 * Error stands for an unread template, a transport failure, an interruption or a query limit.
 * RunFacts is filled alongside and goes to settings.record once an exchange was tried, unless it
 * was cancelled.
 */
#include "batch/batchrun.h"

#include "batch/replycheck.h"
#include "batch/templatelookup.h"
#include "batch/timelimits.h"
#include "catalogue/templatefile.h"
#include "common/failure.h"
#include "common/printable.h"
#include "common/utf8path.h"
#include "history/historystore.h"
#include "history/phasefacts.h"
#include "table/recordlists.h"
#include "table/tableview.h"
#include "values/replyformat.h"
#include "wsclient/endpoint.h"
#include "wsclient/requestrun.h"
#include "wsclient/secretmask.h"
#include "wsclient/session.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace {
using Outcome = ServiceResult::Outcome;

// Adds a failed check; the first one names the kind.
void failCheck(ServiceResult &result, const char *kind, const std::string &description) {
  // While the outcome is Passed the failure is taken whole; afterwards only the description grows.
  // A reply with a wrong code that is also slow stays of kind "code", because checkReply tests the
  // code first, and the time follows after a semicolon.
  if (result.outcome == Outcome::Passed) {
    result.outcome = Outcome::Failed;
    result.failureKind = kind;
    result.description = description;
  } else {
    // a diff stays at the end, below the one-line reasons
    const std::size_t diffStart = result.description.find('\n');
    // With the reason "a" and a diff below it, a second reason "b" gives "a; b" and then the diff.
    // Without a line feed it goes to the end.
    result.description.insert(diffStart == std::string::npos ? result.description.size() : diffStart,
                              "; " + description);
  }
}

// Reports never show a session id: the batch's own, or a new one that a login template's reply gives.
void maskSessionIds(ServiceResult &result, const RunFacts &facts) {
  // Needs facts.replyBytes to be filled first, since a newly opened id is looked for there; called
  // earlier, it would mask only the batch's own id.
  for (const std::string &id : {facts.sessionId, sessionIdGiven(facts.requestBody, facts.replyBytes)})
    result.description = maskSessionIdInText(std::move(result.description), id);
}

// A template whose file, notation or JSON failed: the run is an error of its request.
void templateUnread(ServiceResult &result, const char *why, const std::string &text, const BatchSettings &settings) {
  // When the file could not be read, text is empty and neither hint is added. A template that
  // lacks both codes gets only the hint about the firm.
  result.outcome = Outcome::Error;
  result.failureKind = "request";
  result.description = std::string("the template does not read: ") + why;
  // The usual cause on a first try: codes that were never given leave the template without a value.
  if (settings.firm.empty() && text.find("{firma_kodu}") != std::string::npos)
    result.description += " (no firm code: give --firm or save one in the window)";
  else if (settings.period.empty() && text.find("{donem_kodu}") != std::string::npos)
    result.description += " (no period code: give --period or save one in the window)";
}

std::string secondsText(double seconds) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.3f", seconds);
  return buffer;
}

// Said with a 401 (the reply's code or the HTTP status) of a service: the session is gone, most often
// because a login of the same user elsewhere ended it.
std::string sessionEndedNote(const BatchSettings &settings) {
  return "; another login of the same user may have ended the session" +
         std::string(settings.keepOtherSessions ? ""
                                                : " (runs of the same user side by side need --keep-other-sessions)");
}

std::string tooSlow(double seconds, double maxSeconds) {
  return "took " + secondsText(seconds) + " s, more than --max-time " + secondsText(maxSeconds) + " s";
}

// The reply's "code" as the checks see it: a text as it is, anything else in its one-line form.
std::string codeOf(const WsValue &reply, bool &isText) {
  // isText keeps the text "200" apart from the number 200. A missing code and a reply that is not
  // an object both give an empty string with isText false.
  isText = false;
  if (reply.kind() != WsValue::Kind::Object)
    return {};
  const WsValue *code = reply.findMember(std::string_view("code"));
  if (code == nullptr)
    return {};
  if (code->isText()) {
    isText = true;
    return code->textAsUtf8();
  }
  return oneLineForm(*code);
}

// The checks run in the order code, time, comparison, saving, and a failed one does not stop the
// next, so one run can report several reasons. Trouble with the files becomes a failed check here;
// an exception would make runTemplate discard the reply.
void checkReply(TemplateRun &run, const WsValue &request, const WsValue &reply, const PlannedTemplate &planned,
                const BatchSettings &settings) {
  ServiceResult &result = run.result;
  bool codeIsText = false;
  result.code = codeOf(reply, codeIsText);
  // The code has to be a text: the number 200 fails against an expected "200", and the message
  // shows it without quotes to tell the two apart.
  if (!codeIsText || result.code != settings.expectCode) {
    std::string found = result.code.empty() ? std::string("no code") : "code " + printableText(result.code, 40);
    if (codeIsText)
      found = "code '" + printableText(result.code, 40) + "'";
    if (reply.kind() == WsValue::Kind::Object)
      if (const WsValue *msg = reply.findMember(std::string_view("msg"));
          msg != nullptr && msg->isText() && !msg->utf8View().empty())
        found += " (msg: " + printableText(msg->textAsUtf8(), 200) + ")";
    found += ", expected '" + settings.expectCode + "'";
    if (codeIsText && result.code == "401" && !isLoginBody(request))
      found += sessionEndedNote(settings);
    failCheck(result, "code", found);
  }
  // A reply that took exactly the limit passes. This judges replies that arrived; runTemplate
  // itself reports an exchange stopped at the deadline.
  if (settings.maxSeconds && result.seconds > *settings.maxSeconds)
    failCheck(result, "time", tooSlow(result.seconds, *settings.maxSeconds));
  const std::string savedName = savedReplyName(planned.name);
  // Compared before it is saved, so that one folder can serve for both.
  if (settings.compareFolder) {
    const fs::path savedFile = *settings.compareFolder / pathFromUtf8(savedName);
    std::error_code ec;
    if (!fs::is_regular_file(savedFile, ec)) {
      failCheck(result, "comparison", "no saved reply " + utf8FromPath(savedFile));
    } else {
      try {
        const SavedComparison comparison =
            compareWithSaved(readWholeFile(savedFile), reply, run.laidOut, settings.ignoredKeys,
                             utf8FromPath(savedFile), 20, settings.query ? &*settings.query : nullptr);
        if (!comparison.same) {
          std::string text = "the reply differs from " + utf8FromPath(savedFile);
          if (!comparison.note.empty())
            text += " (" + comparison.note + ")";
          // The reason goes in before its diff, which is then added at the very end. It so joins
          // the reasons of the code and time checks, and a later one still finds its place above
          // the first line feed.
          failCheck(result, "comparison", text);
          result.description += "\n" + comparison.diff;
          while (!result.description.empty() && result.description.back() == '\n')
            result.description.pop_back();
        }
      } catch (const std::exception &failure) {
        failCheck(result, "comparison", std::string("the saved reply could not be compared: ") + failure.what());
      }
    }
  }
  if (settings.saveFolder) {
    try {
      // The same text that compareWithSaved builds for a new reply, line feed included, so an
      // unchanged reply compares equal next time. A reply that failed a check is saved as well.
      writeFileAtomically(*settings.saveFolder / pathFromUtf8(savedName), run.laidOut + "\n");
    } catch (const std::exception &failure) {
      failCheck(result, "comparison", std::string("the reply could not be saved: ") + failure.what());
    }
  }
}

// Writes the table of the reply's largest list of records. A batch writes none for a reply without
// one; a single template asked for its table fails the check.
void writeReplyTable(TemplateRun &run, const WsValue &reply, const PlannedTemplate &planned,
                     const TableSettings &table) {
  ServiceResult &result = run.result;
  const auto lists = findRecordLists(reply, 1);
  if (lists.empty()) {
    if (!table.folder)
      failCheck(result, "table", "the reply holds no list of records; no table was written");
    return;
  }
  const RecordTable records(*lists.front().list);
  const TableRows rows(records);
  const fs::path file =
      table.folder ? table.target / pathFromUtf8(tableFileName(planned.name, table.options.xlsx ? ".xlsx" : ".csv"))
                   : table.target;
  try {
    // A returned warning does not fail the run: it goes to its own field and leaves the outcome as
    // it is.
    if (const std::string warning = writeTableFile(table.options, file, records, rows.rows()); !warning.empty())
      run.tableWarning = printableText(utf8FromPath(file), 300) + ": " + warning;
  } catch (const std::exception &failure) {
    failCheck(result, "table", std::string("the table could not be written: ") + failure.what());
  }
}

// The query's results for a single run's output; a jq error fails the run, a limit stops it.
void queryReply(TemplateRun &run, const std::string &bytes, const WsValue &reply, const ComparedQuery &query) {
  const QueryOutcome outcome = runQuery(query.program, bytes, reply, query.limits);
  for (const WsValue &result : outcome.results)
    run.queried += formatReply(result) + "\n";
  run.queryNote = queryNumberNote(outcome);
  if (outcome.status == QueryStatus::RuntimeError || outcome.status == QueryStatus::InputError ||
      outcome.status == QueryStatus::ReplyTooLarge) {
    failCheck(run.result, "query", queryFailureText(outcome));
  } else if (outcome.status != QueryStatus::Ok) {
    // Set directly and not through failCheck: a limit replaces the outcome, kind and description
    // that earlier checks left, where a jq error only adds its reason.
    run.result.outcome = Outcome::Error;
    run.result.failureKind = "query";
    run.result.description = queryFailureText(outcome);
  }
}
} // namespace

TemplateRun runTemplate(const PlannedTemplate &planned, const std::string &sessionId, const BatchSettings &settings) {
  TemplateRun run;
  ServiceResult &result = run.result;
  result.name = planned.name;
  result.module = serviceModule(planned.relativePath);

  std::string text;
  try {
    text = normaliseLineEnds(readWholeFile(planned.file));
  } catch (const std::exception &failure) {
    templateUnread(result, failure.what(), text, settings);
    return run;
  }
  const PreparedRequest prepared = prepareRequest(text, {.address = settings.address,
                                                         .relativePath = planned.relativePath,
                                                         .sessionId = sessionId,
                                                         .firmCode = settings.firm,
                                                         .periodCode = settings.period});
  if (prepared.failure) {
    templateUnread(result, prepared.failure->what(), text, settings);
    return run;
  }
  const WsValue &request = prepared.request;
  const std::string &body = prepared.body;

  RunFacts facts;
  facts.service = planned.name;
  facts.profile = settings.profile;
  facts.sessionId = sessionId;
  facts.endpoint = prepared.endpoint;
  facts.requestBody = body;
  // Started after the request is prepared, so the seconds do not include reading the template.
  const auto t0 = std::chrono::steady_clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); };
  // --max-time stops the exchange too, rather than waiting to judge it.
  TransportOptions transport = settings.transport;
  // One deadline serves two limits. isMaxTime tells which of them it stands for, and the handler
  // below needs that to choose between a failed time check and a transport error.
  const RunLimit limit = runLimit(transport.deadlineMs, settings.maxSeconds);
  transport.deadlineMs = limit.deadlineMs;
  HttpReply reply;
  try {
    reply = postRequestGetReply(facts.endpoint, body, transport);
  } catch (const WsDeadlinePassed &passed) {
    result.seconds = facts.elapsedSeconds = elapsed();
    if (limit.isMaxTime) {
      failCheck(result, "time", tooSlow(result.seconds, *settings.maxSeconds) + "; the exchange was stopped there");
    } else {
      result.outcome = Outcome::Error;
      result.failureKind = "transport";
      result.description = passed.what();
    }
    facts.failure = result.description;
    if (settings.record)
      settings.record(facts);
    return run;
  } catch (const WsCancelled &) {
    // This path returns without calling settings.record, so an interrupted run is not handed to
    // the history.
    result.outcome = Outcome::Error;
    result.failureKind = "interrupted";
    result.description = "interrupted";
    result.seconds = elapsed();
    return run;
  } catch (const WsHttpError &error) {
    result.seconds = facts.elapsedSeconds = elapsed();
    // The server did answer here, so status, size, phases and body are kept and the run counts as
    // a failed check, not an error. The body is not read as a value, so checkReply does not run.
    result.httpStatus = error.reply().status;
    result.replyBytes = error.reply().body.size();
    result.phases = error.reply().timing;
    failCheck(result, "http",
              error.what() + (error.reply().status == 401 && !isLoginBody(request) ? sessionEndedNote(settings) : ""));
    facts.httpStatus = error.reply().status;
    facts.replyBytes = error.reply().body;
    facts.failure = error.what();
    facts.failureUserText = userTextOf(error);
    maskSessionIds(result, facts);
    if (settings.record)
      settings.record(facts);
    return run;
  } catch (const std::exception &failure) {
    result.outcome = Outcome::Error;
    result.failureKind = "transport";
    result.description = failure.what();
    result.seconds = facts.elapsedSeconds = elapsed();
    facts.failure = failure.what();
    facts.failureUserText = userTextOf(failure);
    if (settings.record)
      settings.record(facts);
    return run;
  }
  result.seconds = facts.elapsedSeconds = elapsed();
  result.httpStatus = facts.httpStatus.emplace(reply.status);
  result.replyBytes = reply.body.size();
  result.phases = reply.timing;
  notePhases(facts, reply.timing);

  try {
    const WsValue &value = run.reply.emplace(readReplyBody(reply));
    run.laidOut = formatReply(value, 2 * reply.body.size());
    result.records = listingCount(body, value);
    run.statistics = statisticsLine(result.records, result.seconds, reply.body.size());
    run.openedSession = openedSessionId(request, value);
    checkReply(run, request, value, planned, settings);
    if (settings.table)
      writeReplyTable(run, value, planned, *settings.table);
    if (settings.query && settings.showQueried)
      queryReply(run, reply.body, value, *settings.query);
  } catch (const std::exception &failure) {
    // Leaves a caller with either a reply and its layout or neither. failCheck adds to the reasons
    // already found, and the run is still recorded below with the reply's bytes.
    run.laidOut.clear();
    run.reply.reset();
    failCheck(result, "reply", failure.what());
    facts.failure = failure.what(); // as the window records it; failed checks are not failures of the run
    facts.failureUserText = userTextOf(failure);
  }
  // Moved only now, since the query above reads reply.body, and before maskSessionIds, which
  // searches the bytes in facts for a newly opened session.
  facts.replyBytes = std::move(reply.body);
  maskSessionIds(result, facts);
  if (settings.record)
    settings.record(facts);
  return run;
}
