// The options of orvws run: its help text, reading its arguments, and what they leave to the settings.
#include "batch/runoptions.h"

#include "batch/timelimits.h"
#include "catalogue/writewords.h"
#include "commandline/exitcodes.h"
#include "commandline/options.h"
#include "commandline/queryoutput.h"
#include "settings/storedsettings.h"

#include <cstdlib>
#include <exception>
#include <stdexcept>

namespace {
// A comma-separated list broken into lines of at most width columns, each indented.
std::string indentedWords(const std::string &list, std::size_t indent, std::size_t width) {
  // out takes finished lines, while line holds the one being filled, which starts as bare
  // indentation. Its size compared with indent therefore tells whether it has a word yet.
  std::string out, line(indent, ' ');
  std::size_t start = 0;
  while (start < list.size()) {
    // Words are parted by a comma and a space, so a word may itself hold a space or a bare comma.
    std::size_t end = list.find(", ", start);
    std::string word = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The separator that find cut off is put back as a comma, and the last word gets a full stop.
    // This is done before measuring, so the mark counts towards the width.
    word += end == std::string::npos ? "." : ",";
    // The 1 is the space before the word. With width 96, a line of 90 takes a word of 5 with its
    // comma (90 + 1 + 5 = 96), while one of 6 starts a new line. A word too long for any line is
    // put alone on one instead of looping, as a line without words is not broken.
    if (line.size() > indent && line.size() + 1 + word.size() > width) {
      out += line + "\n";
      line.assign(indent, ' ');
    }
    line += (line.size() > indent ? " " : "") + word;
    // The 2 steps over the comma and the space: in "sil, ekle" the first word ends at 3 and the
    // next starts at 5. After the last word, start is set to the size, which ends the loop.
    start = end == std::string::npos ? list.size() : end + 2;
  }
  // The last line is not written out in the loop, so it is added here; an empty list gives just
  // the indentation and a line feed.
  return out + line + "\n";
}
} // namespace

