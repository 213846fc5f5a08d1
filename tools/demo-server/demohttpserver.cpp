#include "demohttpserver.h"

#include "democonnectionstream.h"
#include "demoenvelope.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

namespace {

using Clock = ConnectionStream::Clock;

constexpr std::chrono::seconds kRequestReadTime{10};
constexpr std::chrono::seconds kReplyWriteTime{60};
constexpr size_t kMaxHeadBytes = 64 * 1024;
// Chunk sizes and compression make the body as it travels larger than the body read.
constexpr size_t kMaxTravellingBodyBytes = 2 * kMaxBodyBytes;
constexpr std::chrono::seconds kLinger{1};

// Set while a handler runs on this connection's thread: the library calls the handlers on the thread
// that serves the connection.
thread_local bool *closeRequested = nullptr;

// Runs every connection on a thread of its own. A fixed pool would let as many slow clients as it has
// threads keep every other client waiting.
class ThreadPerConnection final : public httplib::TaskQueue {
public:
  void enqueue(std::function<void()> fn) override {
    {
      const std::lock_guard lock(mutex_);
      ++running_;
    }
    auto task = std::make_shared<std::function<void()>>(std::move(fn));
    try {
      std::thread([this, task] {
        (*task)();
        finished();
      }).detach();
    } catch (const std::system_error &) {
      // No thread to be had: serve it here rather than leave its socket open.
      (*task)();
      finished();
    }
  }

  void shutdown() override {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return running_ == 0; });
  }

private:
  void finished() {
    const std::lock_guard lock(mutex_);
    if (--running_ == 0)
      idle_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable idle_;
  size_t running_ = 0;
};

// The answer to a connection past the limit, sent without reading its request.
void refuse(int socket) {
  const std::string body = envelopeText(
      failure("503", "Sunucu meşgul: açık bağlantı sayısı sınırda. Lütfen biraz sonra yeniden deneyiniz."));
  const std::string reply = "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json; charset=utf-8\r\n"
                            "Content-Length: " +
                            std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  (void)::send(socket, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

template <class Base> class BoundedServer final : public Base {
public:
  template <class... Args> explicit BoundedServer(Args &&...args) : Base(std::forward<Args>(args)...) {
    // Made when the server starts to accept. The library listens with a backlog of 5, so that in a burst
    // of connections the later ones would wait for their connection requests to be sent again (1 s, 3 s,
    // 7 s, ...); listening again widens it.
    this->new_task_queue = [this] {
      ::listen(this->svr_sock_, SOMAXCONN);
      return new ThreadPerConnection;
    };
  }

private:
  bool process_and_close_socket(socket_t socket) override {
    bool served = false;
    if (connections_.fetch_add(1) >= kMaxConnections) {
      if constexpr (!std::is_base_of_v<httplib::SSLServer, Base>)
        refuse(socket); // a TLS client would first need a handshake
    } else {
      ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) | O_NONBLOCK);
      const auto readWait =
          std::chrono::seconds(this->read_timeout_sec_) + std::chrono::microseconds(this->read_timeout_usec_);
      const auto writeWait =
          std::chrono::seconds(this->write_timeout_sec_) + std::chrono::microseconds(this->write_timeout_usec_);
      if constexpr (std::is_base_of_v<httplib::SSLServer, Base>) {
        TlsStream stream(socket, readWait, writeWait, this->ssl_context());
        if (stream.accept(Clock::now() + kRequestReadTime)) {
          bool linger = false;
          served = serve(stream, linger);
          stream.close();
          finish(stream, linger);
        }
      } else {
        PlainStream stream(socket, readWait, writeWait);
        bool linger = false;
        served = serve(stream, linger);
        finish(stream, linger);
      }
    }
    connections_.fetch_sub(1);
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
    return served;
  }

  // The requests of one connection, as the library's own loop serves them, each read and answered by its
  // deadlines. `linger` tells whether the client may still be sending a request that was not read.
  bool serve(ConnectionStream &stream, bool &linger) {
    bool served = false;
    for (size_t left = this->keep_alive_max_count_; left > 0 && this->svr_sock_ != INVALID_SOCKET; --left) {
      if (!stream.waitForRequest(std::chrono::seconds(this->keep_alive_timeout_sec_)))
        break;
      const auto now = Clock::now();
      stream.startRequest(kMaxHeadBytes, now + kRequestReadTime, now + kReplyWriteTime);
      bool closeAfterReply = false;
      bool clientCloses = false;
      closeRequested = &closeAfterReply;
      served = this->process_request(stream, left == 1, clientCloses,
                                     [&](httplib::Request &) { stream.startBody(kMaxTravellingBodyBytes); });
      closeRequested = nullptr;
      if (stream.broken() || closeAfterReply) {
        linger = true;
        break;
      }
      if (!served || clientCloses)
        break;
    }
    return served;
  }

  static void finish(ConnectionStream &stream, bool linger) {
    if (!linger)
      return;
    ::shutdown(stream.socket(), SHUT_WR);
    stream.drain(kLinger);
  }

  std::atomic<int> connections_{0};
};

} // namespace

std::unique_ptr<httplib::Server> makeHttpServer() { return std::make_unique<BoundedServer<httplib::Server>>(); }

std::unique_ptr<httplib::SSLServer> makeHttpsServer(const char *certificate, const char *key, const char *clientCa) {
  return std::make_unique<BoundedServer<httplib::SSLServer>>(certificate, key, clientCa);
}

void closeConnectionAfterReply(httplib::Response &res) {
  res.set_header("Connection", "close");
  if (closeRequested)
    *closeRequested = true;
}
