/*
 * Opens a TCP connection to a loopback port and moves raw bytes over it. The object holds the
 * socket until its destructor; after a failed connect fd is -1, and sending and reading then do
 * nothing.
 */
#include "rawconnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

RawConnection::RawConnection(uint16_t port) {
  fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
    ::close(fd);
    fd = -1;
  }
}

RawConnection::~RawConnection() {
  if (fd >= 0)
    ::close(fd);
}

bool RawConnection::send(const std::string &bytes) {
  size_t sent = 0;
  while (fd >= 0 && sent < bytes.size()) {
    // MSG_NOSIGNAL makes a closed peer show up as an error return instead of a SIGPIPE that would
    // end the process.
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0)
      return false;
    sent += static_cast<size_t>(n);
  }
  return fd >= 0;
}

std::string RawConnection::readUntilClosed(std::chrono::milliseconds limit, bool *closed) {
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + limit;
  std::string received;
  bool ended = false;
  while (fd >= 0 && !ended) {
    // Recomputed each round so the limit covers the whole read: with 300 of 1000 ms gone, poll
    // waits at most 700.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    pollfd entry{fd, POLLIN, 0};
    if (left <= 0 || ::poll(&entry, 1, static_cast<int>(left)) <= 0)
      break;
    char buffer[65536];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n > 0)
      received.append(buffer, static_cast<size_t>(n));
    else
      ended = true; // closed, or reset after the reply
  }
  if (closed)
    *closed = ended;
  return received;
}
