// orvws json and orvws format: the value layer on standard input and output.
#include "cli/commands.h"
#include "commandline/exitcodes.h"
#include "commandline/options.h"
#include "commandline/queryoutput.h"

#include "common/failure.h"
#include "values/jsonwriter.h"
#include "values/notation.h"
#include "values/replyformat.h"
#include "values/replyreader.h"

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>
#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#endif
#ifndef _WIN32
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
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

#ifndef _WIN32
// A mapped file that another program cuts short while it is read makes the next read of a lost page
// a SIGBUS; the reader then stops with a description instead of a crash.
extern "C" void onInputCut(int) {
  static const char text[] = "orvws: the input file was cut short while it was read\n";
  (void)!write(STDERR_FILENO, text, sizeof text - 1);
  _exit(exitcode::checkFailed);
}

// Standard input mapped into memory when it is a regular file read from its start. Pages that the
// reader has passed are let go of, so that a large reply is not held twice (as bytes and as a tree).
class MappedInput {
public:
  MappedInput() {
    struct stat info;
    if (fstat(STDIN_FILENO, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
        lseek(STDIN_FILENO, 0, SEEK_CUR) != 0)
      return;
    size_ = static_cast<std::size_t>(info.st_size);
    void *map = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, STDIN_FILENO, 0);
    if (map == MAP_FAILED)
      return;
    data_ = static_cast<char *>(map);
    madvise(data_, size_, MADV_SEQUENTIAL);
    std::signal(SIGBUS, onInputCut);
  }
  MappedInput(const MappedInput &) = delete;
  MappedInput &operator=(const MappedInput &) = delete;
  ~MappedInput() {
    if (data_)
      munmap(data_, size_);
  }
  bool mapped() const { return data_ != nullptr; }
  std::string_view bytes() const { return {data_, size_}; }
  // The first n bytes have been read; their pages can go (they read back from the file if needed).
  void release(std::size_t n) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::size_t upTo = n / page * page;
    if (upTo > released_) {
      madvise(data_ + released_, upTo - released_, MADV_DONTNEED);
      released_ = upTo;
    }
  }

private:
  char *data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t released_ = 0;
};
#endif

#if defined(__linux__) && defined(__GLIBC__)
// A value tree is many small blocks on the heap; touched page by page, they cost a page fault every
// 4 KiB, a third of the time of a large reply. So the heap is grown at once by about what the tree will
// take, twice the text it is read from (in blocks below the mapping threshold, given back to the
// heap's top and kept there), and offered huge pages, which the system uses where it allows them.
void prepareHeapFor(std::size_t inputBytes) {
  if (inputBytes < (4u << 20))
    return;
  const std::size_t want = std::min<std::size_t>(2 * inputBytes, std::size_t{4} << 30);
  const std::size_t block = 16u << 20;
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(std::min<std::size_t>(want + block, INT_MAX)));
  std::vector<void *> blocks;
  for (std::size_t got = 0; got < want; got += block)
    blocks.push_back(std::malloc(block));
  for (void *b : blocks)
    std::free(b);
  // Huge pages over what was asked for, not over the rest of the last block: the free block's header
  // lies there, and the system may fill a huge-page range around one touched page whole.
  const std::uintptr_t huge = 2u << 20;
  auto top = reinterpret_cast<std::uintptr_t>(sbrk(0));
  std::uintptr_t start = (top - mallinfo2().arena + huge - 1) & ~(huge - 1);
  std::uintptr_t end = std::min<std::uintptr_t>(top, start + want) & ~(huge - 1);
  if (end > start)
    madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
}
#endif

// Standard input as one text: mapped where it can be, else read whole.
class StandardInputText {
public:
  StandardInputText() {
#ifndef _WIN32
    if (mapped_.mapped())
      return;
#endif
    read_ = readStandardInput();
  }
  std::string_view bytes() const {
#ifndef _WIN32
    if (mapped_.mapped())
      return mapped_.bytes();
#endif
    return read_;
  }
  // The reader is past the first n bytes.
  void release(std::size_t n) {
#ifndef _WIN32
    if (mapped_.mapped())
      mapped_.release(n);
#else
    (void)n;
#endif
  }

private:
#ifndef _WIN32
  MappedInput mapped_;
#endif
  std::string read_;
};

// Grows the heap for a tree read from inputBytes, where the platform allows it.
void prepareHeap([[maybe_unused]] std::size_t inputBytes) {
#if defined(__linux__) && defined(__GLIBC__)
  prepareHeapFor(inputBytes);
#endif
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
