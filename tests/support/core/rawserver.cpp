/*
 * Answers HTTP requests on a loopback socket with bytes that a test's handler chooses. The
 * constructor binds the port and starts one worker thread, which accepts a connection, parses its
 * request, records it, calls the handler, sends the reply and closes. Test threads share the
 * recorded requests with the worker under a mutex. The atomic stopping flag ends the worker: its
 * socket waits are cut into steps of at most 100 ms, so each loop soon sees the flag.
 */
#include "tests/support/core/rawserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace {

// Changes ASCII letters only, whatever the locale, which is enough for comparing header names.
std::string lower(std::string text) {
  for (char &c : text)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Strips spaces and tabs at both ends; text of nothing else gives an empty string, since there is
// no first character to count from.
std::string trim(const std::string &text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos)
    return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Waits up to 100 ms for the socket to become readable (or writable).
bool ready(int fd, short events) {
  // A hang-up or an error also makes poll() return above 0, so the recv() or send() that follows
  // gets to report it.
  pollfd p{fd, events, 0};
  return ::poll(&p, 1, 100) > 0;
}

// Waits up to ms for the client to close the connection (anything it sends meanwhile is dropped);
// true when it did, or when the server is stopping.
bool clientLeftWithin(int fd, int ms, const std::atomic<bool> &stopping) {
  // The deadline is fixed once, so data arriving from the client does not lengthen the wait.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  char buffer[4096];
  while (!stopping) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0)
      return false;
    pollfd p{fd, POLLIN, 0};
    // With 1000 ms to wait this polls about ten times, each for 100 ms or what is left. A recv()
    // of 0 is an orderly close, a negative one a broken connection; both count as gone.
    if (::poll(&p, 1, static_cast<int>(std::min<long long>(left, 100))) > 0 &&
        ::recv(fd, buffer, sizeof buffer, 0) <= 0)
      return true;
  }
  return true;
}

} // namespace

std::string RawRequest::header(const std::string &name) const {
  const std::string wanted = lower(name);
  for (const auto &[key, value] : headers)
    if (lower(key) == wanted)
      return value;
  return {};
}

bool RawRequest::hasHeader(const std::string &name) const {
  const std::string wanted = lower(name);
  for (const auto &h : headers)
    if (lower(h.first) == wanted)
      return true;
  return false;
}

std::vector<std::string> RawRequest::headerNames() const {
  std::vector<std::string> names;
  for (const auto &h : headers)
    names.push_back(lower(h.first));
  return names;
}

