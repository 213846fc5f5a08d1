/*
 * Evaluates programs in a forked child and turns the bytes it sends back into a QueryOutcome.
 * exchange() calls start(), which does nothing while a child is held, then sends mode, length and
 * program over a socket and reads tagged frames from a pipe until one that is not a result. After
 * that, readResults() parses the frames into values and a status. The child is kept for the next
 * program, but a time or output limit, a cancel or a failed send goes through stop(), which kills
 * it and resets the descriptors, so that the next exchange() forks anew.
 */
#include "query/queryrun.h"

#include "common/failure.h"
#include "query/bignumbers.h"
#include "query/jqchild.h"
#include "query/jqinput.h"
#include "values/replyreader.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// payload is a view into the received bytes and dangles once that string grows and reallocates.
struct Frame {
  char tag;
  std::string_view payload;
};

// Splits the frames read so far; returns the bytes consumed.
std::size_t splitFrames(std::string_view bytes, std::vector<Frame> &frames) {
  std::size_t at = 0;
  // A frame is a tag byte, an 8-byte size in the machine's own byte order, then the payload. With
  // 14 bytes and a first size of 3, one frame takes 12 and the last 2 wait for more input.
  while (bytes.size() - at >= 9) {
    std::uint64_t size;
    std::memcpy(&size, bytes.data() + at + 1, sizeof size);
    // Subtracting from what is left, instead of adding to size, cannot overflow on a huge size.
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

// An error frame sets the status but leaves the results before it in place. The done tag falls to
// the default and changes nothing; exchange() looks for it itself. Unreadable JSON throws out of
// here and is caught there.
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
    case jqframe::modulesRefused:
      outcome.status = QueryStatus::ModulesRefused;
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

QuerySession::QuerySession(std::string_view replyBytes, const WsValue &reply)
    : numbers_(std::make_unique<ReplyNumbers>(reply)) {
  // numbers_ is built in the initializer list because this call already asks it about the reply.
  input_ = jqInputText(replyBytes, reply, numbers_->hasNonFinite() || numbers_->hasLoneSurrogates(), storage_);
}

QuerySession::~QuerySession() { stop(); }

// Failures are not reported: pid_ stays at -1 and exchange() turns that into Failed.
void QuerySession::start(std::size_t memoryBytes) {
  if (pid_ > 0 || !jqCanRead(input_.size()))
    return;
  int commands[2], results[2];
  // A socket for the programs, so that writing to a child that has gone fails instead of raising SIGPIPE.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, commands) != 0)
    return;
  if (::pipe2(results, O_CLOEXEC) != 0) {
    ::close(commands[0]);
    ::close(commands[1]);
    return;
  }
  // Each process closes the ends it does not use. If the parent kept results[1] open, its read()
  // would never see the end of the pipe when the child dies.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(commands[0]);
    ::close(results[0]);
    // This call must not return, or the child would go on into the parent's code below.
    runJqServer(commands[1], results[1], input_, memoryBytes);
  }
  ::close(commands[1]);
  ::close(results[1]);
  if (pid < 0) {
    ::close(commands[0]);
    ::close(results[0]);
    return;
  }
  pid_ = pid;
  commands_ = commands[0];
  results_ = results[0];
}

// Can be called with no child or twice in a row, since the fields go back to -1. waitpid() reaps
// the killed child, which would otherwise stay as a zombie.
void QuerySession::stop() {
  if (commands_ >= 0)
    ::close(commands_);
  if (results_ >= 0)
    ::close(results_);
  commands_ = results_ = -1;
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
}

namespace {
// send() may take only part of the bytes, so the loop goes on from where it stopped.
bool sendAll(int fd, const char *p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR)
      continue;
    if (w <= 0)
      return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}
} // namespace

QueryOutcome QuerySession::run(std::string_view program, const QueryLimits &limits, const std::atomic<bool> *cancel) {
  // start() silently declines such an input, so without this check the outcome would be a bare
  // Failed.
  if (!jqCanRead(input_.size())) {
    QueryOutcome outcome;
    outcome.status = QueryStatus::ReplyTooLarge;
    outcome.message =
        "the reply is " + std::to_string(input_.size()) + " bytes; jq reads at most " + std::to_string(kJqInputLimit);
    return outcome;
  }
  return exchange(jqmode::run, program, limits, cancel);
}

