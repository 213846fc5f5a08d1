// orvws sample: the sample client of the window's code page, for a template, without a window.
#include "batch/batchplan.h"
#include "batch/templatelookup.h"
#include "catalogue/templatefile.h"
#include "cli/commands.h"
#include "commandline/exitcodes.h"
#include "commandline/options.h"
#include "common/utf8path.h"
#include "profiles/profilefile.h"
#include "samples/samplecode.h"
#include "settings/storedsettings.h"
#include "wsclient/endpoint.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

namespace {
// Turns a command line into a client program in one of six languages, printed on standard output.
// sampleCommand has parseOptions read the arguments into a SampleOptions, and writeSample then
// settles the address and codes, finds the template and prints the sample. A value from the
// command line wins over the profile, or over the settings file when no profile is named. Parsing
// and writing fail separately: a UsageError in the first brings back the usage text, a failure in
// the second just its message. Exit status 1 does not tell whether a sample was printed, since one
// of its two cases still prints it.
const char *const sampleUsage =
    "usage: orvws sample [--profile NAME] [--address URL] [--firm CODE] [--period CODE] [--catalogue DIR]\n"
    "                    [--module M] LANG SERVICE\n"
    "\n"
    "Writes to standard output a client program that posts the template, with the firm and period\n"
    "codes filled in, to its service and prints the reply: the sample of the window's code page. It\n"
    "sends the same body as the run button (and orvws run). The session id is left to be written in on\n"
    "its marked line; the python3, curl and javascript samples also take it from the environment\n"
    "variable ORVWS_SESSION_ID.\n"
    "\n"
    "LANG          python (Python 2), csharp, php, python3, curl or javascript\n"
    "SERVICE       a template file name of the catalogue, or a path to a template file; a file\n"
    "              outside the catalogue is sent to the module of the first three letters of its name\n"
    "--module M    send it to module M (three letters, such as scf) instead\n"
    "--profile NAME  take the address and the codes from that server profile (see orvws profile)\n"
    "--address     base address of the web service, ending with \"/\"\n"
    "--firm, --period  firm and period codes filled into the template\n"
    "--catalogue   template folder (default: json_files beside this program; installed, the\n"
    "              user's copy in the data folder, else the shipped one)\n"
    "\n"
    "Options take their value as the next argument or after \"=\" (--firm=1). What is not given is\n"
    "taken from the profile, else from the settings file ~/.orvwstester.conf.\n"
    "\n"
    "Every text the sample carries (the template, the address, the codes) stays data in it: strings\n"
    "are escaped and here-documents end with a name that no line of the text could be read as. The\n"
    "python and php samples keep a code in its variable only when the template has its placeholder,\n"
    "as a number when it is a plain integer (3, -12) and as a string otherwise (\"08\", \"A01\").\n"
    "\n"
    "Exit codes: 0 the sample was written; 1 the sample is not usable as it is, with a warning on\n"
    "standard error: the template does not read as request notation (the run would send nothing; the\n"
    "sample carries the template's text as it is), or LANG cannot carry the template's text as data\n"
    "(curl and a NUL character; nothing is written); 2 no such template or profile, or no address;\n"
    "64 wrong usage.\n";

// The command's language names and the names of the window's list.
const std::pair<const char *, const char *> languages[] = {
    {"python", "Python"},    {"csharp", "C#"}, {"php", "PHP"},
    {"python3", "Python 3"}, {"curl", "curl"}, {"javascript", "JavaScript"},
};

// The optionals keep "not given" apart from "given as empty": only the former falls back to the
// profile or the settings file.
struct SampleOptions {
  std::optional<std::string> address, firm, period, catalogue, profile;
  // Empty when --module was not given.
  std::string module;   // instead of the template's own
  std::string language; // as the window names it
  std::string service;
};

// Options and positionals may be mixed: the first positional is LANG, the second SERVICE, and a
// third throws UsageError. An option given twice keeps its last value.
SampleOptions parseOptions(int argc, char **argv) {
  SampleOptions options;
  std::string languageArgument;
  Arguments args(argc, argv);
  std::optional<std::string> v;
  while (!args.done()) {
    // The assignments inside the conditions are meant: v is empty unless the current argument is
    // that option. The named options are tried before the positionals, or "--firm" would be taken
    // as LANG.
    if ((v = args.value("--address")))
      options.address = *v;
    else if ((v = args.value("--firm")))
      options.firm = *v;
    else if ((v = args.value("--period")))
      options.period = *v;
    else if ((v = args.value("--catalogue")))
      options.catalogue = *v;
    else if ((v = args.value("--profile")))
      options.profile = *v;
    else if ((v = args.value("--module"))) {
      checkModuleCode(*v);
      options.module = *v;
    } else if (languageArgument.empty())
      languageArgument = args.positional();
    else if (options.service.empty())
      options.service = args.positional();
    else
      throw UsageError("more than one SERVICE given");
  }
  // An empty positional counts as missing, because the loop goes by emptiness to tell which of the
  // two comes next.
  if (languageArgument.empty() || options.service.empty())
    throw UsageError("LANG and SERVICE are needed");
  // The match is exact, case included: "csharp" becomes "C#", while "CSharp" matches nothing and
  // leaves language empty for the check below.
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
  // An unset variable gives a null pointer, which must not reach the std::string constructor; the
  // caller gets an empty folder name instead.
  return home ? home : "";
}

// Returns the exit code for a sample that was refused, written with a warning or written; throws
// when there is no address to send to.
int writeSample(const char *argv0, const SampleOptions &options) {
  std::optional<StoredSettings> stored;
  if (options.profile) {
    // The profile stands in for the settings file; what the command line gives still wins.
    const Profile profile = profileNamed(profilesFilePath(homeFolder()), *options.profile);
    // The optional must hold a value before its members are set.
    stored.emplace();
    stored->address = profile.address;
    stored->firmCode = profile.firmCode;
    stored->periodCode = profile.periodCode;
  } else if (!options.address || !options.firm || !options.period) {
    // Read only when at least one of the three values is missing, so a full command line does not
    // depend on the settings file.
    stored = readStoredSettings(homeFolder());
  }
  // With --profile and --firm 2, the firm is 2 while the address and period come from the profile.
  // An empty --address also wins over a stored one, and is then refused.
  const std::string address = options.address ? *options.address : stored ? stored->address : std::string();
  if (address.empty())
    throw std::runtime_error("no address: give --address or save one in the window");
  SampleInput input;
  // Unlike the address, the codes may stay empty: nothing here refuses that.
  input.firmCode = options.firm ? *options.firm : stored ? stored->firmCode : std::string();
  input.periodCode = options.period ? *options.period : stored ? stored->periodCode : std::string();

  const std::filesystem::path root =
      options.catalogue ? std::filesystem::path(*options.catalogue) : defaultCatalogue(ownFolder(argv0));
  // templatePath is the file to read; relativePath decides the endpoint. An empty module means
  // that --module does not override the template's own.
  const auto [templatePath, relativePath] = locateTemplate(options.service, root, options.module);
  input.request = normaliseLineEnds(readWholeFile(templatePath));
  input.endpoint = serviceEndpoint(address, relativePath);

  const SampleCode sample = buildSampleCode(options.language, input);
  // A refusal comes before anything is printed, so standard output stays empty.
  if (sample.refused()) {
    std::cerr << "orvws sample: " << sample.warning << "\n";
    return exitcode::checkFailed;
  }
  std::cout << sample.text << std::flush;
  // Whether the run would send anything does not depend on the language.
  if (!sampleRequest(input.request, input.firmCode, input.periodCode, false).asRun) {
    std::cerr << "orvws sample: " << options.service
              << " does not read as request notation with these codes; the sample carries its text as it is\n";
    // The sample is already on standard output here, so a script has to look at the exit code, not
    // at whether there is output.
    return exitcode::checkFailed;
  }
  return exitcode::success;
}
} // namespace

int sampleCommand(const char *argv0, int argc, char **argv) {
  if (asksForHelp(argc, argv)) {
    std::cout << sampleUsage;
    return exitcode::success;
  }
  SampleOptions options;
  try {
    // Help was answered before this, so it works even beside arguments that would not parse.
    options = parseOptions(argc, argv);
  } catch (const UsageError &error) {
    std::cerr << "orvws sample: " << error.what() << "\n\n" << sampleUsage;
    return exitcode::usage;
  }
  try {
    return writeSample(argv0, options);
  } catch (const std::exception &failure) {
    std::cerr << "orvws sample: " << failure.what() << "\n";
    return exitcode::stopped;
  }
}
