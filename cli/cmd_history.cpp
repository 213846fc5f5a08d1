// orvws history: the runs the window and `orvws run` recorded, and the comparison of two replies.
#include "catalogue/datafolder.h"
#include "cli/commands.h"
#include "commandline/exitcodes.h"
#include "commandline/options.h"
#include "common/printable.h"
#include "history/historystore.h"
#include "history/replydiff.h"
#include "values/replyformat.h"
#include "values/replyreader.h"

#include <QDateTime>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
// Printed on standard output when help is asked for, and on standard error after a usage fault.
// The exit codes in the text are written out by hand, while the code below returns both named
// constants and the bare numbers 0 and 1, so a change to either must be made in both places.
const char *const historyUsage =
    "usage: orvws history list [--service TEXT] [--limit N]\n"
    "       orvws history show ID\n"
    "       orvws history diff ID1 ID2 [--ignore-key KEY]...\n"
    "\n"
    "The runs of the window and of `orvws run`, newest first, from the history in the user's data folder.\n"
    "\n"
    "list    one line per run: id, time, service, reply code, seconds, kilobytes, records, and the\n"
    "        server profile of runs made with one\n"
    "        --service keeps the runs whose service name contains TEXT; --limit shows the newest N\n"
    "show    the reply of run ID, laid out as the reply pane shows it\n"
    "diff    a unified diff of the laid-out replies of two runs; --ignore-key drops the members with\n"
    "        that key (a timestamp, say) from both replies first; may be given more than once\n"
    "\n"
    "Options take their value as the next argument or after \"=\" (--limit=20).\n"
    "\n"
    "Exit codes: 0 success (diff: the replies are the same); 1 the replies differ (diff), or the run\n"
    "has no reply that reads (show); 2 a failure (no such run, the history cannot be read); 64 wrong usage.\n";

// How much of a file name, a server's code and a failure a line shows.
constexpr std::size_t kNameChars = 255, kCodeChars = 40, kFailureChars = 1000;

std::filesystem::path historyFile() { return HistoryStore::defaultFile(userDataFolder()); }

// The whole argument must be one positive number: "12x" stops after 2 of its 3 characters and is
// refused. Empty text passes the length test, 0 against 0, and is refused only because id is still
// 0.
std::int64_t parseId(const std::string &text) {
  std::size_t used = 0;
  long long id = 0;
  try {
    id = std::stoll(text, &used);
  } catch (const std::exception &) {
    // Text without digits and numbers too large for long long both end here; id keeps its 0, so
    // the test below refuses them with the same message.
    used = 0;
  }
  if (used != text.size() || id <= 0)
    throw UsageError("not a run id: " + text);
  return id;
}

