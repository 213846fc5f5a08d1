/*
 * Moves the bytes of one non-blocking socket, plain or TLS, under deadlines and byte budgets. The
 * base class loops: it makes one attempt through the virtual receive or send, and if that cannot
 * go on, polls for whatever the attempt asked for and tries again. Reads pass through an internal
 * buffer that survives from one request to the next. For each request the caller sets limits with
 * startRequest and, after the head, startBody; for TLS the handshake comes before them.
 */
#include "democonnectionstream.h"

#include <openssl/err.h>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace {

constexpr size_t kBufferSize = 16 * 1024;

// On failure `ip` and `port` keep the caller's values. The numeric flags avoid name lookups and
// make the service a number that atoi can read.
void addressOf(int socket, bool peer, std::string &ip, int &port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  auto *raw = reinterpret_cast<sockaddr *>(&address);
  if ((peer ? ::getpeername(socket, raw, &length) : ::getsockname(socket, raw, &length)) != 0)
    return;
  char host[NI_MAXHOST];
  char service[NI_MAXSERV];
  if (::getnameinfo(raw, length, host, sizeof host, service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return;
  ip = host;
  port = std::atoi(service);
}

} // namespace

ConnectionStream::ConnectionStream(int socket, Clock::duration readWait, Clock::duration writeWait)
    : socket_(socket), readWait_(readWait), writeWait_(writeWait), buffer_(kBufferSize) {
  // Provisional deadlines only. The budget is still 0, so a read before startRequest fails and
  // marks the stream broken.
  const auto now = Clock::now();
  readBy_ = now + readWait;
  writeBy_ = now + writeWait;
}

bool ConnectionStream::waitFor(Want want, Clock::time_point until) const {
  pollfd entry{socket_, static_cast<short>(want == Want::Write ? POLLOUT : POLLIN), 0};
  for (;;) {
    // Rounded up, so 0.3 ms left polls for 1 ms instead of counting as expired. Recomputed on each
    // turn, because an interrupted poll must not restart the full wait.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0)
      return false;
    const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
    if (ready > 0)
      return true; // readable, writable, or failed: the next attempt tells which
    if (ready < 0 && errno != EINTR)
      return false;
  }
}

bool ConnectionStream::waitForRequest(Clock::duration idle) {
  // Bytes in the buffer or inside the TLS layer have already left the socket, so poll would not
  // report them; they are checked first.
  return bufferStart_ < bufferEnd_ || hasPending() || waitFor(Want::Read, Clock::now() + idle);
}

void ConnectionStream::startRequest(size_t headBytes, Clock::time_point readBy, Clock::time_point writeBy) {
  // Bytes left in the buffer are kept, as they may be the start of this request. `broken_` is not
  // reset either: a stream that failed once stays failed.
  budget_ = headBytes;
  used_ = 0;
  readBy_ = readBy;
  writeBy_ = writeBy;
}

void ConnectionStream::startBody(size_t bodyBytes) {
  // The read deadline carries on from the head. Body bytes that arrived together with the head
  // still count here, since the budget counts bytes handed out, not received.
  budget_ = bodyBytes;
  used_ = 0;
}

ssize_t ConnectionStream::fill() {
  for (;;) {
    Want want = Want::Nothing;
    const ssize_t n = receive(buffer_.data(), buffer_.size(), want);
    if (n >= 0)
      return n;
    const auto now = Clock::now();
    // The wait ends at the nearer limit: with 2 s to the deadline and a read timeout of 5 s, it
    // lasts 2 s. TLS may ask to wait for writability even while reading.
    if (want == Want::Nothing || now >= readBy_ || !waitFor(want, std::min(readBy_, now + readWait_)))
      return -1;
  }
}

ssize_t ConnectionStream::read(char *ptr, size_t size) {
  if (broken_)
    return -1;
  // Reading on after the budget is used up breaks the stream; bytes still buffered are not handed
  // out.
  if (used_ >= budget_) {
    broken_ = true;
    return -1;
  }
  if (bufferStart_ == bufferEnd_) {
    const ssize_t n = fill();
    // The end of the stream also counts as broken, though it returns 0 and not -1.
    if (n <= 0) {
      broken_ = true;
      return n;
    }
    bufferStart_ = 0;
    bufferEnd_ = static_cast<size_t>(n);
  }
  // With 4096 asked, 300 buffered and 100 left in the budget, 100 bytes are handed out and 200
  // stay buffered.
  const size_t n = std::min({size, bufferEnd_ - bufferStart_, budget_ - used_});
  std::copy_n(buffer_.data() + bufferStart_, n, ptr);
  bufferStart_ += n;
  used_ += n;
  return static_cast<ssize_t>(n);
}

// May return fewer bytes than asked; the caller sends the rest. A failure here does not set
// `broken_`, which tracks reads only.
ssize_t ConnectionStream::write(const char *ptr, size_t size) {
  for (;;) {
    Want want = Want::Nothing;
    const ssize_t n = send(ptr, size, want);
    if (n >= 0)
      return n;
    const auto now = Clock::now();
    if (want == Want::Nothing || now >= writeBy_ || !waitFor(want, std::min(writeBy_, now + writeWait_)))
      return -1;
  }
}

bool ConnectionStream::is_readable() const {
  return bufferStart_ < bufferEnd_ || hasPending() || waitFor(Want::Read, Clock::now() + readWait_);
}

bool ConnectionStream::is_writable() const { return waitFor(Want::Write, Clock::now() + writeWait_); }

void ConnectionStream::get_remote_ip_and_port(std::string &ip, int &port) const { addressOf(socket_, true, ip, port); }

void ConnectionStream::get_local_ip_and_port(std::string &ip, int &port) const { addressOf(socket_, false, ip, port); }

// Reads the raw socket, past the buffer and TLS, so the stream cannot be read normally afterwards.
// The end is fixed once, so a client that keeps sending does not extend it.
void ConnectionStream::drain(Clock::duration linger) {
  const auto until = Clock::now() + linger;
  char scrap[kBufferSize];
  while (waitFor(Want::Read, until)) {
    const ssize_t n = ::recv(socket_, scrap, sizeof scrap, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
      return;
  }
}

ssize_t PlainStream::receive(char *ptr, size_t size, Want &want) {
  const ssize_t n = ::recv(socket_, ptr, size, 0);
  // Other errors leave `want` at Nothing, as the caller set it, and that ends the retry loop.
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
    want = Want::Read;
  return n;
}

ssize_t PlainStream::send(const char *ptr, size_t size, Want &want) {
  // Without MSG_NOSIGNAL, writing to a connection the client has closed would raise SIGPIPE, which
  // by default ends the process.
  const ssize_t n = ::send(socket_, ptr, size, MSG_NOSIGNAL);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
    want = Want::Write;
  return n;
}

TlsStream::TlsStream(int socket, Clock::duration readWait, Clock::duration writeWait, SSL_CTX *context)
    : ConnectionStream(socket, readWait, writeWait), ssl_(SSL_new(context)) {
  // A constructor failure is only recorded; accept then returns false at once.
  if (!ssl_ || SSL_set_fd(ssl_, socket) != 1) {
    failed_ = true;
    return;
  }
  // Writes go out as far as the socket takes them, and a retried write may come from another buffer.
  SSL_set_mode(ssl_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
}

// SSL_free accepts null and leaves the descriptor open, since SSL_set_fd does not take ownership
// of it.
TlsStream::~TlsStream() { SSL_free(ssl_); }

// Must directly follow the SSL call it judges: SSL_get_error also looks at the thread's error
// queue, which is why each call is preceded by ERR_clear_error.
ConnectionStream::Want TlsStream::wantOf(int result) {
  switch (SSL_get_error(ssl_, result)) {
  case SSL_ERROR_WANT_READ:
    return Want::Read;
  case SSL_ERROR_WANT_WRITE:
    return Want::Write;
  case SSL_ERROR_ZERO_RETURN:
    return Want::Nothing;
  default:
    failed_ = true;
    return Want::Nothing;
  }
}

bool TlsStream::accept(Clock::time_point until) {
  while (!failed_) {
    ERR_clear_error();
    const int result = SSL_accept(ssl_);
    if (result == 1)
      return true;
    const Want want = wantOf(result);
    // Each wait is capped by the read timeout and all of them together by `until`.
    if (want == Want::Nothing || !waitFor(want, std::min(until, Clock::now() + readWait_)))
      return false;
  }
  return false;
}

void TlsStream::close() {
  if (failed_)
    return;
  ERR_clear_error();
  SSL_shutdown(ssl_);
}

ssize_t TlsStream::receive(char *ptr, size_t size, Want &want) {
  if (failed_)
    return -1;
  ERR_clear_error();
  const int n = SSL_read(ssl_, ptr, static_cast<int>(std::min<size_t>(size, INT_MAX)));
  if (n > 0)
    return n;
  // Tested before wantOf so that an orderly close gives 0, the end of the stream, and not an
  // error.
  if (SSL_get_error(ssl_, n) == SSL_ERROR_ZERO_RETURN)
    return 0; // the client's closing alert
  want = wantOf(n);
  return -1;
}

ssize_t TlsStream::send(const char *ptr, size_t size, Want &want) {
  if (failed_)
    return -1;
  ERR_clear_error();
  const int n = SSL_write(ssl_, ptr, static_cast<int>(std::min<size_t>(size, INT_MAX)));
  if (n > 0)
    return n;
  want = wantOf(n);
  return -1;
}

bool TlsStream::hasPending() const { return !failed_ && SSL_pending(ssl_) > 0; }
