#pragma once

// The transport's streaming gzip decoder; callers use wsclient/transport.h (gunzipBody).

#include "wsclient/boundedbuffer.h"

#include <zlib.h>

#include <cstddef>
#include <vector>

namespace transport {

// Decodes gzip data as it arrives, piece by piece, into a bounded buffer: every member, zero bytes
// after a member skipped. The output is checked after every step of the decoder, so a small body that
// expands without end stops at the limit.
class GunzipStream {
public:
  explicit GunzipStream(BoundedBuffer &out) : out_(out), buffer_(64 * 1024) {}
  ~GunzipStream() {
    if (initialised_)
      inflateEnd(&zs_);
  }
  GunzipStream(const GunzipStream &) = delete;
  GunzipStream &operator=(const GunzipStream &) = delete;

  // Decodes the next piece; throws WsFailure when it is not gzip, fails its check or passes the
  // buffer's limit.
  void feed(const char *data, size_t size);
  // Throws WsFailure when the data ended inside a member.
  void finish();

private:
  void startMember();
  // Decodes from p until the input is used up or the member ends; returns the bytes taken.
  size_t inflateSome(const unsigned char *p, size_t size);

  BoundedBuffer &out_;
  std::vector<unsigned char> buffer_;
  z_stream zs_{};
  bool initialised_ = false;
  bool inMember_ = false;
  bool pendingMagic_ = false;
  size_t members_ = 0;
};

} // namespace transport
