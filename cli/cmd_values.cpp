// orvws json and orvws format: the value layer on standard input and output.
#include "cli/commands.h"
#include "cli/exitcodes.h"
#include "cli/options.h"

#include "wsclient/values/failure.h"
#include "wsclient/values/jsonwriter.h"
#include "wsclient/values/notation.h"
#include "wsclient/values/replyformat.h"
#include "wsclient/values/replyreader.h"

#include <cstdio>
#include <cstring>
#ifndef _WIN32
#include <sys/stat.h>
#endif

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
    std::string("Usage: orvws format < reply.json\n"
                "\n"
                "Reads a JSON reply (UTF-8, UTF-16 or UTF-32) from standard input and writes the\n"
                "readable layout of the reply pane, followed by a line feed, to standard output:\n"
                "texts in apostrophes, True/False/None, members sorted by key, 80 columns.\n"
                "\n"
                "Exit codes:\n") +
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

} // namespace

std::string readStandardInput() {
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  std::string data;
#ifndef _WIN32
  struct stat info;
  if (fstat(fileno(stdin), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
    data.reserve(static_cast<std::size_t>(info.st_size) + 1); // read a file without regrowing
#endif
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0)
    data.append(buf, n);
  return data;
}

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
  WsValue value;
  try {
    value = readRequestNotation(readStandardInput(), notation);
  } catch (const WsFailure &e) {
    std::fprintf(stderr, "%s\n", e.what());
    return exitcode::checkFailed;
  }
  try {
    writeOut(writeJson(value));
  } catch (const WsFailure &e) {
    std::fprintf(stderr, "%s\n", e.what());
    return exitcode::stopped;
  }
  return exitcode::success;
}

int formatCommand(int argc, char **argv) {
  if (wantsHelp(argc, argv, kFormatHelp))
    return exitcode::success;
  try {
    Arguments args(argc, argv);
    if (!args.done())
      throw UsageError("unexpected argument '" + args.positional() + "'");
  } catch (const UsageError &error) {
    usageFault("format", error);
    return exitcode::usage;
  }
  try {
    // The tree is left to the end of the process: freeing a large reply piece by piece costs
    // more than reading it.
    static const WsValue *tree = nullptr; // static: still reachable at exit, so leak checkers stay quiet
    std::size_t size;
    {
      std::string bytes = readStandardInput();
      size = bytes.size();
      tree = new WsValue(readJsonReply(bytes));
    }
    writeOut(formatReply(*tree, 2 * size));
  } catch (const WsFailure &e) {
    std::fprintf(stderr, "%s\n", e.what());
    return exitcode::checkFailed;
  }
  return exitcode::success;
}
