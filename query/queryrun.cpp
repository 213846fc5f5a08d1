#include "query/queryrun.h"

#include "common/failure.h"
#include "query/bignumbers.h"
#include "query/jqchild.h"
#include "query/jqinput.h"
#include "wsclient/values/replyreader.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The address space the process holds now: the child's limit is this plus what it may add.
std::uint64_t currentAddressSpace() {
  std::FILE *f = std::fopen("/proc/self/statm", "r");
  if (!f)
    return 0;
  unsigned long long pages = 0;
  if (std::fscanf(f, "%llu", &pages) != 1)
    pages = 0;
  std::fclose(f);
  return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

struct Frame {
  char tag;
  std::string_view payload;
};

// Splits the frames read so far; returns the bytes consumed.
std::size_t splitFrames(std::string_view bytes, std::vector<Frame> &frames) {
  std::size_t at = 0;
  while (bytes.size() - at >= 9) {
    std::uint64_t size;
    std::memcpy(&size, bytes.data() + at + 1, sizeof size);
    if (bytes.size() - at - 9 < size)
      break;
    frames.push_back({bytes[at], bytes.substr(at + 9, size)});
    at += 9 + size;
  }
  return at;
}

// The first line of jq's message, without its "jq: error: " prefix.
std::string oneLine(std::string_view message) {
  std::string_view line = message.substr(0, message.find('\n'));
  constexpr std::string_view prefix = "jq: error: ";
  if (line.substr(0, prefix.size()) == prefix)
    line.remove_prefix(prefix.size());
  while (!line.empty() && (line.back() == ' ' || line.back() == ':' || line.back() == '\r'))
    line.remove_suffix(1);
  // jq shortens the values it quotes byte-wise, which may cut a letter in two.
  return toUtf8(fromUtf8Lenient(line));
}

class Child {
public:
  ~Child() {
    if (fd_ >= 0)
      ::close(fd_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      reap();
    }
  }
  bool start(std::string_view program, std::string_view input, std::uint64_t memoryLimit) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
      return false;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      runJqChild(fds[1], program, input, memoryLimit);
    }
    ::close(fds[1]);
    if (pid_ < 0) {
      ::close(fds[0]);
      return false;
    }
    fd_ = fds[0];
    return true;
  }
  int fd() const { return fd_; }
  void stop() {
    ::kill(pid_, SIGKILL);
    reap();
  }
  // The child's end: its exit status, once reaped.
  int reap() {
    int status = 0;
    if (pid_ > 0) {
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      pid_ = -1;
      status_ = status;
    }
    return status_;
  }

private:
  pid_t pid_ = -1;
  int fd_ = -1;
  int status_ = 0;
};

void readResults(const std::vector<Frame> &frames, const ReplyNumbers &numbers, QueryOutcome &outcome) {
  for (const Frame &frame : frames) {
    switch (frame.tag) {
    case jqframe::result: {
      WsValue value = readJsonReply(frame.payload);
      numbers.restore(value, outcome.numbers);
      outcome.results.push_back(std::move(value));
      break;
    }
    case jqframe::compileError:
      outcome.status = QueryStatus::CompileError;
      outcome.message = oneLine(frame.payload);
      break;
    case jqframe::runtimeError:
      outcome.status = QueryStatus::RuntimeError;
      outcome.message = oneLine(frame.payload);
      break;
    case jqframe::inputError:
      outcome.status = QueryStatus::InputError;
      outcome.message = oneLine(frame.payload);
      break;
    case jqframe::outOfMemory:
      outcome.status = QueryStatus::OutOfMemory;
      break;
    default:
      break;
    }
  }
}

} // namespace

QueryOutcome runQuery(std::string_view program, std::string_view replyBytes, const WsValue &reply,
                      const QueryLimits &limits, const std::atomic<bool> *cancel) {
  QueryOutcome outcome;
  const ReplyNumbers numbers(reply);
  outcome.loneSurrogates = numbers.hasLoneSurrogates();
  std::string storage;
  const std::string_view input =
      jqInputText(replyBytes, reply, numbers.hasNonFinite() || numbers.hasLoneSurrogates(), storage);

  const Clock::time_point deadline = Clock::now() + limits.time;
  Child child;
  const std::uint64_t memoryLimit = limits.memoryBytes ? currentAddressSpace() + limits.memoryBytes : 0;
  if (!child.start(program, input, memoryLimit)) {
    outcome.status = QueryStatus::Failed;
    outcome.message = std::string("the evaluation could not start: ") + std::strerror(errno);
    return outcome;
  }

  std::string received;
  std::size_t parsedUpTo = 0;
  std::vector<Frame> frames;
  bool finished = false;
  char buffer[1 << 16];
  while (!finished) {
    if (cancel && cancel->load()) {
      child.stop();
      outcome.status = QueryStatus::Cancelled;
      return outcome;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      child.stop();
      outcome.status = QueryStatus::TimedOut;
      return outcome;
    }
    pollfd p{child.fd(), POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 50)));
    if (ready <= 0)
      continue;
    const ssize_t n = ::read(child.fd(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break; // the child has gone, with or without its last frame
    received.append(buffer, static_cast<std::size_t>(n));
    if (received.size() > limits.outputBytes) {
      child.stop();
      outcome.status = QueryStatus::TooMuchOutput;
      return outcome;
    }
    frames.clear();
    parsedUpTo += splitFrames(std::string_view(received).substr(parsedUpTo), frames);
    for (const Frame &f : frames)
      if (f.tag != jqframe::result)
        finished = true;
  }
  const int status = child.reap();

  frames.clear();
  splitFrames(received, frames);
  try {
    readResults(frames, numbers, outcome);
  } catch (const WsFailure &failure) {
    outcome.results.clear();
    outcome.status = QueryStatus::Failed;
    outcome.message = std::string("a result does not read: ") + failure.what();
    return outcome;
  }
  const bool done = !frames.empty() && frames.back().tag == jqframe::done;
  if (outcome.status == QueryStatus::Ok && !done) {
    outcome.status = QueryStatus::Failed;
    if (WIFSIGNALED(status))
      outcome.message = std::string("the evaluation ended by signal ") + strsignal(WTERMSIG(status));
    else
      outcome.message = "the evaluation ended early (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
  }
  return outcome;
}
