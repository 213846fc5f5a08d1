// orvws run: the request run without a window, for scripts.
#include "app/settings/keychainstore.h"
#include "app/settings/storedsettings.h"
#include "catalogue/datafolder.h"
#include "catalogue/scan.h"
#include "catalogue/templatefile.h"
#include "catalogue/utf8path.h"
#include "cli/commands.h"
#include "cli/templatelookup.h"
#include "history/historystore.h"
#include "history/phasefacts.h"
#include "samples/endpoint.h"
#include "wsclient/requestrun.h"
#include "wsclient/session.h"
#include "wsclient/transport.h"
#include "wsclient/values/jsonwriter.h"
#include "wsclient/values/notation.h"
#include "wsclient/values/replyformat.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {
const char *const runUsage =
    "usage: orvws run [--address URL] [--user NAME] [--password-env VAR] [--lang CODE]\n"
    "                 [--api-key KEY | --api-key-env VAR] [--firm CODE] [--period CODE]\n"
    "                 [--cacert FILE] [--cert FILE] [--key FILE] [--key-pass-env VAR]\n"
    "                 [--max-reply-mb N] [--timing] [--catalogue DIR] SERVICE\n"
    "\n"
    "Logs in, runs one template exactly as the run button of the window does (same body, same\n"
    "endpoint), writes the laid-out reply to standard output and the statistics line to standard\n"
    "error, and logs out.\n"
    "\n"
    "SERVICE       a template file name of the catalogue, or a path to a template file\n"
    "--address     base address of the web service, ending with \"/\"\n"
    "--user        user name\n"
    "--password-env VAR  take the password from the environment variable VAR\n"
    "--lang        language code sent at login (default tr)\n"
    "--api-key     API key sent at login (optional); other users of this computer can read it\n"
    "              in the process list\n"
    "--api-key-env VAR  take the API key from the environment variable VAR, which keeps it out\n"
    "              of the process list\n"
    "--firm, --period  firm and period codes filled into the template\n"
    "--cacert FILE  certificates of authorities (PEM) trusted beside the system's own\n"
    "--cert FILE   client certificate (PEM) for servers that ask for one\n"
    "--key FILE    private key of the client certificate (PEM), when not in --cert\n"
    "--key-pass-env VAR  take the key's passphrase from the environment variable VAR\n"
    "--max-reply-mb N  a reply larger than N MiB after decoding fails (default 512)\n"
    "--timing      also write the phases of the exchange to standard error\n"
    "--no-history  do not record the run in the history (see orvws history --help)\n"
    "--catalogue   template folder (default: json_files beside this program; installed, the\n"
    "              user's copy in the data folder, else the shipped one)\n"
    "\n"
    "What is not given is taken from the settings file ~/.orvwstester.conf, and the password and\n"
    "the key's passphrase from the system's credential store. The password is never taken from\n"
    "the command line.\n"
    "\n"
    "Exit codes: 0 the reply was shown; 1 wrong usage; 2 a failure (transport, reply, template,\n"
    "settings); 3 the server refused the login.\n";

struct RunOptions {
  std::optional<std::string> address, user, passwordEnv, firm, period, catalogue;
  std::optional<std::string> caFile, certFile, keyFile, keyPassEnv, apiKeyEnv;
  std::optional<int> maxReplyMb;
  bool timing = false;
  std::string lang = "tr";
  std::string apiKey;
  std::string service;
  bool noHistory = false;
};

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

RunOptions parseOptions(int argc, char **argv) {
  RunOptions options;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc)
        throw UsageError(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--address")
      options.address = value();
    else if (arg == "--user")
      options.user = value();
    else if (arg == "--password-env")
      options.passwordEnv = value();
    else if (arg == "--lang")
      options.lang = value();
    else if (arg == "--api-key")
      options.apiKey = value();
    else if (arg == "--firm")
      options.firm = value();
    else if (arg == "--period")
      options.period = value();
    else if (arg == "--catalogue")
      options.catalogue = value();
    else if (arg == "--api-key-env")
      options.apiKeyEnv = value();
    else if (arg == "--cacert")
      options.caFile = value();
    else if (arg == "--cert")
      options.certFile = value();
    else if (arg == "--key")
      options.keyFile = value();
    else if (arg == "--key-pass-env")
      options.keyPassEnv = value();
    else if (arg == "--timing")
      options.timing = true;
    else if (arg == "--max-reply-mb") {
      const std::string text = value();
      int mb = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), mb);
      if (error != std::errc() || end != text.data() + text.size() || mb <= 0)
        throw UsageError("--max-reply-mb needs a whole number above 0");
      options.maxReplyMb = mb;
    } else if (arg == "--no-history")
      options.noHistory = true;
    else if (arg == "--password")
      throw UsageError("the password is never taken from the command line; use --password-env VAR");
    else if (arg.rfind("--", 0) == 0)
      throw UsageError("unknown option " + arg);
    else if (options.service.empty())
      options.service = arg;
    else
      throw UsageError("more than one SERVICE given");
  }
  if (options.service.empty())
    throw UsageError("no SERVICE given");
  if (options.apiKeyEnv && !options.apiKey.empty())
    throw UsageError("give either --api-key or --api-key-env");
  return options;
}

