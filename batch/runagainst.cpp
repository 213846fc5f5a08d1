// One service on two servers: each template runs on both, and the two replies are compared.
#include "batch/runagainst.h"

#include "batch/interrupt.h"
#include "batch/progress.h"
#include "batch/replycheck.h"
#include "batch/runsteps.h"
#include "catalogue/writewords.h"
#include "commandline/exitcodes.h"
#include "common/printable.h"
#include "wsclient/endpoint.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <future>
#include <iostream>
#include <mutex>

namespace {
using Outcome = ServiceResult::Outcome;

// Gives the short name used in diff headers, reasons and the summary; serverLabel gives the longer
// one with the address, for login failures and refusals.
std::string sideLabel(const ServerConnection &server) {
  return server.profileName.empty() ? server.address : server.profileName;
}

// "A: reason" for each side that did not pass.
std::string sideReasons(const TemplateRun &first, const TemplateRun &second, const std::string &firstLabel,
                        const std::string &secondLabel) {
  // Stays empty when both sides passed; compareRuns relies on that to tell whether a check failed
  // on either side.
  std::string text;
  // The pairs hold pointers, so neither TemplateRun, with its whole reply, is copied for the loop.
  // First comes before second, which fixes the order of the reasons.
  for (const auto &[run, label] : {std::pair(&first, &firstLabel), std::pair(&second, &secondLabel)})
    if (run->result.outcome != Outcome::Passed) {
      // For a description of a single line, find gives npos and substr keeps the whole text.
      std::string reason = run->result.description;
      // a side's own diff has no place here; its first line says what failed
      reason = reason.substr(0, reason.find('\n'));
      // The separator goes only between two reasons: one failing side gives "A: reason", two give
      // "A: reason; B: reason".
      text += (text.empty() ? "" : "; ") + *label + ": " + reason;
    }
  return text;
}
} // namespace

// Collects all offending templates before answering, so that one message names them all. It only
// builds the text; stopping the run on a text that is not empty is left to the caller.
std::string liveRefusal(const BatchPlan &plan, const ServerConnection &server) {
  std::string names;
  for (const PlannedTemplate &planned : plan.templates) {
    if (!planned.skipReason.empty())
      continue;
    // Judged by name and by file. Anything other than Reading counts against the template, so one
    // that cannot be judged is refused like one that writes.
    const WriteJudgement judgement = judgeTemplateFile(planned.name, planned.file);
    if (judgement.kind != WriteJudgement::Kind::Reading)
      names +=
          (names.empty() ? "" : ", ") + printableText(planned.name, kNameChars) + " (" + judgementText(judgement) + ")";
  }
  // An empty text means that nothing stands in the way, also when the plan is empty or holds only
  // skipped templates.
  if (names.empty())
    return {};
  // liveProfileName is set only when markLiveByAddress found the server through another live
  // profile's address; the message then says why a connection not itself marked live is treated as
  // one.
  const std::string byAddress = server.liveProfileName.empty() ? std::string()
                                                               : ", the address of profile \"" +
                                                                     printableText(server.liveProfileName, 100) + "\",";
  return serverLabel(server) + " is a live (canli) server" + byAddress +
         " and these templates change data or cannot be judged: " + names +
         "; nothing was run. Give --with-writes to run them there";
}

