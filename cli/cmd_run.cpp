// orvws run: templates run without a window, one or a whole batch, for scripts and CI.
#include "batch/batchplan.h"
#include "batch/batchreport.h"
#include "batch/batchrun.h"
#include "batch/historyrecorder.h"
#include "batch/interrupt.h"
#include "batch/progress.h"
#include "batch/replycheck.h"
#include "batch/runagainst.h"
#include "batch/runconnection.h"
#include "batch/runoptions.h"
#include "batch/runsteps.h"
#include "batch/templatelookup.h"
#include "cli/commands.h"
#include "commandline/exitcodes.h"
#include "commandline/options.h"
#include "common/asciitext.h"
#include "common/printable.h"
#include "common/timestamp.h"
#include "common/utf8path.h"
#include "profiles/profilefile.h"
#include "settings/keychain/keychainstore.h"
#include "settings/storedsettings.h"
#include "values/jsonwriter.h"
#include "wsclient/endpoint.h"
#include "wsclient/httpreply.h"
#include "wsclient/requestrun.h"
#include "wsclient/session.h"
#include "wsclient/transport.h"

#include <QCoreApplication>
#include <QDir>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Ends a session that a template's login opened, and says so: a session left open would stay usable to
// whoever holds its identifier until the server lets it expire.
void logOutTemplateSession(const std::string &name, const std::string &sessionId, const std::string &address,
                           const TransportOptions &transport) {
  std::string why;
  try {
    const HttpReply reply =
        postRequestGetReply(sessionAddress(address), writeJson(buildLogoutBody(sessionId)), transport);
    if (!logoutSucceeded(readReplyBody(reply)))
      why = "the server did not confirm the logout";
  } catch (const std::exception &failure) {
    why = failure.what();
  }
  const std::string shown = printableText(name, 300);
  if (why.empty())
    std::cerr << "orvws run: logged out the session that " << shown << " opened\n";
  else
    std::cerr << "orvws run: the session that " << shown << " opened could not be logged out (" << why
              << "); it stays open until the server ends it\n";
}

// What a run runs, where and how: everything that can be found wrong before the server is asked.
struct RunSetup {
  ServerConnection server;
  std::optional<ServerConnection> other; // --against
  BatchPlan plan;
  BatchSettings settings;
  std::string refused; // when a live server would be written to: the line that refuses it
};

