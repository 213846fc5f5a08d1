/*
 * Packs test data with zlib, turns a WsFailure into texts the tests can inspect, and builds
 * handlers with one set reply.
 */
#include "tests/transport/transportchecks.h"

#include "common/failure.h"

#include <zlib.h>

std::string gzip(const std::string &data) {
  z_stream zs{};
  // Adding 16 to MAX_WBITS makes zlib write a gzip header and trailer instead of its own.
  deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, static_cast<uLong>(data.size())) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef *>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

QString lastUserText;

QString failureOf(const std::string &address, const TransportOptions &options) {
  // Cleared first, so that a successful call leaves no text from an earlier failure.
  lastUserText.clear();
  try {
    postRequestGetResult(address, secretBody, options);
  } catch (const WsFailure &e) {
    lastUserText = QString::fromStdString(e.userText());
    return QString::fromUtf8(e.what());
  }
  return {};
}

RawServer::Handler fixed(std::string bytes) {
  return [bytes](const RawRequest &) { return RawReply{bytes}; };
}
