// orvws run: the request run without a window, for scripts.
#include "app/settings/keychainstore.h"
#include "app/settings/storedsettings.h"
#include "catalogue/datafolder.h"
#include "catalogue/scan.h"
#include "catalogue/templatefile.h"
#include "catalogue/utf8path.h"
#include "cli/commands.h"
#include "history/historystore.h"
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
    "                 [--api-key KEY] [--firm CODE] [--period CODE] [--catalogue DIR] SERVICE\n"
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
    "--api-key     API key sent at login (optional)\n"
    "--firm, --period  firm and period codes filled into the template\n"
    "--no-history  do not record the run in the history (see orvws history --help)\n"
    "--catalogue   template folder (default: json_files beside this program; installed, the\n"
    "              user's copy in the data folder, else the shipped one)\n"
    "\n"
    "What is not given is taken from the settings file ~/.orvwstester.conf, and the password from\n"
    "the system's credential store. The password is never taken from the command line.\n"
    "\n"
    "Exit codes: 0 the reply was shown; 1 wrong usage; 2 a failure (transport, reply, template,\n"
    "settings); 3 the server refused the login.\n";

struct RunOptions {
  std::optional<std::string> address, user, passwordEnv, firm, period, catalogue;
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
    else if (arg == "--no-history")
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
  return options;
}

std::string readWholeFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read " + utf8FromPath(path));
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// json_files beside the program; installed, the user's copy that the window made, else the shipped one.
std::filesystem::path defaultCatalogue() {
  const auto exeDir = pathFromUtf8(QCoreApplication::applicationDirPath().toStdString());
  if (runsInstalled(exeDir)) {
    const auto copy =
        pathFromUtf8(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString()) /
        "OrvWSTester" / "json_files";
    std::error_code error;
    if (std::filesystem::is_directory(copy, error))
      return copy;
  }
  return shippedDataFolder(exeDir) / "json_files";
}

// The template file and its relative path, as the window's catalogue would give them.
std::pair<std::filesystem::path, std::string> locateTemplate(const RunOptions &options) {
  namespace fs = std::filesystem;
  const char separator = fs::path::preferred_separator;
  std::error_code ec;
  if (options.service.find(separator) != std::string::npos || options.service.find('/') != std::string::npos) {
    const fs::path path = fs::absolute(options.service, ec);
    if (!fs::is_regular_file(path, ec))
      throw std::runtime_error("no template file " + options.service);
    return {path, relativeTemplatePath(path.parent_path(), utf8FromPath(path.filename()), separator)};
  }
  const fs::path root = options.catalogue ? fs::path(*options.catalogue) : defaultCatalogue();
  const CatalogueScan scan = scanCatalogue(root, "");
  std::optional<std::string> relative;
  for (const auto &[name, path] : scan.relativePaths)
    if (name == options.service)
      relative = path; // the one met last wins, as in the window
  if (!relative)
    throw std::runtime_error("no template " + options.service + " in " + utf8FromPath(root));
  // The relative path names the last two folders only; find the file under the root again.
  for (const auto &entry : fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec))
    if (entry.path().filename() == options.service &&
        relativeTemplatePath(entry.path().parent_path(), options.service, separator) == *relative)
      return {entry.path(), *relative};
  throw std::runtime_error("cannot find " + *relative + " under " + utf8FromPath(root));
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

  const HttpReply loginReply = postRequestGetReply(
      sessionAddress(address), writeJson(buildLoginBody({user, password, options.lang, options.apiKey})));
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
    const std::string body = writeJson(readRequestNotation(text, NotationOptions{true}));
    const std::string endpoint = serviceEndpoint(address, relativePath);
    facts.endpoint = endpoint;
    facts.requestBody = body;
    const auto t0 = std::chrono::steady_clock::now();
    HttpReply reply;
    try {
      reply = postRequestGetReply(endpoint, body);
    } catch (const WsHttpError &error) {
      facts.httpStatus = error.reply().status;
      facts.replyBytes = error.reply().body;
      throw;
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    facts.httpStatus = reply.status;
    facts.replyBytes = reply.body;
    facts.elapsedSeconds = elapsed;
    const WsValue value = readReplyBody(reply);
    std::cout << formatReply(value) << "\n" << std::flush;
    const auto count = isListingRequest(body) ? listingResultCount(value) : std::nullopt;
    std::cerr << statisticsLine(count, elapsed, reply.body.size()) << "\n";
  } catch (const std::exception &failure) {
    std::cerr << "orvws run: " << failure.what() << "\n";
    facts.failure = failure.what();
    status = 2;
  }
  if (!options.noHistory && !facts.endpoint.empty())
    recordRun(facts);
  try {
    postRequestGetResult(sessionAddress(address), writeJson(buildLogoutBody(sessionId)));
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