// The template file and its relative path, as the window's catalogue would give them.
std::pair<std::filesystem::path, std::string> locateTemplate(const RunOptions &options) {
  const std::filesystem::path root =
      options.catalogue ? std::filesystem::path(*options.catalogue)
                        : defaultCatalogue(pathFromUtf8(QCoreApplication::applicationDirPath().toStdString()));
  return ::locateTemplate(options.service, root);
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

// Writes the run into the history; a history that cannot be written never changes the run's outcome.
void recordRun(const RunFacts &facts) {
  try {
    const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                               .filePath(QStringLiteral("OrvWSTester"));
    HistoryStore store(HistoryStore::defaultFile(pathFromUtf8(folder.toStdString())));
    if (store.setAsideFile())
      std::cerr << "orvws run: the damaged history was set aside as " << utf8FromPath(*store.setAsideFile()) << "\n";
    store.record(makeRunRecord(facts));
  } catch (const std::exception &failure) {
    std::cerr << "orvws run: the history could not be written: " << failure.what() << "\n";
  }
}

int run(const RunOptions &options) {
  KeychainStore keychain;
  std::optional<StoredSettings> stored;
  const bool needStored = !options.address || !options.user || !options.firm || !options.period || !options.passwordEnv;
  if (needStored)
    stored = readStoredSettings(QDir::homePath().toStdString(), options.user ? nullptr : &keychain);

  const std::string address = options.address ? *options.address : stored ? stored->address : std::string();
  if (address.empty())
    throw std::runtime_error("no address: give --address or save one in the window");
  const std::string user = options.user                 ? *options.user
                           : stored && stored->userName ? *stored->userName
                                                        : std::string();
  std::string password;
  if (options.passwordEnv) {
    const char *value = std::getenv(options.passwordEnv->c_str());
    if (value == nullptr)
      throw std::runtime_error("the environment variable " + *options.passwordEnv + " is not set");
    password = value;
  } else if (!options.user && stored && stored->password) {
    password = *stored->password;
  } else if (auto fromStore = keychain.readPassword(user)) {
    password = *fromStore;
  }
  const std::string firm = options.firm ? *options.firm : stored ? stored->firmCode : std::string();
  const std::string period = options.period ? *options.period : stored ? stored->periodCode : std::string();

  const auto [templatePath, relativePath] = locateTemplate(options);
  const std::string templateText = normaliseLineEnds(readWholeFile(templatePath));

  const std::string apiKey = options.apiKeyEnv ? fromEnvironment(*options.apiKeyEnv) : options.apiKey;
  const TransportOptions transport = transportOptions(options, keychain);

  const HttpReply loginReply = postRequestGetReply(
      sessionAddress(address), writeJson(buildLoginBody({user, password, options.lang, apiKey})), transport);
  const std::string sessionId = interpretLoginReply(readReplyBody(loginReply));
  if (sessionId.empty()) {
    std::cerr << "orvws run: the server refused the login\n";
    return 3;
  }

  int status = 0;
  RunFacts facts;
  facts.service = utf8FromPath(templatePath.filename());
  facts.sessionId = sessionId;
  try {
    const std::string text = fillPlaceholders(templateText, sessionId, firm, period);
    const std::string body = writeJson(readFilledRequest(text, sessionId));
    const std::string endpoint = serviceEndpoint(address, relativePath);
    facts.endpoint = endpoint;
    facts.requestBody = body;
    const auto t0 = std::chrono::steady_clock::now();
    HttpReply reply;
    try {
      reply = postRequestGetReply(endpoint, body, transport);
    } catch (const WsHttpError &error) {
      facts.httpStatus = error.reply().status;
      facts.replyBytes = error.reply().body;
      throw;
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    facts.httpStatus = reply.status;
    facts.replyBytes = reply.body;
    facts.elapsedSeconds = elapsed;
    notePhases(facts, reply.timing);
    const WsValue value = readReplyBody(reply);
    std::cout << formatReply(value) << "\n" << std::flush;
    const auto count = isListingRequest(body) ? listingResultCount(value) : std::nullopt;
    std::cerr << statisticsLine(count, elapsed, reply.body.size()) << "\n";
    if (options.timing)
      std::cerr << timingLine(reply.timing) << "\n";
  } catch (const std::exception &failure) {
    std::cerr << "orvws run: " << failure.what() << "\n";
    facts.failure = failure.what();
    status = 2;
  }
  if (!options.noHistory && !facts.endpoint.empty())
    recordRun(facts);
  try {
    postRequestGetResult(sessionAddress(address), writeJson(buildLogoutBody(sessionId)), transport);
  } catch (const std::exception &failure) {
    std::cerr << "orvws run: logout failed: " << failure.what() << "\n";
  }
  return status;
}
} // namespace

int runCommand(int argc, char **argv) {
  for (int i = 0; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::cout << runUsage;
      return 0;
    }
  RunOptions options;
  try {
    options = parseOptions(argc, argv);
  } catch (const UsageError &error) {
    std::cerr << "orvws run: " << error.what() << "\n\n" << runUsage;
    return 1;
  }
  // The credential store and the program's folder need an application object.
  static int qtArgc = 1;
  static char programName[] = "orvws";
  static char *qtArgv[] = {programName, nullptr};
  QCoreApplication app(qtArgc, qtArgv);
  try {
    return run(options);
  } catch (const std::exception &failure) {
    std::cerr << "orvws run: " << failure.what() << "\n";
    return 2;
  }
}