// Puts the help together from fixed text and three parts kept elsewhere: the list of writing
// words, the query options and the table of exit codes. As these come from their own sources, a
// change there shows up here without editing this text.
std::string runUsage() {
  // The first piece is made a std::string because + cannot join two plain literals; neighbouring
  // literals without a + are joined by the compiler. The word list is indented by 14 to line up
  // with the descriptions of the options around it and is broken at 96 columns.
  return std::string("usage: orvws run [OPTIONS] SERVICE...\n"
                     "       orvws run [OPTIONS] --all\n"
                     "       orvws run --profile A --against B [OPTIONS] SERVICE...|--all\n"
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
                     "--with-writes also run, from folders and --all, the templates that change data: those whose\n"
                     "              file name, or the service their body calls, holds one of these words (in any\n"
                     "              case, with its endings, also inside a run-together name: Sil, silme,\n"
                     "              carikartsil, deleted); without it they are skipped and listed as skipped:\n") +
         indentedWords(writeWordList(), 14, 96) +
         "              The session templates (login, logout) are always skipped there. Templates\n"
         "              named one by one always run.\n"
         "--module M    send every template to module M (three letters, such as scf)\n"
         "\n"
         "Checks: a template passes when the exchange succeeded, the reply reads and its \"code\" is \"200\".\n"
         "--expect-code C  the code a reply must have instead of 200\n"
         "--max-time S  fail runs that take longer than S seconds; an exchange still going then is\n"
         "              stopped there\n"
         "--compare DIR compare each laid-out reply with DIR/NAME.txt saved by --save-replies (NAME: the\n"
         "              file name without .json); a difference fails and prints a short unified diff\n"
         "--ignore-key K  leave object members with key K out of both sides of the comparison, at any\n"
         "              depth (a timestamp, say); may be given more than once\n"
         "--against B   run each template on the server of profile B as well (two logins, both runs at\n"
         "              once) and compare the two laid-out replies: a difference fails and prints a short\n"
         "              unified diff, as --compare does; both runs are recorded in the history under\n"
         "              their profiles. Of the connection options, only --firm, --period, --lang,\n"
         "              --max-reply-mb and --timeout apply to B too\n"
         "--against-password-env VAR  take B's password from the environment variable VAR instead of\n"
         "              the credential store\n"
         "\n"
         "Queries (with one template, or in a batch with --compare, which then compares only the results\n"
         "of the program on both sides, e.g. --query 'del(.. | .zaman?)' to leave timestamps out; there a\n"
         "query that fails on either side fails the comparison):\n" +
         std::string(kQueryOptionsHelp) +
         "\n"
         "Reports (each written whole or not at all):\n"
         "--junit FILE  JUnit XML: one testsuite, one testcase per template\n"
         "--json FILE   JSON: one object per template with its outcome, figures and phase timings\n"
         "--save-replies DIR  write each laid-out reply to DIR/NAME.txt; a batch with two templates of one\n"
         "              file name (from different folders) is refused, as one would overwrite the other\n"
         "--csv FILE    write the records of the reply's largest list as a table in CSV (as orvws table\n"
         "              does); with several templates FILE is a folder and each template's table goes\n"
         "              to FILE/NAME.csv, templates whose replies hold no list writing none (two\n"
         "              templates whose NAME.csv would be one file are refused). A single\n"
         "              template whose reply holds no list fails its check.\n"
         "--xlsx FILE   the same as an XLSX workbook (FILE/NAME.xlsx in a batch)\n"
         "--csv-dialect D  excel-tr or rfc4180 (default), as orvws table takes it; excel-tr names\n"
         "              the columns a spreadsheet changes on standard error\n"
         "--delimiter D the field separator of rfc4180: \",\" (default) or \";\"\n"
         "--force       replace table files also when they are read-only (refused otherwise)\n"
         "\n"
         "Connection:\n"
         "--profile NAME  take every connection setting from that server profile (see orvws profile);\n"
         "              the options below still win. The password comes from --password-env or the\n"
         "              credential store. On a profile marked live (canli), and on any address of a live\n"
         "              profile's server (compared as one server: http://LOCALHOST:80 is\n"
         "              http://127.0.0.1/), templates that change data, or whose body cannot be read to\n"
         "              tell, are refused, also when named one by one, unless --with-writes is given\n"
         "--address     base address of the web service, ending with \"/\"\n"
         "--user        user name\n"
         "--password-env VAR  take the password from the environment variable VAR\n"
         "--lang        language code sent at login (default tr)\n"
         "--api-key     API key sent at login (optional); other users of this computer can read it\n"
         "              in the process list\n"
         "--api-key-env VAR  take the API key from the environment variable VAR, which keeps it out\n"
         "              of the process list\n"
         "--firm, --period  firm and period codes filled into the templates\n"
         "--keep-other-sessions  log in without ending the user's other sessions (the window ends\n"
         "              them); give it to runs of the same user side by side, or each login ends the\n"
         "              others' sessions and their templates fail with code 401\n"
         "--cacert FILE  certificates of authorities (PEM) trusted beside the system's own\n"
         "--cert FILE   client certificate (PEM) for servers that ask for one\n"
         "--key FILE    private key of the client certificate (PEM), when not in --cert\n"
         "--key-pass-env VAR  take the key's passphrase from the environment variable VAR\n"
         "              (these four need an https:// address)\n"
         "--max-reply-mb N  a reply larger than N MiB after decoding fails (default 512)\n"
         "--timeout S   stop each exchange (the login and every template) that is not over after S\n"
         "              seconds, even while the server still sends; 0 for no limit (default: the\n"
         "              setting zamansiniri, else 600)\n"
         "--timing      also write the phases of each exchange to standard error\n"
         "--no-history  do not record the runs in the history (see orvws history --help)\n"
         "--catalogue   template folder (default: json_files beside this program; installed, the\n"
         "              user's copy in the data folder, else the shipped one)\n"
         "\n"
         "Every option takes its value as the next argument or after \"=\" (--firm=1).\n"
         "What is not given is taken from the profile, else from the settings file ~/.orvwstester.conf,\n"
         "and the password and the key's passphrase from the system's credential store. The password is\n"
         "never taken from the command line.\n"
         "\n"
         "Exit codes:\n" +
         kExitCodeTable +
         "A template that fails a check gives 1, as does a reply that differs between the two servers of\n"
         "--against; one that could not be run (the template does not read, no connection) gives 2, as do\n"
         "a refused login and Ctrl-C; a template that changes data, refused on a live profile, gives 64. The reports "
         "are written before the\n"
         "logout, so a second Ctrl-C, which ends the run at once (also with 2), leaves them whole. A session\n"
         "that a login template opened is logged out at the end as well.\n";
}

