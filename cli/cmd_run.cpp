// orvws run: templates run without a window, one or a whole batch, for scripts and CI.
#include "cli/batchplan.h"
#include "cli/batchreport.h"
#include "cli/batchrun.h"
#include "cli/commands.h"
#include "cli/exitcodes.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "cli/templatelookup.h"
#include "common/printable.h"
#include "common/utf8path.h"
#include "history/historystore.h"
#include "samples/endpoint.h"
#include "settings/keychain/keychainstore.h"
#include "settings/storedsettings.h"
#include "wsclient/requestrun.h"
#include "wsclient/session.h"
#include "wsclient/transport.h"
#include "wsclient/values/jsonwriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace {
// A comma-separated list broken into lines of at most width columns, each indented.
std::string indentedWords(const std::string &list, std::size_t indent, std::size_t width) {
  std::string out, line(indent, ' ');
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find(", ", start);
    std::string word = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    word += end == std::string::npos ? "." : ",";
    if (line.size() > indent && line.size() + 1 + word.size() > width) {
      out += line + "\n";
      line.assign(indent, ' ');
    }
    line += (line.size() > indent ? " " : "") + word;
    start = end == std::string::npos ? list.size() : end + 2;
  }
  return out + line + "\n";
}

std::string runUsage() {
  return std::string("usage: orvws run [OPTIONS] SERVICE...\n"
                     "       orvws run [OPTIONS] --all\n"
                     "\n"
                     "Logs in once, runs the templates exactly as the run button of the window does (same body, same\n"
                     "endpoint), checks each reply, and logs out once (also after Ctrl-C). With one template named,\n"
                     "the laid-out reply goes to standard output and the statistics line to standard error; with\n"
                     "several, a folder or --all, one result line per template goes to standard error (name, outcome,\n"
                     "code, seconds, kilobytes, records), under a progress line when that is a terminal.\n"
                     "\n"
                     "SERVICE       a template file name of the catalogue, a path to a template file, or a folder\n"
                     "              (scf/, scf/scf_cari, or a path) meaning every template below it; templates run in\n"
                     "              the order of the window's tree. A template file outside the catalogue is sent to\n"
                     "              the module of the first three letters of its name.\n"
                     "--all         every template of the catalogue\n"
                     "--include GLOB, --exclude GLOB  run only the templates whose file name matches, or leave out\n"
                     "              those that match (*, ?, [a-z]); may be given more than once\n"
                     "--with-writes also run, from folders and --all, the templates whose names say they change data;\n"
                     "              without it they are skipped and listed as skipped. The words that say so:\n") +
         indentedWords(writeWordList(), 14, 96) +
         "              The session templates (login, logout) are always skipped there. Templates\n"
         "              named one by one always run.\n"
         "--module M    send every template to module M (three letters, such as scf)\n"
         "\n"
         "Checks: a template passes when the exchange succeeded, the reply reads and its \"code\" is \"200\".\n"
         "--expect-code C  the code a reply must have instead of 200\n"
         "--max-time S  fail runs that take longer than S seconds\n"
         "--compare DIR compare each laid-out reply with DIR/NAME.txt saved by --save-replies (NAME: the\n"
         "              file name without .json); a difference fails and prints a short unified diff\n"
         "--ignore-key K  leave object members with key K out of both sides of the comparison, at any\n"
         "              depth (a timestamp, say); may be given more than once\n"
         "\n"
         "Reports (each written whole or not at all):\n"
         "--junit FILE  JUnit XML: one testsuite, one testcase per template\n"
         "--json FILE   JSON: one object per template with its outcome, figures and phase timings\n"
         "--save-replies DIR  write each laid-out reply to DIR/NAME.txt\n"
         "\n"
         "Connection:\n"
         "--address     base address of the web service, ending with \"/\"\n"
         "--user        user name\n"
         "--password-env VAR  take the password from the environment variable VAR\n"
         "--lang        language code sent at login (default tr)\n"
         "--api-key     API key sent at login (optional); other users of this computer can read it\n"
         "              in the process list\n"
         "--api-key-env VAR  take the API key from the environment variable VAR, which keeps it out\n"
         "              of the process list\n"
         "--firm, --period  firm and period codes filled into the templates\n"
         "--cacert FILE  certificates of authorities (PEM) trusted beside the system's own\n"
         "--cert FILE   client certificate (PEM) for servers that ask for one\n"
         "--key FILE    private key of the client certificate (PEM), when not in --cert\n"
         "--key-pass-env VAR  take the key's passphrase from the environment variable VAR\n"
         "--max-reply-mb N  a reply larger than N MiB after decoding fails (default 512)\n"
         "--timing      also write the phases of each exchange to standard error\n"
         "--no-history  do not record the runs in the history (see orvws history --help)\n"
         "--catalogue   template folder (default: json_files beside this program; installed, the\n"
         "              user's copy in the data folder, else the shipped one)\n"
         "\n"
         "Every option takes its value as the next argument or after \"=\" (--firm=1).\n"
         "What is not given is taken from the settings file ~/.orvwstester.conf, and the password and\n"
         "the key's passphrase from the system's credential store. The password is never taken from\n"
         "the command line.\n"
         "\n"
         "Exit codes:\n" +
         kExitCodeTable +
         "A template that fails a check gives 1; one that could not be run (the template does not read,\n"
         "no connection) gives 2, as do a refused login and Ctrl-C.\n";
}