std::string timeText(std::int64_t ms) {
  // The time is in the local zone of the machine that prints it, so the same run can show another
  // hour elsewhere.
  return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

// Shared by show and diff. A missing run is a runtime_error and not a UsageError, so
// historyCommand reports it without the usage text and returns exitcode::stopped.
RunRecord loadRun(HistoryStore &store, std::int64_t id) {
  auto run = store.load(id);
  if (!run)
    throw std::runtime_error("no run " + std::to_string(id) + " in the history");
  return std::move(*run);
}

int list(HistoryStore &store, const std::vector<std::string> &args) {
  std::string service;
  // 0 stands for "no --limit given"; the option itself accepts 1 and up, so a user cannot pass 0.
  int limit = 0;
  Arguments arguments(args);
  std::optional<std::string> v;
  while (!arguments.done())
    if ((v = arguments.value("--service")))
      service = *v;
    else if ((v = arguments.value("--limit")))
      limit = wholeNumberOption("--limit", *v, 1, 1000000000);
    else
      throw UsageError("unknown argument " + arguments.positional());
  // Fields a run may lack keep their place in the line: a missing code or record count prints as
  // "-". The words for a failed run and its profile come last and are left out when they do not
  // apply.
  for (const RunSummary &run : store.list(service, limit)) {
    char line[128];
    // Kilobytes are units of 1024 bytes, so a reply of 1536 bytes shows as "1.50 KB".
    std::snprintf(line, sizeof line, "%.4f s  %.2f KB", run.elapsedSeconds, static_cast<double>(run.replySize) / 1024);
    // Service names come from files and codes from servers: neither may steer the terminal.
    std::cout << run.id << "  " << timeText(run.timeMs) << "  " << printableText(run.service, kNameChars) << "  code "
              << (run.code ? printableText(*run.code, kCodeChars) : std::string("-")) << "  " << line << "  "
              << (run.records ? std::to_string(*run.records) + " records" : std::string("-"))
              << (run.failed ? "  failed" : "")
              << (run.profile ? "  profile " + printableText(*run.profile, kNameChars) : std::string()) << "\n";
  }
  return 0;
}

int show(HistoryStore &store, const std::vector<std::string> &args) {
  if (args.size() != 1)
    throw UsageError("show takes one run id");
  const RunRecord run = loadRun(store, parseId(args[0]));
  // An empty reply has two causes, told apart by the recorded size: above 0, there was a reply but
  // its text was not kept; at 0, no reply was recorded, and the failure is added if there is one.
  if (run.reply.empty()) {
    if (run.replySize > 0)
      std::cerr << "orvws history: the reply of run " << run.id << " (" << run.replySize
                << " bytes) was larger than the history keeps\n";
    else
      std::cerr << "orvws history: run " << run.id << " has no reply"
                << (run.failure ? ": " + printableText(*run.failure, kFailureChars) : std::string()) << "\n";
    return 1;
  }
  // The reply is read and laid out in full before the first byte is printed, so one that does not
  // read leaves standard output empty and only the message appears.
  try {
    std::cout << formatReply(readJsonReply(run.reply), run.reply.size() * 2) << "\n";
  } catch (const std::exception &failure) {
    std::cerr << "orvws history: the reply of run " << run.id << " does not read: " << printableText(failure.what())
              << "\n";
    return 1;
  }
  return 0;
}

// Whatever is not --ignore-key is taken as a run id, so options may stand before, between or after
// the ids. The order of the ids matters: the first is the left side of the diff, the second the
// right.
int diff(HistoryStore &store, const std::vector<std::string> &args) {
  std::vector<std::int64_t> ids;
  std::vector<std::string> ignored;
  Arguments arguments(args);
  std::optional<std::string> v;
  while (!arguments.done())
    if ((v = arguments.value("--ignore-key")))
      ignored.push_back(*v);
    else
      ids.push_back(parseId(arguments.positional()));
  if (ids.size() != 2)
    throw UsageError("diff takes two run ids");
  const RunRecord a = loadRun(store, ids[0]), b = loadRun(store, ids[1]);
  // Both replies go through the same layout with the same ignored keys; otherwise differences in
  // layout or in a dropped member would show up as differences in content.
  const std::string textA = laidOutForComparison(a.reply, ignored);
  const std::string textB = laidOutForComparison(b.reply, ignored);
  const auto hunks = diffLines(textA, textB);
  if (sameLines(hunks))
    return 0;
  auto label = [](const RunRecord &run) {
    return "run " + std::to_string(run.id) + " " + printableText(run.service, kNameChars) + " " + timeText(run.timeMs);
  };
  std::cout << unifiedDiff(textA, textB, hunks, label(a), label(b));
  // 1 is an answer here and not a failure: the runs were found and compared, and they differ. A
  // failure leaves as an exception and becomes exitcode::stopped.
  return 1;
}
} // namespace

int historyCommand(int argc, char **argv) {
  std::vector<std::string> args(argv, argv + argc);
  if (asksForHelp(argc, argv)) {
    std::cout << historyUsage;
    return exitcode::success;
  }
  try {
    if (args.empty())
      throw UsageError("no subcommand given");
    const std::string sub = args.front();
    // The handlers receive only what follows the subcommand, which is why show can count its
    // arguments and read args[0] as the id.
    args.erase(args.begin());
    if (sub != "list" && sub != "show" && sub != "diff")
      throw UsageError("unknown subcommand " + sub);
    // Argument faults are found before the history is opened.
    if (sub == "show" && args.size() != 1)
      throw UsageError("show takes one run id");
    // Opened inside the try block, so a history that throws on opening is reported like any other
    // failure.
    HistoryStore store(historyFile());
    if (sub == "list")
      return list(store, args);
    if (sub == "show")
      return show(store, args);
    return diff(store, args);
  } catch (const UsageError &error) {
    std::cerr << "orvws history: " << error.what() << "\n\n" << historyUsage;
    return exitcode::usage;
  } catch (const std::exception &failure) {
    std::cerr << "orvws history: " << failure.what() << "\n";
    return exitcode::stopped;
  }
}