// Throws UsageError, or std::runtime_error for what cannot be found, read or made.
RunSetup setUpRun(const RunOptions &options) {
  RunSetup setup;
  KeychainStore keychain;
  const std::string home = QDir::homePath().toStdString();
  setup.server = mainConnection(options, keychain, home);
  ServerConnection &server = setup.server;
  std::optional<ServerConnection> &other = setup.other;
  const std::string profilesFile = profilesFilePath(home);
  if (options.against)
    other = profileConnection(profileNamed(profilesFile, *options.against), options, keychain, false);
  // An address is live when a live profile has it, however it was given (as in the window).
  const ProfilesRead profiles = readProfilesFile(profilesFile);
  if (!profiles.problem.empty())
    std::cerr << "orvws run: note: " << profiles.problem << "\n";
  markLiveByAddress(server, profiles.profiles);
  if (other)
    markLiveByAddress(*other, profiles.profiles);

  BatchSettings &settings = setup.settings;
  settings.address = server.address;
  if (settings.address.empty())
    throw std::runtime_error("no address: give --address or save one in the window");
  // Whoever asks for TLS on a plain http address has most likely mistyped the address, and would
  // send the password unprotected while believing otherwise.
  if ((options.caFile || options.certFile || options.keyFile || options.keyPassEnv) &&
      asciiLower(settings.address.substr(0, 8)) != "https://")
    throw UsageError("--cacert, --cert, --key and --key-pass-env apply to https:// addresses only, and the address "
                     "does not start with https://: give the server's https:// address, or leave those options out");
  settings.firm = server.firm;
  settings.period = server.period;
  settings.profile = server.profileName;
  settings.expectCode = options.expectCode;
  settings.maxSeconds = options.maxSeconds;
  settings.ignoredKeys = options.ignoredKeys;
  settings.keepOtherSessions = options.keepOtherSessions;

  // Everything that can be found wrong before the server is asked is found first.
  const fs::path root = options.catalogue
                            ? pathFromUtf8(*options.catalogue)
                            : defaultCatalogue(pathFromUtf8(QCoreApplication::applicationDirPath().toStdString()));
  BatchPlan &plan = setup.plan;
  plan = planBatch(options.selection, root);
  if (plan.templates.empty())
    throw std::runtime_error("no template left after --include and --exclude");
  if (options.query) {
    if (plan.batch && !options.compare)
      throw UsageError("--query in a batch needs --compare (a single template's run writes the results)");
    settings.query = ComparedQuery{*options.query, options.queryLimits};
    settings.showQueried = !plan.batch;
  }
  // A live server is not written to by accident: not even a template named one by one.
  for (const ServerConnection *side : {static_cast<const ServerConnection *>(&server),
                                       other ? &*other : static_cast<const ServerConnection *>(nullptr)})
    if (side != nullptr && side->live && !options.selection.withWrites)
      if (std::string refused = liveRefusal(plan, *side); !refused.empty()) {
        setup.refused = std::move(refused);
        return setup;
      }
  if (options.compare) {
    settings.compareFolder = pathFromUtf8(*options.compare);
    std::error_code ec;
    if (!fs::is_directory(*settings.compareFolder, ec))
      throw std::runtime_error("no folder " + *options.compare + " to compare with");
  }
  if (options.saveReplies) {
    if (const std::string clash = savedReplyClash(plan.templates); !clash.empty())
      throw std::runtime_error("--save-replies: " + clash + "; run them in separate batches");
    settings.saveFolder = pathFromUtf8(*options.saveReplies);
    std::error_code ec;
    fs::create_directories(*settings.saveFolder, ec);
    if (!fs::is_directory(*settings.saveFolder, ec))
      throw std::runtime_error("cannot make the folder " + *options.saveReplies);
  }
  if (options.table.csv || options.table.xlsx) {
    TableSettings table;
    table.options = options.table;
    table.target = pathFromUtf8(options.table.csv ? *options.table.csv : *options.table.xlsx);
    table.folder = plan.batch;
    if (plan.batch) {
      if (const std::string clash = tableFileClash(plan.templates, options.table.csv ? ".csv" : ".xlsx");
          !clash.empty())
        throw std::runtime_error((options.table.csv ? "--csv: " : "--xlsx: ") + clash +
                                 "; run them in separate batches");
      std::error_code ec;
      fs::create_directories(table.target, ec);
      if (!fs::is_directory(table.target, ec))
        throw std::runtime_error("cannot make the folder " + utf8FromPath(table.target));
    }
    settings.table = std::move(table);
  }
  return setup;
}