struct RunOptions {
  std::optional<std::string> address, user, passwordEnv, firm, period, catalogue;
  std::optional<std::string> caFile, certFile, keyFile, keyPassEnv, apiKeyEnv;
  std::optional<int> maxReplyMb;
  bool timing = false;
  std::string lang = "tr";
  std::string apiKey;
  bool noHistory = false;
  BatchSelection selection;
  std::string expectCode = "200";
  std::optional<double> maxSeconds;
  std::optional<std::string> junit, json, saveReplies, compare;
  std::vector<std::string> ignoredKeys;
};

RunOptions parseOptions(int argc, char **argv) {
  RunOptions o;
  Arguments args(argc, argv);
  while (!args.done()) {
    if (auto v = args.value("--address"))
      o.address = *v;
    else if (auto v = args.value("--user"))
      o.user = *v;
    else if (auto v = args.value("--password-env"))
      o.passwordEnv = *v;
    else if (auto v = args.value("--lang"))
      o.lang = *v;
    else if (auto v = args.value("--api-key"))
      o.apiKey = *v;
    else if (auto v = args.value("--api-key-env"))
      o.apiKeyEnv = *v;
    else if (auto v = args.value("--firm"))
      o.firm = *v;
    else if (auto v = args.value("--period"))
      o.period = *v;
    else if (auto v = args.value("--catalogue"))
      o.catalogue = *v;
    else if (auto v = args.value("--cacert"))
      o.caFile = *v;
    else if (auto v = args.value("--cert"))
      o.certFile = *v;
    else if (auto v = args.value("--key"))
      o.keyFile = *v;
    else if (auto v = args.value("--key-pass-env"))
      o.keyPassEnv = *v;
    else if (auto v = args.value("--max-reply-mb"))
      o.maxReplyMb = wholeNumberOption("--max-reply-mb", *v, 1, 1 << 20);
    else if (args.flag("--timing"))
      o.timing = true;
    else if (args.flag("--no-history"))
      o.noHistory = true;
    else if (args.flag("--all"))
      o.selection.all = true;
    else if (auto v = args.value("--include"))
      o.selection.include.push_back(*v);
    else if (auto v = args.value("--exclude"))
      o.selection.exclude.push_back(*v);
    else if (args.flag("--with-writes"))
      o.selection.withWrites = true;
    else if (auto v = args.value("--module")) {
      checkModuleCode(*v);
      o.selection.module = *v;
    } else if (auto v = args.value("--expect-code"))
      o.expectCode = *v;
    else if (auto v = args.value("--max-time"))
      o.maxSeconds = secondsOption("--max-time", *v);
    else if (auto v = args.value("--junit"))
      o.junit = *v;
    else if (auto v = args.value("--json"))
      o.json = *v;
    else if (auto v = args.value("--save-replies"))
      o.saveReplies = *v;
    else if (auto v = args.value("--compare"))
      o.compare = *v;
    else if (auto v = args.value("--ignore-key"))
      o.ignoredKeys.push_back(*v);
    else if (args.value("--password"))
      throw UsageError("the password is never taken from the command line; use --password-env VAR");
    else
      o.selection.services.push_back(args.positional());
  }
  if (o.selection.services.empty() && !o.selection.all)
    throw UsageError("no SERVICE given (or --all)");
  if (o.apiKeyEnv && !o.apiKey.empty())
    throw UsageError("give either --api-key or --api-key-env");
  if (!o.ignoredKeys.empty() && !o.compare)
    throw UsageError("--ignore-key needs --compare");
  return o;
}

std::string fromEnvironment(const std::string &variable) {
  const char *value = std::getenv(variable.c_str());
  if (value == nullptr)
    throw std::runtime_error("the environment variable " + variable + " is not set");
  return value;
}

