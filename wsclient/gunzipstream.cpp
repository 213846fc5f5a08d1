/*
 * Decodes gzip data with zlib into a bounded buffer, keeping its place between pieces that may be
 * split at any byte. feed passes bytes inside a member to inflateSome; between members it looks
 * for the two magic bytes and starts a new member once both are seen. finish must follow the last
 * piece, as only then does an open member mean a truncated reply.
 */
#include "wsclient/gunzipstream.h"

#include "common/failure.h"
#include "wsclient/failuretexts.h"
#include "wsclient/transport.h"

#include <algorithm>
#include <climits>
#include <string>

namespace transport {
namespace {

WsFailure notGzip() {
  return {"The reply is marked gzip but is not gzip data",
          "Cevap gzip ile sıkıştırılmış olarak işaretli ama gzip verisi değil; sunucu yöneticisine bildirin."};
}

WsFailure dataAfterLastMember() {
  return {"The gzip reply has data after its last member",
          "Gzip ile sıkıştırılmış cevabın sonunda fazladan veri var; sunucu yöneticisine bildirin."};
}

} // namespace

void GunzipStream::feed(const char *data, size_t size) {
  const auto *p = reinterpret_cast<const unsigned char *>(data);
  while (size > 0) {
    if (inMember_) {
      const size_t used = inflateSome(p, size);
      p += used;
      size -= used;
      continue;
    }
    if (pendingMagic_) {
      if (*p != 0x8b)
        throw members_ == 0 ? notGzip() : dataAfterLastMember();
      pendingMagic_ = false;
      startMember();
      // The first magic byte may have come with an earlier piece that is gone by now, so zlib is
      // given both from this copy.
      static const unsigned char magic[] = {0x1f, 0x8b};
      inflateSome(magic, 2);
      ++p;
      --size;
      continue;
    }
    // Zero padding is accepted only once a member has ended; a zero at the very start is not gzip.
    if (*p == 0 && members_ > 0) {
      ++p;
      --size;
      continue;
    }
    if (*p != 0x1f)
      throw members_ == 0 ? notGzip() : dataAfterLastMember();
    pendingMagic_ = true;
    ++p;
    --size;
  }
}

void GunzipStream::finish() {
  if (inMember_)
    throw WsFailure("The gzip reply is cut off", "Gzip ile sıkıştırılmış cevap yarıda kesilmiş; yeniden deneyin.");
  // A lone 0x1f at the end never became a member.
  if (pendingMagic_)
    throw members_ == 0 ? notGzip() : dataAfterLastMember();
}

void GunzipStream::startMember() {
  if (!initialised_) {
    // Adding 16 makes zlib expect a gzip wrapper and verify its checksum and length.
    if (inflateInit2(&zs_, 16 + MAX_WBITS) != Z_OK)
      throw WsFailure("The gzip decoder could not be started", "Gzip çözücüsü başlatılamadı.");
    initialised_ = true;
  } else if (inflateReset(&zs_) != Z_OK) {
    throw WsFailure("The gzip decoder could not be started", "Gzip çözücüsü başlatılamadı.");
  }
  inMember_ = true;
}

size_t GunzipStream::inflateSome(const unsigned char *p, size_t size) {
  // zlib counts input in a uInt; what exceeds it is left for the next round of feed's loop.
  const size_t chunk = std::min<size_t>(size, UINT_MAX);
  zs_.next_in = const_cast<Bytef *>(p);
  zs_.avail_in = static_cast<uInt>(chunk);
  for (;;) {
    zs_.next_out = buffer_.data();
    zs_.avail_out = static_cast<uInt>(buffer_.size());
    const int ret = inflate(&zs_, Z_NO_FLUSH);
    const size_t produced = buffer_.size() - zs_.avail_out;
    if (!out_.append(reinterpret_cast<const char *>(buffer_.data()), produced))
      throw tooLarge(out_.limit());
    if (ret == Z_STREAM_END) {
      inMember_ = false;
      ++members_;
      return chunk - zs_.avail_in;
    }
    if (ret == Z_OK || ret == Z_BUF_ERROR) {
      // A completely filled buffer may mean that more output is waiting, so the loop runs again
      // even with no input left. If nothing was waiting, that round gives Z_BUF_ERROR with an
      // empty buffer and ends here.
      if (zs_.avail_in == 0 && zs_.avail_out != 0)
        return chunk; // all input taken, all output given
      continue;       // output space was short; inflate goes on with a fresh buffer
    }
    const std::string reason = zs_.msg ? zs_.msg : "invalid data";
    if (reason.find("check") != std::string::npos)
      throw WsFailure("The gzip reply fails its check: " + reason,
                      "Gzip ile sıkıştırılmış cevabın sağlama değeri tutmuyor; yeniden deneyin.");
    throw WsFailure("The gzip reply is corrupt: " + reason, "Gzip ile sıkıştırılmış cevap bozuk; yeniden deneyin.");
  }
}

} // namespace transport

std::string gunzipBody(const std::string &body, std::size_t maxBytes) {
  transport::BoundedBuffer out(maxBytes);
  {
    // The inner scope ends the decoder, which holds a reference to out, before the buffer is
    // taken.
    transport::GunzipStream stream(out);
    stream.feed(body.data(), body.size());
    stream.finish();
  }
  return out.take();
}
