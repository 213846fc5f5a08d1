#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// One HTTP request as a raw responder received it.
struct RawRequest {
  std::string method;
  std::string target;
  std::string version;
  std::vector<std::pair<std::string, std::string>> headers; // in order, names as sent
  std::string body;

  // Value of the first header of that name (any case); empty when absent.
  std::string header(const std::string &name) const;
  bool hasHeader(const std::string &name) const;
  // Header names in lower case, in the order they came.
  std::vector<std::string> headerNames() const;
};

// What the responder does with one connection.
struct RawReply {
  std::string bytes;     // sent exactly as they are
  bool holdOpen = false; // keep the connection open afterwards without sending more
  // Called on the server's thread once the bytes are sent, e.g. to cancel the client at that point.
  std::function<void()> afterSent = {};
  // After bytes: called again and again for more to send, until it gives nothing or the client stops
  // reading (a body without end).
  std::function<std::string()> more = {};
  // After that: sent one byte at a time, dripEveryMs apart, until all is sent or the client goes away
  // (a server that is slow but never silent long enough for an idle limit).
  std::string drip = {};
  int dripEveryMs = 1000;
};

// A tiny HTTP/1.1 responder on 127.0.0.1 (port chosen by the system) that sends whatever bytes a test
// hands it, so tests can produce faults that a proper server never makes. One connection at a time;
// every connection is closed after its reply.
class RawServer {
public:
  using Handler = std::function<RawReply(const RawRequest &)>;

  explicit RawServer(Handler handler);
  ~RawServer();
  RawServer(const RawServer &) = delete;
  RawServer &operator=(const RawServer &) = delete;

  uint16_t port() const { return listenPort; }
  // "http://127.0.0.1:<port>" followed by path.
  std::string url(const std::string &path = "/") const;
  // Every request received so far.
  std::vector<RawRequest> requests() const;

  // A whole reply: status line, the given headers, Content-Length (unless listed), Connection: close, body.
  static std::string reply(int status, const std::string &reason, const std::string &body,
                           const std::vector<std::pair<std::string, std::string>> &headers = {});

private:
  void run();
  void serve(int connection);

  Handler handler;
  int listenSocket = -1;
  uint16_t listenPort = 0;
  std::atomic<bool> stopping{false};
  mutable std::mutex mutex;
  std::vector<RawRequest> received;
  std::thread worker;
};