// Works in two stages: the loop takes the arguments one by one in any order, then the checks look
// at combinations. A rule that involves two options belongs after the loop, as inside it the other
// option may not have been read yet. Nothing is read from a profile, the settings or the
// environment here; options not given stay unset, and mainConnection, profileConnection and
// transportOptions fill them in later.
RunOptions parseOptions(int argc, char **argv) {
  RunOptions o;
  Arguments args(argc, argv);
  // Reused by each test below. The condition asks whether the option was there, not whether its
  // text is empty, so an option given with an empty value still counts as given.
  std::optional<std::string> v;
  // Each turn takes one option or one service. An option with a single value that is given twice
  // keeps the last one, while --include, --exclude, --ignore-key and the services are collected in
  // lists.
  while (!args.done()) {
    // The tests form one chain whose last branch takes the argument as a service, so a new option
    // has to be tested before that branch. --password is also matched, only to refuse it with a
    // text that names --password-env.
    if ((v = args.value("--address")))
      o.address = *v;
    else if ((v = args.value("--profile")))
      o.profile = *v;
    else if ((v = args.value("--against")))
      o.against = *v;
    else if ((v = args.value("--against-password-env")))
      o.againstPasswordEnv = *v;
    else if ((v = args.value("--user")))
      o.user = *v;
    else if ((v = args.value("--password-env")))
      o.passwordEnv = *v;
    else if ((v = args.value("--lang"))) {
      // The default language sits in the same field, so the value alone cannot show whether the
      // user chose it.
      o.lang = *v;
      // profileConnection reads this: without it, an explicit --lang equal to the default would
      // lose to the profile's language.
      o.langGiven = true;
    } else if ((v = args.value("--api-key")))
      o.apiKey = *v;
    else if ((v = args.value("--api-key-env")))
      o.apiKeyEnv = *v;
    else if ((v = args.value("--firm")))
      o.firm = *v;
    else if ((v = args.value("--period")))
      o.period = *v;
    else if ((v = args.value("--catalogue")))
      o.catalogue = *v;
    else if ((v = args.value("--cacert")))
      o.caFile = *v;
    else if ((v = args.value("--cert")))
      o.certFile = *v;
    else if ((v = args.value("--key")))
      o.keyFile = *v;
    else if ((v = args.value("--key-pass-env")))
      o.keyPassEnv = *v;
    else if ((v = args.value("--max-reply-mb")))
      o.maxReplyMb = wholeNumberOption("--max-reply-mb", *v, 1, 1 << 20);
    else if (args.flag("--timing"))
      o.timing = true;
    else if (args.flag("--no-history"))
      o.noHistory = true;
    else if (args.flag("--keep-other-sessions"))
      o.keepOtherSessions = true;
    else if (args.flag("--all"))
      o.selection.all = true;
    else if ((v = args.value("--include")))
      o.selection.include.push_back(*v);
    else if ((v = args.value("--exclude")))
      o.selection.exclude.push_back(*v);
    else if (args.flag("--with-writes"))
      o.selection.withWrites = true;
    else if ((v = args.value("--module"))) {
      // Its return value is not used, so a module code it refuses can only end the parsing by an
      // exception, before the selection is changed.
      checkModuleCode(*v);
      o.selection.module = *v;
    } else if ((v = args.value("--expect-code")))
      o.expectCode = *v;
    else if ((v = args.value("--max-time")))
      o.maxSeconds = secondsOption("--max-time", *v);
    else if ((v = args.value("--timeout")))
      o.timeoutSeconds = limitSecondsOption("--timeout", *v);
    else if ((v = args.value("--junit")))
      o.junit = *v;
    else if ((v = args.value("--json")))
      o.json = *v;
    else if ((v = args.value("--save-replies")))
      o.saveReplies = *v;
    else if ((v = args.value("--compare")))
      o.compare = *v;
    else if ((v = args.value("--ignore-key")))
      o.ignoredKeys.push_back(*v);
    else if (parseTableOutputOption(args, o.table))
      continue;
    else if ((v = args.value("--query")))
      o.query = *v;
    else if ((v = args.value("--query-time")))
      o.queryLimits = queryLimitsOption(*v);
    else if (args.value("--password"))
      throw UsageError("the password is never taken from the command line; use --password-env VAR");
    else
      o.selection.services.push_back(args.positional());
  }
  // Either one is enough, and giving both passes this check. Filters such as --include do not
  // count as a selection: they only narrow what the services or --all bring in.
  if (o.selection.services.empty() && !o.selection.all)
    throw UsageError("no SERVICE given (or --all)");
  // apiKey is plain text rather than an optional, so it counts as given when it is not empty.
  if (o.apiKeyEnv && !o.apiKey.empty())
    throw UsageError("give either --api-key or --api-key-env");
  // Checked as a group once all of them are known, since the table options qualify one another:
  // --delimiter, for instance, belongs to the rfc4180 dialect.
  checkTableOutputOptions(o.table, true);
  // queryUsageFault gives an empty text for a query that can be used. Asking here turns a faulty
  // program into a usage error before any login, instead of a failure after the template has run.
  if (o.query)
    if (const std::string fault = queryUsageFault(*o.query); !fault.empty())
      throw UsageError(fault);
  // The ignored keys act only while two replies are compared, so without either option they would
  // have no effect; the user is told instead of getting a run that silently disregards them.
  if (!o.ignoredKeys.empty() && !o.compare && !o.against)
    throw UsageError("--ignore-key needs --compare or --against");
  // The variable holds the password of the second server, which exists only with --against. The
  // main server has --password-env for that.
  if (o.againstPasswordEnv && !o.against)
    throw UsageError("--against-password-env needs --against");
  // A run against a second server has two replies per template, while --compare and --save-replies
  // work with one file per template, named after it.
  if (o.against && (o.compare || o.saveReplies))
    throw UsageError("--against compares the replies of two servers; it cannot be combined with --compare or "
                     "--save-replies");
  // The reverse is allowed: --cert alone is complete when its PEM file also holds the key. A key
  // alone would leave transportOptions with an empty certificate path.
  if (o.keyFile && !o.certFile)
    throw UsageError("--key needs --cert: give the client certificate that the key belongs to");
  return o;
}