// The outcome is decided in three steps: a missing reply, then a difference between the replies,
// then a failed check on replies that are alike. Only when none of them applies does the result
// stay Passed.
ServiceResult compareRuns(const TemplateRun &first, const TemplateRun &second, const std::string &firstLabel,
                          const std::string &secondLabel, const std::vector<std::string> &ignoredKeys) {
  // The copy brings the name, the module and the other figures of the first side; the fields that
  // must speak for both sides are set anew below.
  ServiceResult result = first.result;
  // Both runs go side by side, so the slower one is the time of the pair: 1.2 s and 3.4 s give
  // 3.4, not 4.6.
  result.seconds = std::max(first.result.seconds, second.result.seconds);
  // Phase timings describe one exchange and would not fit a time that may come from the other
  // side.
  result.phases.reset();
  result.outcome = Outcome::Passed;
  result.failureKind.clear();
  result.description.clear();
  const bool anyError = first.result.outcome == Outcome::Error || second.result.outcome == Outcome::Error;
  // Without both replies there is nothing to lay side by side, so this returns before either is
  // dereferenced below.
  if (!first.reply || !second.reply) {
    result.outcome = anyError ? Outcome::Error : Outcome::Failed;
    const TemplateRun &bad = first.result.outcome != Outcome::Passed ? first : second;
    result.failureKind = bad.result.failureKind;
    result.description = sideReasons(first, second, firstLabel, secondLabel);
    if (result.description.empty())
      result.description = "no reply to compare";
    return result;
  }
  // The comparison is made even when a check failed on one side, so a difference is still shown
  // beside that failure.
  const SavedComparison comparison =
      compareReplies(*first.reply, first.laidOut, *second.reply, second.laidOut, ignoredKeys, firstLabel, secondLabel);
  const std::string checks = sideReasons(first, second, firstLabel, secondLabel);
  if (!comparison.same) {
    result.outcome = Outcome::Failed;
    result.failureKind = "comparison";
    result.description = "the replies of " + firstLabel + " and " + secondLabel + " differ";
    if (!checks.empty())
      result.description += "; " + checks;
    // The reason stays on the first line and the diff starts on the second.
    result.description += "\n" + comparison.diff;
    while (!result.description.empty() && result.description.back() == '\n')
      result.description.pop_back();
  } else if (!checks.empty()) {
    // Equal replies are not enough: when both servers answer with the same wrong code, the texts
    // match and yet the template fails here.
    result.outcome = Outcome::Failed;
    result.failureKind = first.result.outcome != Outcome::Passed ? first.result.failureKind : second.result.failureKind;
    result.description = "the replies are the same, but " + checks;
  }
  return result;
}

