/*
 * Packs zeros with zlib into two chunks of one gzip stream that has no end: the first call of
 * next() yields header plus data, the second data alone. Z_FINISH is not used, so no trailer
 * closes the stream.
 */
#include "tests/support/core/endlessgzip.h"

#include <zlib.h>

EndlessGzip endlessGzip() {
  z_stream zs{};
  // Adding 16 to the window bits makes zlib write a gzip wrapper instead of its own.
  deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
  const std::string zeros(1 << 20, '\0');
  auto next = [&] {
    std::string out(64 * 1024, '\0');
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.data()));
    zs.avail_in = static_cast<uInt>(zeros.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    // The full flush ends on a byte boundary and forgets earlier data, so the next chunk refers to
    // nothing before it.
    deflate(&zs, Z_FULL_FLUSH);
    out.resize(out.size() - zs.avail_out);
    return out;
  };
  EndlessGzip gz;
  gz.head = next();
  gz.block = next(); // each block starts afresh, so it can be repeated as it is
  deflateEnd(&zs);
  return gz;
}