// Throws when the socket cannot be set up, before any thread exists. The thread starts last
// because run() uses listenSocket at once.
RawServer::RawServer(Handler h) : handler(std::move(h)) {
  listenSocket = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listenSocket < 0)
    throw std::runtime_error("socket() failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free one, so test runs side by side do not collide;
  // getsockname() below then tells which it was.
  address.sin_port = 0;
  if (::bind(listenSocket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      ::listen(listenSocket, 16) != 0) {
    ::close(listenSocket);
    throw std::runtime_error("bind/listen on 127.0.0.1 failed");
  }
  socklen_t length = sizeof address;
  ::getsockname(listenSocket, reinterpret_cast<sockaddr *>(&address), &length);
  listenPort = ntohs(address.sin_port);
  worker = std::thread([this] { run(); });
}

// The order matters: the flag lets run() return, join() waits for that, and only then is the
// socket closed that the worker was polling. A handler still busy holds up the join, so it must
// return by itself.
RawServer::~RawServer() {
  stopping = true;
  worker.join();
  ::close(listenSocket);
}

std::string RawServer::url(const std::string &path) const {
  return "http://127.0.0.1:" + std::to_string(listenPort) + path;
}

// Returns a copy made under the lock, so the caller can read it while the worker adds more.
std::vector<RawRequest> RawServer::requests() const {
  std::lock_guard lock(mutex);
  return received;
}

// For example reply(404, "Not Found", "x") gives "HTTP/1.1 404 Not Found", "Content-Length: 1",
// "Connection: close", an empty line and "x". A Content-Length in headers is kept as given, so a
// test can announce a size that differs from the body.
std::string RawServer::reply(int status, const std::string &reason, const std::string &body,
                             const std::vector<std::pair<std::string, std::string>> &headers) {
  std::string text = "HTTP/1.1 " + std::to_string(status) + (reason.empty() ? "" : " " + reason) + "\r\n";
  bool hasLength = false;
  for (const auto &[name, value] : headers) {
    text += name + ": " + value + "\r\n";
    hasLength = hasLength || lower(name) == "content-length";
  }
  if (!hasLength)
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  text += "Connection: close\r\n\r\n";
  return text + body;
}

// Serves one connection to its end before accepting the next; further clients wait in the listen
// queue meanwhile.
void RawServer::run() {
  while (!stopping) {
    if (!ready(listenSocket, POLLIN))
      continue;
    const int connection = ::accept(listenSocket, nullptr, nullptr);
    if (connection < 0)
      continue;
    serve(connection);
    ::close(connection);
  }
}

// Every return leaves the closing of the connection to run().
void RawServer::serve(int connection) {
  std::string data;
  char buffer[65536];
  size_t headerEnd = std::string::npos;
  // Appends the next piece to data; false means that the client closed, the connection failed or
  // the server is stopping.
  auto readMore = [&]() -> bool {
    while (!stopping) {
      if (!ready(connection, POLLIN))
        continue;
      const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
      if (n <= 0)
        return false;
      data.append(buffer, static_cast<size_t>(n));
      return true;
    }
    return false;
  };
  // The header may arrive in several pieces, so all of data is searched again after each. A client
  // that leaves before the empty line is neither recorded nor answered.
  while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos)
    if (!readMore())
      return;

  RawRequest request;
  size_t lineStart = 0;
  bool first = true;
  while (lineStart < headerEnd) {
    size_t lineEnd = data.find("\r\n", lineStart);
    const std::string line = data.substr(lineStart, lineEnd - lineStart);
    lineStart = lineEnd + 2;
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, giving "GET", "/a" and "HTTP/1.1". Without
    // a second space the version stays empty.
    if (first) {
      first = false;
      const auto s1 = line.find(' ');
      const auto s2 = line.find(' ', s1 + 1);
      request.method = line.substr(0, s1);
      request.target = line.substr(s1 + 1, s2 - s1 - 1);
      request.version = s2 == std::string::npos ? std::string() : line.substr(s2 + 1);
      continue;
    }
    const auto colon = line.find(':');
    if (colon != std::string::npos)
      request.headers.emplace_back(line.substr(0, colon), trim(line.substr(colon + 1)));
  }
  const size_t bodyStart = headerEnd + 4;
  // Without the header the text is empty and strtoul() gives 0, so no body is waited for. A
  // chunked body is not decoded.
  const size_t length = std::strtoul(request.header("Content-Length").c_str(), nullptr, 10);
  // Part of the body may have come along with the header. If the client leaves early, the request
  // goes on with the shorter body.
  while (data.size() < bodyStart + length)
    if (!readMore())
      break;
  request.body = data.substr(bodyStart, length);
  {
    // Recorded before the handler runs, so a client that has its answer finds its request in
    // requests(). The lock ends with this block, so the handler may call requests() itself.
    std::lock_guard lock(mutex);
    received.push_back(request);
  }

  const RawReply answer = handler(request);
  // send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a closed
  // connection into an error instead of a SIGPIPE that would end the test program.
  auto sendAll = [&](const std::string &bytes) {
    size_t sent = 0;
    while (sent < bytes.size() && !stopping) {
      if (!ready(connection, POLLOUT))
        continue;
      const ssize_t n = ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0)
        return false;
      sent += static_cast<size_t>(n);
    }
    return !stopping;
  };
  if (!sendAll(answer.bytes))
    return;
  if (answer.more)
    for (std::string next = answer.more(); !next.empty(); next = answer.more())
      if (!sendAll(next))
        return;
  // The wait follows each byte, the last one too, and ends early when the client leaves; then
  // afterSent is not called.
  for (const char c : answer.drip)
    if (!sendAll(std::string(1, c)) || clientLeftWithin(connection, answer.dripEveryMs, stopping))
      return;
  if (answer.afterSent)
    answer.afterSent();
  if (answer.holdOpen) {
    // Wait until the client gives up (or the test ends) without sending anything more.
    while (!stopping) {
      if (ready(connection, POLLIN) && ::recv(connection, buffer, sizeof buffer, 0) <= 0)
        return;
    }
  }
}