int runAgainst(const BatchPlan &plan, const BatchSettings &settings, const ServerConnection &first,
               const ServerConnection &second, const RunOptions &options, std::optional<JunitReport> &junit,
               std::optional<JsonReport> &json, const std::string &started) {
  // Each side works on its own copy; the first keeps the address and transport of settings, the
  // second gets those of its connection.
  BatchSettings firstSettings = settings;
  BatchSettings secondSettings = settings;
  secondSettings.address = second.address;
  secondSettings.firm = second.firm;
  secondSettings.period = second.period;
  secondSettings.profile = second.profileName;
  secondSettings.transport = second.transport;
  // The assignment above replaced the whole transport, so the pointer that lets Ctrl-C stop a
  // running exchange has to be set after it.
  secondSettings.transport.cancel = &interrupted;
  // The history is written from both runs' threads: one at a time.
  std::mutex recordMutex;
  if (settings.record) {
    // The recorder is copied into the lambda, but the mutex is held by reference; it is a local of
    // this function and outlives both runs' threads.
    auto guarded = [&recordMutex, record = settings.record](const RunFacts &facts) {
      std::lock_guard lock(recordMutex);
      record(facts);
    };
    firstSettings.record = guarded;
    secondSettings.record = guarded;
  }
  const std::string firstLabel = sideLabel(first), secondLabel = sideLabel(second);
  // Two profiles may name one server and one user (two firms, say): neither login may end the other's
  // session.
  firstSettings.keepOtherSessions = secondSettings.keepOtherSessions = true;

  // Both logins at once; a session that opened is closed again when the other side's login fails.
  std::string firstSession, secondSession;
  // One failure per side is kept, so that both can be reported when both logins fail.
  std::exception_ptr firstFailure, secondFailure;
  {
    // The second login runs on its own thread while this one does the first. The lambda refers to
    // locals, which is sound because the future is awaited within this block.
    auto secondLogin = std::async(std::launch::async, [&] { return logIn(second, true, secondSettings.transport); });
    try {
      firstSession = logIn(first, true, firstSettings.transport);
    } catch (...) {
      // The exception is held back instead of leaving the block, as the second login still has to
      // be collected: it may have opened a session that must be closed.
      firstFailure = std::current_exception();
    }
    try {
      secondSession = secondLogin.get();
    } catch (...) {
      secondFailure = std::current_exception();
    }
  }
  if (firstFailure || secondFailure) {
    for (const auto &[failure, label] :
         {std::pair(firstFailure, serverLabel(first)), std::pair(secondFailure, serverLabel(second))}) {
      if (!failure)
        continue;
      try {
        std::rethrow_exception(failure);
      } catch (const std::exception &e) {
        std::cerr << "orvws run: " << label << ": " << e.what() << "\n";
      }
    }
    // A session text is filled only by a login that returned, so this closes just the side that
    // got in.
    if (!firstSession.empty())
      logOut(first.address, firstSession, logoutTransport(firstSettings.transport), firstLabel);
    if (!secondSession.empty())
      logOut(second.address, secondSession, logoutTransport(secondSettings.transport), secondLabel);
    return exitcode::stopped;
  }

  // The width is measured on the printable form, the one shown, so that the columns of the result
  // lines meet.
  std::size_t nameWidth = 0;
  for (const PlannedTemplate &planned : plan.templates)
    nameWidth = std::max(nameWidth, printableText(planned.name, kNameChars).size());
  BatchProgress progress(stderr, BatchProgress::isTerminal(stderr), plan.templates.size());
  OutcomeCounts counts;
  std::size_t ran = 0;
  const auto batchStart = std::chrono::steady_clock::now();
  for (const PlannedTemplate &planned : plan.templates) {
    // Checked between templates; one already running is stopped through the transport's cancel
    // pointer instead.
    if (interrupted)
      break;
    ServiceResult result;
    if (!planned.skipReason.empty()) {
      result.name = planned.name;
      result.module = serviceModule(planned.relativePath);
      result.outcome = Outcome::Skipped;
      result.description = planned.skipReason;
    } else {
      progress.starting(ran, planned.name);
      // The second server runs on another thread and the first on this one. The get() below waits
      // for it, so the next template starts only after both sides are done and each session
      // carries one template at a time.
      auto onSecond =
          std::async(std::launch::async, [&] { return runTemplate(planned, secondSession, secondSettings); });
      const TemplateRun onFirst = runTemplate(planned, firstSession, firstSettings);
      result = compareRuns(onFirst, onSecond.get(), firstLabel, secondLabel, options.ignoredKeys);
    }
    // Skipped templates count too, which keeps this number the position in the plan that the
    // progress line is given.
    ++ran;
    counts.add(result.outcome);
    if (junit)
      junit->add(result);
    if (json)
      json->add(result);
    progress.line(resultLine(result, nameWidth));
  }
  progress.finish();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - batchStart).count();

  // The reports come before the logouts, which are exchanges with the servers and may take time; a
  // second Ctrl-C during them finds the reports already written.
  int status = finishBatchReports(junit, json, seconds, started, counts, interrupted);

  logOut(first.address, firstSession, logoutTransport(firstSettings.transport), firstLabel);
  logOut(second.address, secondSession, logoutTransport(secondSettings.transport), secondLabel);
  if (interrupted) {
    // Set after the reports, so an interrupted run ends with this code whatever status they gave.
    status = exitcode::stopped;
    std::cerr << "orvws run: interrupted; " << ran << " of " << plan.templates.size() << " templates ran\n";
  }
  char summary[200];
  std::snprintf(summary, sizeof summary,
                "orvws run: %zu the same, %zu differ or failed, %zu errors, %zu skipped in %.2f s\n", counts.passed,
                counts.failed, counts.errors, counts.skipped, seconds);
  // The 11 skips "orvws run: " at the start of summary, since the labels are printed between that
  // prefix and the counts.
  std::cerr << "orvws run: " << printableText(firstLabel, 100) << " against " << printableText(secondLabel, 100) << ": "
            << summary + 11;
  return status;
}
