// orvws json and orvws format: the value layer on standard input and output.
#include "cli/commands.h"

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

const char kJsonHelp[] = "Usage: orvws json < request.txt\n"
                         "\n"
                         "Reads request notation (UTF-8) from standard input: JSON, or the permissive notation of\n"
                         "the request editor (texts in apostrophes, True/False/None, trailing commas, comments).\n"
                         "Writes it as one line of JSON, followed by a line feed, to standard output.\n"
                         "Placeholders such as {session_id} are not filled in.\n"
                         "\n"
                         "Exit codes:\n"
                         "  0  written\n"
                         "  1  the text does not read (the description, naming the line, goes to standard error)\n"
                         "  2  the value cannot be written as JSON (a set, bytes, a complex number, the ellipsis,\n"
                         "     a key that is not a scalar, an integer of more than 4300 digits)\n";

const char kFormatHelp[] =
    "Usage: orvws format < reply.json\n"
    "\n"
    "Reads a JSON reply (UTF-8, UTF-16 or UTF-32) from standard input and writes the\n"
    "readable layout of the reply pane, followed by a line feed, to standard output:\n"
    "texts in apostrophes, True/False/None, members sorted by key, 80 columns.\n"
    "\n"
    "Exit codes:\n"
    "  0  written\n"
    "  1  the reply does not read or cannot be laid out (the description goes to standard error)\n";

bool wantsHelp(int argc, char **argv, const char *help) {
  for (int i = 0; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(help, stdout);
      return true;
    }
  return false;
}

bool unexpectedArguments(int argc, char **argv, const char *command) {
  if (argc == 0)
    return false;
  std::fprintf(stderr, "orvws %s: unexpected argument '%s' (see orvws %s --help)\n", command, argv[0], command);
  return true;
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
    return 0;
  if (unexpectedArguments(argc, argv, "json"))
    return 2;
  WsValue value;
  try {
    value = readRequestNotation(readStandardInput());
  } catch (const WsFailure &e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  try {
    writeOut(writeJson(value));
  } catch (const WsFailure &e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
  return 0;
}

int formatCommand(int argc, char **argv) {
  if (wantsHelp(argc, argv, kFormatHelp))
    return 0;
  if (unexpectedArguments(argc, argv, "format"))
    return 2;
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
    return 1;
  }
  return 0;
}