QueryOutcome QuerySession::compile(std::string_view program, const QueryLimits &limits) {
  QueryOutcome outcome = exchange(jqmode::compileOnly, program, limits, nullptr);
  outcome.loneSurrogates = false; // nothing of the reply is in the answer
  return outcome;
}

QueryOutcome QuerySession::exchange(char mode, std::string_view program, const QueryLimits &limits,
                                    const std::atomic<bool> *cancel) {
  QueryOutcome outcome;
  outcome.loneSurrogates = numbers_->hasLoneSurrogates();
  // Taken before start(), so forking and the child's reading of the reply count against the time
  // limit too.
  const Clock::time_point deadline = Clock::now() + limits.time;
  start(limits.memoryBytes);
  const std::uint64_t size = program.size();
  if (pid_ <= 0 || !sendAll(commands_, &mode, 1) ||
      !sendAll(commands_, reinterpret_cast<const char *>(&size), sizeof size) ||
      !sendAll(commands_, program.data(), program.size())) {
    // Saved first, because the system calls in stop() may overwrite errno.
    const int error = errno;
    stop();
    outcome.status = QueryStatus::Failed;
    outcome.message = std::string("the evaluation could not start: ") + std::strerror(error);
    return outcome;
  }

  std::string received;
  std::size_t parsedUpTo = 0;
  std::vector<Frame> frames;
  bool finished = false;
  char buffer[1 << 16];
  while (!finished) {
    if (cancel && cancel->load()) {
      stop();
      outcome.status = QueryStatus::Cancelled;
      return outcome;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      stop();
      outcome.status = QueryStatus::TimedOut;
      return outcome;
    }
    pollfd p{results_, POLLIN, 0};
    // Waits at most 50 ms at a time so that a cancel is noticed soon; with 20 ms left it waits
    // only 20.
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 50)));
    if (ready <= 0)
      continue;
    const ssize_t n = ::read(results_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break; // the child has gone
    received.append(buffer, static_cast<std::size_t>(n));
    // received holds the 9-byte frame headers as well, so they count towards the limit.
    if (received.size() > limits.outputBytes) {
      stop();
      outcome.status = QueryStatus::TooMuchOutput;
      return outcome;
    }
    frames.clear();
    // Only bytes after the last whole frame are split again. These frames serve for their tags
    // alone, as the next append may move the string; the payloads are taken from a fresh split
    // after the loop.
    parsedUpTo += splitFrames(std::string_view(received).substr(parsedUpTo), frames);
    for (const Frame &f : frames)
      if (f.tag != jqframe::result)
        finished = true;
  }
  int status = 0;
  if (!finished) { // the child ended without its last frame
    ::close(commands_);
    ::close(results_);
    commands_ = results_ = -1;
    // Unlike stop(), this sends no signal and keeps the status, which words the failure below.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

  frames.clear();
  splitFrames(received, frames);
  try {
    readResults(frames, *numbers_, outcome);
  } catch (const WsFailure &failure) {
    // One unreadable result discards the ones already parsed, so a Failed outcome carries no
    // partial list.
    outcome.results.clear();
    outcome.status = QueryStatus::Failed;
    outcome.message = std::string("a result does not read: ") + failure.what();
    return outcome;
  }
  if (outcome.status == QueryStatus::OutOfMemory)
    stop(); // it ends itself after saying so
  const bool done = !frames.empty() && frames.back().tag == jqframe::done;
  // Results alone do not prove a complete run: without the done frame at the end, an Ok status
  // becomes Failed.
  if (outcome.status == QueryStatus::Ok && !done) {
    outcome.status = QueryStatus::Failed;
    if (WIFSIGNALED(status))
      outcome.message = std::string("the evaluation ended by signal ") + strsignal(WTERMSIG(status));
    else
      outcome.message = "the evaluation ended early (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
  }
  return outcome;
}

QueryOutcome runQuery(std::string_view program, std::string_view replyBytes, const WsValue &reply,
                      const QueryLimits &limits, const std::atomic<bool> *cancel) {
  QuerySession session(replyBytes, reply);
  return session.run(program, limits, cancel);
}

QueryOutcome compileQuery(std::string_view program, const QueryLimits &limits) {
  static const WsValue none;
  // The literal and the static value both outlive the session, as its constructor requires, and
  // null gives the child a valid JSON input.
  QuerySession session("null", none);
  return session.compile(program, limits);
}