// Trust, client certificate and reply limit: the options, else what the window saved.
TransportOptions transportOptions(const RunOptions &options, CredentialStore &store) {
  const ConnectionSettings saved = readConnectionSettingsFile(settingsFilePath(QDir::homePath().toStdString()));
  TransportOptions transport;
  transport.caFile = options.caFile.value_or(saved.caFile);
  transport.clientCertFile = options.certFile.value_or(options.keyFile ? std::string() : saved.clientCertFile);
  transport.clientKeyFile = options.keyFile.value_or(options.certFile ? std::string() : saved.clientKeyFile);
  if (options.keyPassEnv)
    transport.clientKeyPassphrase = fromEnvironment(*options.keyPassEnv);
  else if (!options.certFile && !options.keyFile && !transport.clientCertFile.empty()) {
    try {
      transport.clientKeyPassphrase = store.readPassword(clientKeyPassphraseAccount).value_or(std::string());
    } catch (const std::exception &) {
      // no store on this machine: an encrypted key then fails with its own description
    }
  }
  transport.maxReplyBytes = static_cast<size_t>(options.maxReplyMb.value_or(saved.maxReplyMb)) << 20;
  return transport;
}

// The history of runs, opened on first use; a history that cannot be written never changes a run's
// outcome.
class HistoryRecorder {
public:
  void record(const RunFacts &facts) {
    if (broken)
      return;
    try {
      if (!store) {
        const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                                   .filePath(QStringLiteral("OrvWSTester"));
        store = std::make_unique<HistoryStore>(HistoryStore::defaultFile(pathFromUtf8(folder.toStdString())));
        if (store->setAsideFile())
          std::cerr << "orvws run: the damaged history was set aside as " << utf8FromPath(*store->setAsideFile())
                    << "\n";
      }
      store->record(makeRunRecord(facts));
    } catch (const std::exception &failure) {
      std::cerr << "orvws run: the history could not be written: " << failure.what() << "\n";
      broken = true; // said once
    }
  }

private:
  std::unique_ptr<HistoryStore> store;
  bool broken = false;
};

// Ctrl-C (and a polite kill) stops the exchange in progress; the run then logs out and writes its
// reports. A second Ctrl-C ends the program at once.
std::atomic<bool> interrupted{false};
extern "C" void onInterrupt(int signal) {
  interrupted = true;
  std::signal(signal, SIG_DFL);
}

std::string timestampNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

std::string resultLine(const ServiceResult &result, std::size_t nameWidth) {
  std::string name = result.name;
  if (name.size() < nameWidth)
    name.append(nameWidth - name.size(), ' ');
  if (result.outcome == ServiceResult::Outcome::Skipped)
    return name + "  skipped  " + result.description;
  char figures[160];
  std::snprintf(figures, sizeof figures, "  %-7s  %-5s  %7.3f s  %9.2f KB  ", outcomeWord(result.outcome),
                result.code.empty() ? "-" : printableText(result.code, 5).c_str(), result.seconds,
                static_cast<double>(result.replyBytes) / 1024);
  std::string line = name + figures + (result.records ? std::to_string(*result.records) + " records" : "-");
  if (result.outcome != ServiceResult::Outcome::Passed) {
    // the reason under the line, a diff indented below it
    std::size_t start = 0;
    while (start <= result.description.size()) {
      const std::size_t end = result.description.find('\n', start);
      line += "\n    " + result.description.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (end == std::string::npos)
        break;
      start = end + 1;
    }
  }
  return line;
}

