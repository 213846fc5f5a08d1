// orvws sample: the sample client of the window's code page, for a template, without a window.
#include "app/settings/storedsettings.h"
#include "catalogue/templatefile.h"
#include "catalogue/utf8path.h"
#include "cli/commands.h"
#include "cli/templatelookup.h"
#include "samples/endpoint.h"
#include "samples/samplecode.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

namespace {
const char *const sampleUsage =
    "usage: orvws sample [--address URL] [--firm CODE] [--period CODE] [--catalogue DIR] LANG SERVICE\n"
    "\n"
    "Writes to standard output a client program that posts the template, with the firm and period\n"
    "codes filled in, to its service and prints the reply: the sample of the window's code page. It\n"
    "sends the same body as the run button (and orvws run). The session id is left to be written in on\n"
    "its marked line; the python3, curl and javascript samples also take it from the environment\n"
    "variable ORVWS_SESSION_ID.\n"
    "\n"
    "LANG          python (Python 2), csharp, php, python3, curl or javascript\n"
    "SERVICE       a template file name of the catalogue, or a path to a template file\n"
    "--address     base address of the web service, ending with \"/\"\n"
    "--firm, --period  firm and period codes filled into the template\n"
    "--catalogue   template folder (default: json_files beside this program; installed, the\n"
    "              user's copy in the data folder, else the shipped one)\n"
    "\n"
    "What is not given is taken from the settings file ~/.orvwstester.conf.\n"
    "\n"
    "Exit codes: 0 the sample was written; 1 the template does not read as request notation (the run\n"
    "would send nothing; the sample carries the template's text as it is); 2 no such template, or no\n"
    "address; 64 wrong usage.\n";

// The command's language names and the names of the window's list.
const std::pair<const char *, const char *> languages[] = {
    {"python", "Python"},    {"csharp", "C#"}, {"php", "PHP"},
    {"python3", "Python 3"}, {"curl", "curl"}, {"javascript", "JavaScript"},
};

struct SampleOptions {
  std::optional<std::string> address, firm, period, catalogue;
  std::string language; // as the window names it
  std::string service;
};

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

SampleOptions parseOptions(int argc, char **argv) {
  SampleOptions options;
  std::string languageArgument;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc)
        throw UsageError(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--address")
      options.address = value();
    else if (arg == "--firm")
      options.firm = value();
    else if (arg == "--period")
      options.period = value();
    else if (arg == "--catalogue")
      options.catalogue = value();
    else if (arg.rfind("--", 0) == 0)
      throw UsageError("unknown option " + arg);
    else if (languageArgument.empty())
      languageArgument = arg;
    else if (options.service.empty())
      options.service = arg;
    else
      throw UsageError("more than one SERVICE given");
  }
  if (languageArgument.empty() || options.service.empty())
    throw UsageError("LANG and SERVICE are needed");
  for (const auto &[name, windowName] : languages)
    if (languageArgument == name)
      options.language = windowName;
  if (options.language.empty())
    throw UsageError("unknown LANG " + languageArgument);
  return options;
}

std::string homeFolder() {
#ifdef _WIN32
  const char *home = std::getenv("USERPROFILE");
#else
  const char *home = std::getenv("HOME");
#endif
  return home ? home : "";
}

int writeSample(const char *argv0, const SampleOptions &options) {
  std::optional<StoredSettings> stored;
  if (!options.address || !options.firm || !options.period)
    stored = readStoredSettings(homeFolder());
  const std::string address = options.address ? *options.address : stored ? stored->address : std::string();
  if (address.empty())
    throw std::runtime_error("no address: give --address or save one in the window");
  SampleInput input;
  input.firmCode = options.firm ? *options.firm : stored ? stored->firmCode : std::string();
  input.periodCode = options.period ? *options.period : stored ? stored->periodCode : std::string();

  const std::filesystem::path root =
      options.catalogue ? std::filesystem::path(*options.catalogue) : defaultCatalogue(ownFolder(argv0));
  const auto [templatePath, relativePath] = locateTemplate(options.service, root);
  input.request = normaliseLineEnds(readWholeFile(templatePath));
  input.endpoint = serviceEndpoint(address, relativePath);

  std::cout << buildSampleCode(options.language, input) << std::flush;
  // Whether the run would send anything does not depend on the language.
  if (!sampleRequest(input.request, input.firmCode, input.periodCode, false).asRun) {
    std::cerr << "orvws sample: " << options.service
              << " does not read as request notation with these codes; the sample carries its text as it is\n";
    return 1;
  }
  return 0;
}
} // namespace

int sampleCommand(const char *argv0, int argc, char **argv) {
  for (int i = 0; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::cout << sampleUsage;
      return 0;
    }
  SampleOptions options;
  try {
    options = parseOptions(argc, argv);
  } catch (const UsageError &error) {
    std::cerr << "orvws sample: " << error.what() << "\n\n" << sampleUsage;
    return 64;
  }
  try {
    return writeSample(argv0, options);
  } catch (const std::exception &failure) {
    std::cerr << "orvws sample: " << failure.what() << "\n";
    return 2;
  }
}