// Logs in, runs the plan's templates (on both servers with --against), writes the reports and logs
// out. Returns the exit code.
int runBatch(const RunOptions &options, const BatchPlan &plan, BatchSettings &settings, const ServerConnection &server,
             const std::optional<ServerConnection> &other) {
  // From here on a second Ctrl-C also removes the reports' temporary files.
  catchInterrupts();

  const std::string started = timestampNow();
  std::optional<JunitReport> junit;
  std::optional<JsonReport> json;
  if (options.junit)
    junit.emplace(pathFromUtf8(*options.junit), "orvws run");
  if (options.json)
    json.emplace(pathFromUtf8(*options.json), settings.address, started);

  settings.transport = server.transport;
  settings.transport.cancel = &interrupted;
  HistoryRecorder history;
  if (!options.noHistory)
    settings.record = [&history](const RunFacts &facts) { history.record(facts); };

  if (other)
    return runAgainst(plan, settings, server, *other, options, junit, json, started);

  std::string sessionId;
  try {
    sessionId = logIn(server, options.keepOtherSessions, settings.transport);
  } catch (const LoginRefused &refused) {
    std::cerr << "orvws run: " << refused.what() << "\n";
    return exitcode::stopped;
  }

  std::size_t nameWidth = 0;
  for (const PlannedTemplate &planned : plan.templates)
    nameWidth = std::max(nameWidth, printableText(planned.name, kNameChars).size());
  BatchProgress progress(stderr, plan.batch && BatchProgress::isTerminal(stderr), plan.templates.size());
  OutcomeCounts counts;
  std::size_t ran = 0;
  std::vector<std::pair<std::string, std::string>> templateSessions; // template name, session it opened
  const auto batchStart = std::chrono::steady_clock::now();
  for (const PlannedTemplate &planned : plan.templates) {
    if (interrupted)
      break;
    TemplateRun outcome;
    if (!planned.skipReason.empty()) {
      outcome.result.name = planned.name;
      outcome.result.module = serviceModule(planned.relativePath);
      outcome.result.outcome = ServiceResult::Outcome::Skipped;
      outcome.result.description = planned.skipReason;
    } else {
      progress.starting(ran, planned.name);
      outcome = runTemplate(planned, sessionId, settings);
    }
    ++ran;
    const ServiceResult &result = outcome.result;
    if (!outcome.openedSession.empty() && outcome.openedSession != sessionId &&
        std::none_of(templateSessions.begin(), templateSessions.end(),
                     [&](const auto &opened) { return opened.second == outcome.openedSession; }))
      templateSessions.emplace_back(result.name, outcome.openedSession);
    counts.add(result.outcome);
    if (junit)
      junit->add(result);
    if (json)
      json->add(result);
    if (plan.batch) {
      progress.line(resultLine(result, nameWidth));
      if (!outcome.tableWarning.empty())
        progress.line("orvws run: " + outcome.tableWarning);
    } else {
      if (!outcome.tableWarning.empty())
        std::cerr << "orvws run: " << outcome.tableWarning << "\n";
      if (settings.showQueried)
        std::cout << outcome.queried << std::flush;
      else if (!outcome.laidOut.empty())
        std::cout << outcome.laidOut << "\n" << std::flush;
      if (!outcome.queryNote.empty())
        std::cerr << "orvws run: note: " << outcome.queryNote << "\n";
      if (!outcome.statistics.empty())
        std::cerr << outcome.statistics << "\n";
      if (result.outcome != ServiceResult::Outcome::Passed)
        std::cerr << "orvws run: " << printableText(result.name, kNameChars) << ": "
                  << printableLines(result.description) << "\n";
    }
    if (options.timing && result.phases)
      progress.line(timingLine(*result.phases));
  }
  progress.finish();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - batchStart).count();

  // The reports first, so that a second Ctrl-C during the logout finds them written.
  int status = finishBatchReports(junit, json, seconds, started, counts, interrupted);

  // The sessions end whatever happened, Ctrl-C included.
  const TransportOptions shortTransport = logoutTransport(settings.transport);
  for (const auto &[name, opened] : templateSessions)
    logOutTemplateSession(name, opened, settings.address, shortTransport);
  logOut(settings.address, sessionId, shortTransport);

  if (interrupted) { // also when Ctrl-C came during the logout
    status = exitcode::stopped;
    std::cerr << "orvws run: interrupted; " << ran << " of " << plan.templates.size() << " templates ran\n";
  }
  if (plan.batch) {
    char summary[160];
    std::snprintf(summary, sizeof summary, "orvws run: %zu passed, %zu failed, %zu errors, %zu skipped in %.2f s\n",
                  counts.passed, counts.failed, counts.errors, counts.skipped, seconds);
    std::cerr << summary;
  }
  return status;
}

int run(const RunOptions &options) {
  RunSetup setup = setUpRun(options);
  if (!setup.refused.empty()) {
    std::cerr << "orvws run: " << setup.refused << "\n";
    return exitcode::usage;
  }
  return runBatch(options, setup.plan, setup.settings, setup.server, setup.other);
}
} // namespace

int runCommand(int argc, char **argv) {
  if (asksForHelp(argc, argv)) {
    std::cout << runUsage();
    return exitcode::success;
  }
  RunOptions options;
  try {
    options = parseOptions(argc, argv);
  } catch (const UsageError &error) {
    std::cerr << "orvws run: " << error.what() << "\n\n" << runUsage();
    return exitcode::usage;
  }
  // The credential store and the program's folder need an application object.
  static int qtArgc = 1;
  static char programName[] = "orvws";
  static char *qtArgv[] = {programName, nullptr};
  QCoreApplication app(qtArgc, qtArgv);
  try {
    return run(options);
  } catch (const UsageError &error) {
    std::cerr << "orvws run: " << error.what() << "\n\n" << runUsage();
    return exitcode::usage;
  } catch (const WsCancelled &) {
    std::cerr << "orvws run: interrupted\n";
    return exitcode::stopped;
  } catch (const std::exception &failure) {
    std::cerr << "orvws run: " << failure.what() << "\n";
    return exitcode::stopped;
  }
}