int run(const RunOptions &options) {
  KeychainStore keychain;
  std::optional<StoredSettings> stored;
  const bool needStored = !options.address || !options.user || !options.firm || !options.period || !options.passwordEnv;
  if (needStored)
    stored = readStoredSettings(QDir::homePath().toStdString(), options.user ? nullptr : &keychain);

  BatchSettings settings;
  settings.address = options.address ? *options.address : stored ? stored->address : std::string();
  if (settings.address.empty())
    throw std::runtime_error("no address: give --address or save one in the window");
  const std::string user = options.user                 ? *options.user
                           : stored && stored->userName ? *stored->userName
                                                        : std::string();
  std::string password;
  if (options.passwordEnv)
    password = fromEnvironment(*options.passwordEnv);
  else if (!options.user && stored && stored->password)
    password = *stored->password;
  else if (auto fromStore = keychain.readPassword(user))
    password = *fromStore;
  settings.firm = options.firm ? *options.firm : stored ? stored->firmCode : std::string();
  settings.period = options.period ? *options.period : stored ? stored->periodCode : std::string();
  settings.expectCode = options.expectCode;
  settings.maxSeconds = options.maxSeconds;
  settings.ignoredKeys = options.ignoredKeys;

  // Everything that can be found wrong before the server is asked is found first.
  const fs::path root = options.catalogue
                            ? pathFromUtf8(*options.catalogue)
                            : defaultCatalogue(pathFromUtf8(QCoreApplication::applicationDirPath().toStdString()));
  const BatchPlan plan = planBatch(options.selection, root);
  if (plan.templates.empty())
    throw std::runtime_error("no template left after --include and --exclude");
  if (options.compare) {
    settings.compareFolder = pathFromUtf8(*options.compare);
    std::error_code ec;
    if (!fs::is_directory(*settings.compareFolder, ec))
      throw std::runtime_error("no folder " + *options.compare + " to compare with");
  }
  if (options.saveReplies) {
    settings.saveFolder = pathFromUtf8(*options.saveReplies);
    std::error_code ec;
    fs::create_directories(*settings.saveFolder, ec);
    if (!fs::is_directory(*settings.saveFolder, ec))
      throw std::runtime_error("cannot make the folder " + *options.saveReplies);
  }
  const std::string started = timestampNow();
  std::optional<JunitReport> junit;
  std::optional<JsonReport> json;
  if (options.junit)
    junit.emplace(pathFromUtf8(*options.junit), "orvws run");
  if (options.json)
    json.emplace(pathFromUtf8(*options.json), settings.address, started);

  const std::string apiKey = options.apiKeyEnv ? fromEnvironment(*options.apiKeyEnv) : options.apiKey;
  settings.transport = transportOptions(options, keychain);
  settings.transport.cancel = &interrupted;
  HistoryRecorder history;
  if (!options.noHistory)
    settings.record = [&history](const RunFacts &facts) { history.record(facts); };

  std::signal(SIGINT, onInterrupt);
  std::signal(SIGTERM, onInterrupt);

  std::string sessionId;
  {
    const HttpReply loginReply =
        postRequestGetReply(sessionAddress(settings.address),
                            writeJson(buildLoginBody({user, password, options.lang, apiKey})), settings.transport);
    const WsValue value = readReplyBody(loginReply);
    sessionId = interpretLoginReply(value);
    if (sessionId.empty()) {
      std::string message;
      if (value.kind() == WsValue::Kind::Object)
        if (const WsValue *msg = value.findMember(std::string_view("msg")); msg != nullptr && msg->isText())
          message = msg->textAsUtf8();
      std::cerr << "orvws run: the server refused the login"
                << (message.empty() ? std::string() : ": " + printableText(message, 300)) << "\n";
      return exitcode::stopped;
    }
  }

  std::size_t nameWidth = 0;
  for (const PlannedTemplate &planned : plan.templates)
    nameWidth = std::max(nameWidth, planned.name.size());
  BatchProgress progress(stderr, plan.batch && BatchProgress::isTerminal(stderr), plan.templates.size());
  OutcomeCounts counts;
  std::size_t ran = 0;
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
    counts.add(result.outcome);
    if (junit)
      junit->add(result);
    if (json)
      json->add(result);
    if (plan.batch) {
      progress.line(resultLine(result, nameWidth));
    } else {
      if (!outcome.laidOut.empty())
        std::cout << outcome.laidOut << "\n" << std::flush;
      if (!outcome.statistics.empty())
        std::cerr << outcome.statistics << "\n";
      if (result.outcome != ServiceResult::Outcome::Passed)
        std::cerr << "orvws run: " << result.name << ": " << result.description << "\n";
    }
    if (options.timing && result.phases)
      progress.line(timingLine(*result.phases));
  }
  progress.finish();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - batchStart).count();

  // The session ends whatever happened, Ctrl-C included; a short wait, as nobody waits for it long.
  TransportOptions logoutTransport = settings.transport;
  logoutTransport.cancel = nullptr;
  logoutTransport.connectTimeoutMs = 5000;
  logoutTransport.idleTimeoutMs = 10000;
  try {
    postRequestGetResult(sessionAddress(settings.address), writeJson(buildLogoutBody(sessionId)), logoutTransport);
  } catch (const std::exception &failure) {
    std::cerr << "orvws run: logout failed: " << failure.what() << "\n";
  }

  int status = counts.errors > 0 || interrupted ? exitcode::stopped
               : counts.failed > 0              ? exitcode::checkFailed
                                                : exitcode::success;
  try {
    if (junit)
      junit->finish(seconds, started);
    if (json)
      json->finish(seconds);
  } catch (const std::exception &failure) {
    std::cerr << "orvws run: " << failure.what() << "\n";
    status = exitcode::stopped;
  }
  if (interrupted)
    std::cerr << "orvws run: interrupted; " << ran << " of " << plan.templates.size() << " templates ran\n";
  if (plan.batch) {
    char summary[160];
    std::snprintf(summary, sizeof summary, "orvws run: %zu passed, %zu failed, %zu errors, %zu skipped in %.2f s\n",
                  counts.passed, counts.failed, counts.errors, counts.skipped, seconds);
    std::cerr << summary;
  }
  return status;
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
