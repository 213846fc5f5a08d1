#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// A TCP connection to 127.0.0.1 that sends and reads bytes as they are, for requests that no HTTP client
// would send: partial, trickled, or larger than the server takes.
class RawConnection {
public:
  explicit RawConnection(uint16_t port);
  ~RawConnection();
  RawConnection(const RawConnection &) = delete;
  RawConnection &operator=(const RawConnection &) = delete;

  bool connected() const { return fd >= 0; }
  // False once the server no longer takes the bytes (it closed the connection).
  bool send(const std::string &bytes);
  // What the server sends until it closes the connection, waiting at most `limit`; `closed` tells
  // whether it closed in that time.
  std::string readUntilClosed(std::chrono::milliseconds limit, bool *closed = nullptr);

private:
  int fd = -1;
};
