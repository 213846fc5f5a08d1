// orvws json and orvws format: the value layer on standard input and output.
#include "cli/commands.h"
#include "cli/heaptuning.h"
#include "cli/standardinput.h"
#include "commandline/exitcodes.h"
#include "commandline/options.h"
#include "commandline/queryoutput.h"
#include "common/failure.h"
#include "values/jsonwriter.h"
#include "values/notation.h"
#include "values/replyformat.h"
#include "values/replyreader.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

const std::string kJsonHelp =
    std::string("Usage: orvws json [--strict] < request.txt\n"
                "\n"
                "Reads request notation (UTF-8) from standard input: JSON, or the permissive notation of\n"
                "the request editor (texts in apostrophes, True/False/None, trailing commas, comments).\n"
                "Writes it as one line of JSON, followed by a line feed, to standard output: the body\n"
                "the run button and orvws run send. As they do, the words true, false and null are read\n"
                "as True, False and None. Placeholders such as {session_id} are not filled in.\n"
                "\n"
                "--strict   refuse the words true, false and null (only True, False and None)\n"
                "\n"
                "Exit codes:\n") +
    kExitCodeTable +
    "Here 1 means the text does not read (the description, naming the line, goes to\n"
    "standard error) and 2 that the value cannot be written as JSON (a set, bytes, a\n"
    "complex number, the ellipsis, a key that is not a scalar, an integer of more than\n"
    "4300 digits).\n";

const std::string kFormatHelp =
    std::string("Usage: orvws format [--query PROGRAM [--query-time S]] < reply.json\n"
                "\n"
                "Reads a JSON reply (UTF-8, UTF-16 or UTF-32) from standard input and writes the\n"
                "readable layout of the reply pane, followed by a line feed, to standard output:\n"
                "texts in apostrophes, True/False/None, members sorted by key, 80 columns.\n"
                "\n") +
    kQueryOptionsHelp +
    "\n"
    "Exit codes:\n" +
    kExitCodeTable +
    "Here 1 means the reply does not read or cannot be laid out (the description goes\n"
    "to standard error).\n";

bool wantsHelp(int argc, char **argv, const std::string &help) {
  if (!asksForHelp(argc, argv))
    return false;
  std::fputs(help.c_str(), stdout);
  return true;
}

void usageFault(const char *command, const UsageError &error) {
  std::fprintf(stderr, "orvws %s: %s (see orvws %s --help)\n", command, error.what(), command);
}

void writeOut(const std::string &text) {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY); // a line feed, not CR LF
#endif
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVWS_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ORVWS_LEAK_CHECKED 1
#endif

// A tree read here is left to the end of the process: freeing a large one piece by piece costs more
// than reading it. A leak checker cannot follow the pointers inside a tree (values lie at 4-byte
// boundaries), so where one runs the tree is freed after all.
class TreeLeftToExit {
public:
  explicit TreeLeftToExit(WsValue value) : tree_(new WsValue(std::move(value))) {}
  TreeLeftToExit(const TreeLeftToExit &) = delete;
  TreeLeftToExit &operator=(const TreeLeftToExit &) = delete;
#ifdef ORVWS_LEAK_CHECKED
  ~TreeLeftToExit() { delete tree_; }
#endif
  const WsValue &operator*() const { return *tree_; }

private:
  WsValue *tree_;
};

WsValue readReplyFromStandardInput() {
  StandardInputText input;
  prepareHeap(input.bytes().size());
  return readJsonReply(input.bytes(), [&input](std::size_t n) { input.release(n); });
}

// orvws format --query: the reply's bytes go to jq, its tree keeps the big integers exact.
int formatQuery(const std::string &program, const QueryLimits &limits) {
  StandardInputText input;
  prepareHeap(input.bytes().size());
  std::optional<TreeLeftToExit> tree;
  try {
    tree.emplace(readJsonReply(input.bytes()));
  } catch (const WsFailure &e) {
    std::fprintf(stderr, "%s\n", e.what());
    return exitcode::checkFailed;
  }
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  try {
    return writeQueryOutcome("format", runQuery(program, input.bytes(), **tree, limits));
  } catch (const WsFailure &e) { // a result nested too deeply to lay out
    std::fprintf(stderr, "orvws format: %s\n", e.what());
    return exitcode::checkFailed;
  }
}

} // namespace

int jsonCommand(int argc, char **argv) {
  if (wantsHelp(argc, argv, kJsonHelp))
    return exitcode::success;
  NotationOptions notation;
  notation.jsonWords = true; // as the run reads a template
  try {
    Arguments args(argc, argv);
    while (!args.done())
      if (args.flag("--strict"))
        notation.jsonWords = false;
      else
        throw UsageError("unexpected argument '" + args.positional() + "'");
  } catch (const UsageError &error) {
    usageFault("json", error);
    return exitcode::usage;
  }
  std::optional<TreeLeftToExit> value;
  std::size_t size = 0;
  try {
    const StandardInputText input;
    size = input.bytes().size();
    prepareHeap(4 * size); // room for the tree and for the JSON text written from it
    value.emplace(readRequestNotation(input.bytes(), notation));
  } catch (const WsFailure &e) {
    std::fprintf(stderr, "%s\n", e.what());
    return exitcode::checkFailed;
  }
  try {
    writeOut(writeJson(**value, 2 * size)); // letters beyond ASCII grow to \u escapes
  } catch (const WsFailure &e) {
    std::fprintf(stderr, "%s\n", e.what());
    return exitcode::stopped;
  }
  return exitcode::success;
}

int formatCommand(int argc, char **argv) {
  if (wantsHelp(argc, argv, kFormatHelp))
    return exitcode::success;
  std::optional<std::string> query;
  QueryLimits limits;
  try {
    Arguments args(argc, argv);
    while (!args.done()) {
      if (auto v = args.value("--query"))
        query = *v;
      else if (auto t = args.value("--query-time"))
        limits = queryLimitsOption(*t);
      else
        throw UsageError("unexpected argument '" + args.positional() + "'");
    }
    if (query)
      if (const std::string fault = queryUsageFault(*query); !fault.empty())
        throw UsageError(fault);
  } catch (const UsageError &error) {
    usageFault("format", error);
    return exitcode::usage;
  }
  if (query)
    return formatQuery(*query, limits);
  try {
    const TreeLeftToExit tree(readReplyFromStandardInput());
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY); // a line feed, not CR LF
#endif
    // Written as it is laid out: a large reply's text is never held whole.
    formatReplyTo(*tree, [](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), stdout); });
    std::fputc('\n', stdout);
    std::fflush(stdout);
  } catch (const WsFailure &e) {
    std::fprintf(stderr, "%s\n", e.what());
    return exitcode::checkFailed;
  }
  return exitcode::success;
}