// Used for passwords, the API key and the key's passphrase. The error names the variable and not a
// value, so no secret gets into a message.
std::string fromEnvironment(const std::string &variable) {
  const char *value = std::getenv(variable.c_str());
  // The test must come before the return, as building a std::string from a null pointer is
  // undefined. A variable that is set but empty passes and gives an empty text, so only a missing
  // one is an error.
  if (value == nullptr)
    throw std::runtime_error("the environment variable " + variable + " is not set");
  // The return type makes a copy here, so the caller does not depend on getenv's buffer, which a
  // later change of the environment may alter.
  return value;
}

// Trust, client certificate, reply and time limits: the options, else what the window saved.
TransportOptions transportOptions(const RunOptions &options, CredentialStore &store, const std::string &home) {
  // Read on every call, whatever the options give. This function serves the connection without a
  // profile; profileConnection fills its transport from the profile with the same rules.
  const ConnectionSettings saved = readConnectionSettingsFile(settingsFilePath(home));
  TransportOptions transport;
  transport.caFile = options.caFile.value_or(saved.caFile);
  // Certificate and key are treated as a pair: giving either one keeps the saved path of the other
  // out. With --cert a.pem alone, the key path is empty even when the window saved one, so a.pem
  // is not joined to a key of another certificate.
  transport.clientCertFile = options.certFile.value_or(options.keyFile ? std::string() : saved.clientCertFile);
  transport.clientKeyFile = options.keyFile.value_or(options.certFile ? std::string() : saved.clientKeyFile);
  // The variable wins. The stored passphrase is looked up only when both paths come from the
  // settings and a certificate is set, because it was saved for that key. With --cert and no
  // --key-pass-env the passphrase stays empty.
  if (options.keyPassEnv)
    transport.clientKeyPassphrase = fromEnvironment(*options.keyPassEnv);
  else if (!options.certFile && !options.keyFile && !transport.clientCertFile.empty()) {
    try {
      // The passphrase has one fixed account name in the store, not one per user as the password
      // has. A store without that entry gives an empty passphrase, just as a store that fails
      // does.
      transport.clientKeyPassphrase = store.readPassword(clientKeyPassphraseAccount).value_or(std::string());
    } catch (const std::exception &) {
      // no store on this machine: an encrypted key then fails with its own description
    }
  }
  // The limit is given in MiB and kept in bytes: 1 becomes 1048576. parseOptions allows up to 1 <<
  // 20 MiB, which is 2 to the power 40 in bytes and more than 32 bits hold, so the cast to size_t
  // has to stand before the shift.
  transport.maxReplyBytes = static_cast<size_t>(options.maxReplyMb.value_or(saved.maxReplyMb)) << 20;
  // Both limits go in, as the option may be unset; they are in seconds, while the transport wants
  // milliseconds.
  transport.deadlineMs = exchangeLimitMs(options.timeoutSeconds, saved.timeLimitSeconds);
  return transport;
}
