#pragma once

#include <httplib.h>
#include <openssl/ssl.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

// The bytes of one connection as the HTTP library reads and writes them, bounded so that a client that
// sends or reads slowly, or sends without end, cannot hold the server: each request is read by one
// deadline and answered by another, its head and body each have a byte budget, and no single wait
// lasts longer than the server's read or write timeout. The socket is non-blocking; every wait is a
// poll() that ends at the nearest of these limits.
class ConnectionStream : public httplib::Stream {
public:
  using Clock = std::chrono::steady_clock;

  ConnectionStream(int socket, Clock::duration readWait, Clock::duration writeWait);

  // Waits for the first byte of the next request, at most `idle`; false when none comes.
  bool waitForRequest(Clock::duration idle);
  // A request begins: its head may take `headBytes`, it must be read by `readBy` and answered by `writeBy`.
  void startRequest(size_t headBytes, Clock::time_point readBy, Clock::time_point writeBy);
  // The head has been read; the body may take `bodyBytes` as they come over the connection.
  void startBody(size_t bodyBytes);
  // Whether a read failed (deadline, budget, wait, end of the connection): the rest of the request is unknown.
  bool broken() const { return broken_; }
  // Reads and drops what the client still sends, for at most `linger` or until it closes, so that closing
  // with its bytes unread does not reset the connection before it has read the reply.
  void drain(Clock::duration linger);

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char *ptr, size_t size) override;
  ssize_t write(const char *ptr, size_t size) override;
  void get_remote_ip_and_port(std::string &ip, int &port) const override;
  void get_local_ip_and_port(std::string &ip, int &port) const override;
  socket_t socket() const override { return socket_; }

protected:
  // What a transfer that cannot go on now waits for; Nothing when the connection failed.
  enum class Want { Nothing, Read, Write };

  // One attempt that does not block: the bytes moved (0 at the end of the stream), or -1 with `want` set.
  virtual ssize_t receive(char *ptr, size_t size, Want &want) = 0;
  virtual ssize_t send(const char *ptr, size_t size, Want &want) = 0;
  // Bytes already taken off the socket but not yet handed out (decrypted TLS records).
  virtual bool hasPending() const { return false; }

  // Waits for the socket to become ready for `want`, at most until `until`.
  bool waitFor(Want want, Clock::time_point until) const;

  const int socket_;
  const Clock::duration readWait_;
  const Clock::duration writeWait_;

private:
  ssize_t fill();

  std::vector<char> buffer_;
  size_t bufferStart_ = 0;
  size_t bufferEnd_ = 0;
  size_t budget_ = 0;
  size_t used_ = 0;
  Clock::time_point readBy_;
  Clock::time_point writeBy_;
  bool broken_ = false;
};

class PlainStream final : public ConnectionStream {
public:
  using ConnectionStream::ConnectionStream;

protected:
  ssize_t receive(char *ptr, size_t size, Want &want) override;
  ssize_t send(const char *ptr, size_t size, Want &want) override;
};

class TlsStream final : public ConnectionStream {
public:
  TlsStream(int socket, Clock::duration readWait, Clock::duration writeWait, SSL_CTX *context);
  ~TlsStream() override;
  TlsStream(const TlsStream &) = delete;
  TlsStream &operator=(const TlsStream &) = delete;

  // The handshake, over by `until`; false when it fails (a client certificate refused, a silent client).
  bool accept(Clock::time_point until);
  // Sends the closing alert without waiting for the client's.
  void close();

protected:
  ssize_t receive(char *ptr, size_t size, Want &want) override;
  ssize_t send(const char *ptr, size_t size, Want &want) override;
  bool hasPending() const override;

private:
  // What SSL_read, SSL_write or SSL_accept returning `result` waits for.
  Want wantOf(int result);

  SSL *ssl_ = nullptr;
  bool failed_ = false; // after a fatal error the closing alert must not be sent
};
