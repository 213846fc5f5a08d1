// orvws profile: the server profiles of the window, listed, shown, added and removed by scripts.
#include "batch/runoptions.h"
#include "cli/commands.h"
#include "commandline/exitcodes.h"
#include "commandline/options.h"
#include "common/printable.h"
#include "profiles/profilefile.h"
#include "profiles/profilesecrets.h"
#include "settings/keychain/keychainstore.h"

#include <QCoreApplication>
#include <QDir>

#include <exception>
#include <iostream>
#include <optional>
#include <string>

namespace {
// The text ends with the heading "Exit codes:" and has no list of its own; kExitCodeTable must be
// printed straight after it wherever it is used.
const char *const profileUsage =
    "usage: orvws profile list\n"
    "       orvws profile show NAME\n"
    "       orvws profile add NAME --address URL [--user U] [--firm F] [--period P] [--lang L] [--live]\n"
    "                         [--colour C] [--cacert FILE] [--cert FILE] [--key FILE] [--max-reply-mb N]\n"
    "                         [--timeout S] [--password-env VAR] [--api-key-env VAR] [--key-pass-env VAR]\n"
    "                         [--replace]\n"
    "       orvws profile rename NAME NEW\n"
    "       orvws profile remove NAME\n"
    "\n"
    "The server profiles of the window: each a named server with its address, user, firm and period\n"
    "codes, language, certificates, reply limit and colour, kept in ~/.orvwstester-profiles.conf. The\n"
    "password, the API key and the key's passphrase are kept in the system's credential store under\n"
    "accounts named after the profile, never in the file, and show never prints them.\n"
    "\n"
    "list          one line per profile: name, address, user, firm, period, live or test, tab-separated\n"
    "show NAME     every setting of the profile, and which secrets are stored\n"
    "add NAME      adds the profile; one of that name is refused unless --replace is given, which\n"
    "              replaces its settings (and the secrets given; the others stay)\n"
    "--live        a production server (canli): the window asks before a template that changes data\n"
    "              runs there, and orvws run refuses such templates without --with-writes\n"
    "--colour C    the colour that marks the window: #rrggbb, #rgb or a name (kırmızı/red,\n"
    "              turuncu/orange, sarı/yellow, yeşil/green, mavi/blue, mor/purple, gri/grey)\n"
    "--password-env VAR, --api-key-env VAR, --key-pass-env VAR  store the password, the API key or\n"
    "              the key's passphrase from the environment variable VAR; never from the command line\n"
    "--timeout S   seconds within which an exchange must be over, 0 for no limit\n"
    "rename        renames the profile and moves its secrets\n"
    "remove NAME   removes the profile and its secrets\n"
    "\n"
    "A profile file that cannot be read as profiles is set aside as\n"
    "~/.orvwstester-profiles.conf.damaged-TIME, with a message, and a new one is started. One that\n"
    "belongs to another user, or that others can write (or whose folder others can write), is not read\n"
    "at all until it is mended (chmod 600 the file, chmod go-w the folder). Comments and blank lines\n"
    "written into the file by hand are kept. An address with a password in it is refused; one already\n"
    "in the file is printed masked.\n"
    "\n"
    "Exit codes:\n";

std::string homeFolder() { return QDir::homePath().toStdString(); }
// All subcommands reach the profile file through this one path, so they work on the same file.
std::string profilesFile() { return profilesFilePath(homeFolder()); }

// A problem does not by itself mean failure: the callers print it and go on, and listProfiles
// decides by the usable flag. It goes to standard error so that scripts can read standard output
// as plain rows.
void sayProblem(const ProfilesRead &read) {
  if (!read.problem.empty())
    std::cerr << "orvws profile: " << read.problem << "\n";
}

std::string shown(const std::string &text) { return printableText(text, 1000); }

// The address as printed: a password in it (from a file written by hand or by an older build) masked,
// and said once on standard error.
std::string shownAddress(const Profile &p) {
  if (!addressHoldsPassword(p.address))
    return shown(p.address);
  std::cerr << "orvws profile: the address of profile \"" << shown(p.name) << "\" holds a password, masked here; "
            << "take it out of " << profilesFile() << "\n";
  return shown(addressWithPasswordMasked(p.address));
}

// Only reads the file. A file without profiles prints nothing and is a success; one that is not
// usable prints no rows and returns exitcode::stopped.
int listProfiles() {
  const ProfilesRead read = readProfilesFile(profilesFile());
  sayProblem(read);
  if (!read.usable)
    return exitcode::stopped;
  for (const Profile &p : read.profiles)
    std::cout << shown(p.name) << '\t' << shownAddress(p) << '\t' << shown(p.userName) << '\t' << shown(p.firmCode)
              << '\t' << shown(p.periodCode) << '\t' << (p.live ? "canli" : "test") << "\n";
  return exitcode::success;
}

// Tells only whether a secret is there; its value is dropped at once. A failing look-up becomes
// part of the text, so one secret that cannot be read neither ends show nor hides the state of the
// others.
std::string secretState(CredentialStore &store, const std::string &name, ProfileSecret secret) {
  try {
    return readProfileSecret(store, name, secret) ? "stored" : "not stored";
  } catch (const std::exception &failure) {
    return std::string("unknown (") + failure.what() + ")";
  }
}

int showProfile(const std::string &name) {
  const Profile p = profileNamed(profilesFile(), name);
  // The store is given five seconds here, while add, rename and remove construct it with its
  // default.
  KeychainStore store(std::chrono::seconds(5));
  // An unset time limit prints "default", which differs from a stored 0, printed as "0" and
  // meaning no limit. The secrets are looked up one by one as their lines are reached.
  std::cout << "name: " << shown(p.name) << "\n"
            << "address: " << shownAddress(p) << "\n"
            << "user: " << shown(p.userName) << "\n"
            << "firm: " << shown(p.firmCode) << "\n"
            << "period: " << shown(p.periodCode) << "\n"
            << "lang: " << shown(p.lang) << "\n"
            << "live: " << (p.live ? "yes (canli)" : "no") << "\n"
            << "colour: " << (p.colour.empty() ? "none" : p.colour) << "\n"
            << "cacert: " << shown(p.caFile) << "\n"
            << "cert: " << shown(p.clientCertFile) << "\n"
            << "key: " << shown(p.clientKeyFile) << "\n"
            << "max-reply-mb: " << p.maxReplyMb << "\n"
            << "timeout: " << (p.timeLimitSeconds ? std::to_string(*p.timeLimitSeconds) : std::string("default"))
            << "\n"
            << "password: " << secretState(store, p.name, ProfileSecret::Password) << "\n"
            << "api key: " << secretState(store, p.name, ProfileSecret::ApiKey) << "\n"
            << "key passphrase: " << secretState(store, p.name, ProfileSecret::KeyPassphrase) << "\n";
  return exitcode::success;
}

// The order of the steps is the point of this method: parse all options, check name and address,
// read the secrets from the environment, write the profile file, and only then touch the
// credential store. Bad input therefore ends the command before anything has been changed.
int addProfile(const std::string &name, Arguments &args) {
  // Starts from the defaults of Profile and not from a stored profile. With --replace, a setting
  // that is not given therefore goes back to its default: replacing without --firm drops the old
  // firm code.
  Profile p;
  p.name = name;
  std::optional<std::string> passwordEnv, apiKeyEnv, keyPassEnv;
  bool replace = false;
  std::optional<std::string> v;
  // One option is taken per turn, and a repeated one overwrites the earlier value. The reply limit
  // may be 1 to 1048576 (1 << 20) and the timeout 0 to 16777216 seconds (1 << 24). The options
  // that would carry a secret directly are matched before the last branch, whose message repeats
  // the argument; theirs names no value, so a typed password is not echoed.
  while (!args.done()) {
    if ((v = args.value("--address")))
      p.address = *v;
    else if ((v = args.value("--user")))
      p.userName = *v;
    else if ((v = args.value("--firm")))
      p.firmCode = *v;
    else if ((v = args.value("--period")))
      p.periodCode = *v;
    else if ((v = args.value("--lang")))
      p.lang = *v;
    else if (args.flag("--live"))
      p.live = true;
    else if ((v = args.value("--colour")) || (v = args.value("--color"))) {
      // The profile keeps the normalised form and not the text as typed; text that has no such
      // form is refused here, before it can reach the file.
      const auto colour = normalisedColour(*v);
      if (!colour)
        throw UsageError("--colour " + *v + " is no colour: give #rrggbb, #rgb or a colour name");
      p.colour = *colour;
    } else if ((v = args.value("--cacert")))
      p.caFile = *v;
    else if ((v = args.value("--cert")))
      p.clientCertFile = *v;
    else if ((v = args.value("--key")))
      p.clientKeyFile = *v;
    else if ((v = args.value("--max-reply-mb")))
      p.maxReplyMb = wholeNumberOption("--max-reply-mb", *v, 1, 1 << 20);
    else if ((v = args.value("--timeout")))
      p.timeLimitSeconds = wholeNumberOption("--timeout", *v, 0, 1 << 24);
    else if ((v = args.value("--password-env")))
      passwordEnv = *v;
    else if ((v = args.value("--api-key-env")))
      apiKeyEnv = *v;
    else if ((v = args.value("--key-pass-env")))
      keyPassEnv = *v;
    else if (args.flag("--replace"))
      replace = true;
    else if (args.value("--password") || args.value("--api-key") || args.value("--key-pass"))
      throw UsageError("secrets are never taken from the command line; use --password-env, --api-key-env or "
                       "--key-pass-env VAR");
    else
      throw UsageError("unexpected argument " + args.positional());
  }
  if (const std::string problem = profileNameProblem(name); !problem.empty())
    throw UsageError(problem);
  if (p.address.empty())
    throw UsageError("--address is needed");
  // The address is refused and not silently stripped, and the message shows it masked, since error
  // output often ends up in logs.
  if (addressHoldsPassword(p.address))
    throw UsageError("--address holds a password (" + shown(addressWithPasswordMasked(p.address)) +
                     "): the profile file keeps no secret; give the address without it, and the login password "
                     "with --password-env VAR");
  // Every secret is read before anything is written, so that a missing variable changes nothing.
  std::optional<std::string> password, apiKey, keyPass;
  // A secret whose option is absent stays unset, which is different from an empty one: only
  // secrets that are set are written below, so --replace leaves the others as stored.
  if (passwordEnv)
    password = fromEnvironment(*passwordEnv);
  if (apiKeyEnv)
    apiKey = fromEnvironment(*apiKeyEnv);
  if (keyPassEnv)
    keyPass = fromEnvironment(*keyPassEnv);

  // The look-up and the change are made in one callback on the list that changeProfilesFile hands
  // in, so the test for an existing name and the edit see the same profiles.
  const ProfilesRead read = changeProfilesFile(profilesFile(), [&](std::vector<Profile> &profiles) {
    if (Profile *existing = findProfile(profiles, name)) {
      if (!replace)
        throw ProfileError("a profile named \"" + name + "\" exists; give --replace to replace its settings");
      *existing = p;
    } else {
      // Reached only when no profile has the name. Adding can move the vector's elements, so a
      // pointer from findProfile must not be used after this.
      profiles.push_back(p);
    }
  });
  sayProblem(read);
  // The credential store is opened only when there is a secret to write, so adding a profile
  // without secrets does not depend on it.
  if (password || apiKey || keyPass) {
    KeychainStore store;
    // The profile is already in the file at this point and is not taken out again on failure. The
    // secrets are written in turn, so if the second fails the first stays stored. Running the same
    // command again then needs --replace, because the name now exists.
    try {
      if (password)
        writeProfileSecret(store, name, ProfileSecret::Password, *password);
      if (apiKey)
        writeProfileSecret(store, name, ProfileSecret::ApiKey, *apiKey);
      if (keyPass)
        writeProfileSecret(store, name, ProfileSecret::KeyPassphrase, *keyPass);
    } catch (const std::exception &failure) {
      std::cerr << "orvws profile: the profile was saved, but a secret could not be stored in the credential store: "
                << failure.what() << "\n";
      return exitcode::stopped;
    }
  }
  return exitcode::success;
}

// Only the new name is checked against the naming rules; the old one just has to be found. The
// file is changed first and the secrets follow.
int renameProfile(const std::string &name, const std::string &newName) {
  if (const std::string problem = profileNameProblem(newName); !problem.empty())
    throw UsageError(problem);
  const ProfilesRead read = changeProfilesFile(profilesFile(), [&](std::vector<Profile> &profiles) {
    Profile *found = findProfile(profiles, name);
    if (found == nullptr)
      throw ProfileError("no profile named \"" + name + "\"");
    // This also refuses a rename to the same name, because the look-up then finds the profile
    // itself. Nothing is added to the vector between the two look-ups, so found is still valid
    // when the name is set.
    if (findProfile(profiles, newName) != nullptr)
      throw ProfileError("a profile named \"" + newName + "\" exists");
    found->name = newName;
  });
  sayProblem(read);
  // The secrets are kept under accounts named after the profile; without this move the renamed
  // profile would no longer find them.
  KeychainStore store;
  // The profile is renamed either way; a store that cannot be asked is said, not made a failure.
  if (const std::string problems = moveProfileSecrets(store, name, newName); !problems.empty())
    std::cerr << "orvws profile: renamed, but " << problems << "\n";
  return exitcode::success;
}

int removeProfile(const std::string &name) {
  const ProfilesRead read = changeProfilesFile(profilesFile(), [&](std::vector<Profile> &profiles) {
    const auto before = profiles.size();
    // Erases every entry with that name, so duplicates written into the file by hand go together.
    // An unchanged size is the sign that there was none.
    std::erase_if(profiles, [&](const Profile &p) { return p.name == name; });
    if (profiles.size() == before)
      throw ProfileError("no profile named \"" + name + "\"");
  });
  sayProblem(read);
  // The profile has left the file by now, so trouble with its secrets is told on standard error
  // and the exit code stays success. A script that must know about leftover secrets has to look at
  // that message.
  KeychainStore store;
  if (const std::string problems = moveProfileSecrets(store, name, ""); !problems.empty())
    std::cerr << "orvws profile: removed, but " << problems << "\n";
  return exitcode::success;
}

// Takes the subcommand and then the name from the front of the arguments, and checks for surplus
// ones before calling a handler. UsageError is the way out for wrong calls; profileCommand turns
// it into the usage text.
int dispatch(int argc, char **argv) {
  Arguments args(argc, argv);
  if (args.done())
    throw UsageError("no subcommand given");
  const std::string command = args.positional();
  // Handled before the name is read because list is the one subcommand without a NAME.
  if (command == "list") {
    if (!args.done())
      throw UsageError("list takes no arguments");
    return listProfiles();
  }
  // This test comes before the subcommand is known to be valid: "foo" alone is told that it needs
  // a profile NAME, and only "foo bar" reaches the unknown-subcommand message at the end.
  if (args.done())
    throw UsageError(command + " needs a profile NAME");
  const std::string name = args.positional();
  if (command == "show" || command == "remove") {
    if (!args.done())
      throw UsageError(command + " takes one NAME");
    return command == "show" ? showProfile(name) : removeProfile(name);
  }
  // The same Arguments object is passed on by reference, so addProfile continues with what follows
  // NAME; the options therefore come after the name.
  if (command == "add")
    return addProfile(name, args);
  if (command == "rename") {
    if (args.done())
      throw UsageError("rename needs the NEW name");
    const std::string newName = args.positional();
    if (!args.done())
      throw UsageError("rename takes NAME and NEW");
    return renameProfile(name, newName);
  }
  throw UsageError("unknown subcommand " + command);
}
} // namespace

int profileCommand(int argc, char **argv) {
  if (asksForHelp(argc, argv)) {
    std::cout << profileUsage << kExitCodeTable;
    return exitcode::success;
  }
  // QCoreApplication takes argc by reference and keeps using argc and argv for as long as it
  // exists, so they are static here. The real argv is not handed over, which keeps Qt from picking
  // options out of the command's own arguments. The name is a writable array because argv is made
  // of char pointers without const.
  static int qtArgc = 1;
  static char programName[] = "orvws";
  static char *qtArgv[] = {programName, nullptr};
  // Created after the help branch, so help needs no Qt application, and before dispatch, so that
  // it exists for the whole of every subcommand.
  QCoreApplication app(qtArgc, qtArgv);
  // Every subcommand reports trouble by throwing or by its return value. A UsageError prints the
  // usage text as well; any other exception prints only its message, since the call itself was
  // well formed.
  try {
    return dispatch(argc, argv);
  } catch (const UsageError &error) {
    std::cerr << "orvws profile: " << error.what() << "\n\n" << profileUsage << kExitCodeTable;
    return exitcode::usage;
  } catch (const std::exception &failure) {
    std::cerr << "orvws profile: " << failure.what() << "\n";
    return exitcode::stopped;
  }
}
