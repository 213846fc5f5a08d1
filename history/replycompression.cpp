#include "history/replycompression.h"

#include "history/historyerror.h"

#include <zstd.h>

#include <algorithm>
#include <memory>

namespace {
[[noreturn]] void damaged() { throw HistoryError("the stored reply is damaged", HistoryError::Reason::Damaged); }

struct DecompressionContext {
  ZSTD_DStream *stream = ZSTD_createDStream();
  DecompressionContext() = default;
  DecompressionContext(const DecompressionContext &) = delete;
  DecompressionContext &operator=(const DecompressionContext &) = delete;
  ~DecompressionContext() { ZSTD_freeDStream(stream); }
};
} // namespace

std::string compressReply(std::string_view bytes) {
  // Room for the worst case, left unwritten: only the pages the compressed form fills are touched,
  // about a tenth of a 45 MB reply rather than all of it.
  const std::size_t room = ZSTD_compressBound(bytes.size());
  const std::unique_ptr<char[]> out(new char[room]);
  // Level 1: a 10 MB reply in a few tens of milliseconds, still about a tenth of its size.
  const std::size_t n = ZSTD_compress(out.get(), room, bytes.data(), bytes.size(), 1);
  if (ZSTD_isError(n))
    throw HistoryError(std::string("cannot compress the reply: ") + ZSTD_getErrorName(n));
  return std::string(out.get(), n);
}

std::string decompressReply(const std::string &compressed, std::size_t maxBytes) {
  // The header's word on the size is checked before anything is made room for, and the frame is
  // decoded in pieces, so that a damaged size field or a frame that unpacks without end is found
  // with no more memory than the limit.
  const std::size_t frameSize = ZSTD_findFrameCompressedSize(compressed.data(), compressed.size());
  if (ZSTD_isError(frameSize) || frameSize != compressed.size())
    damaged();
  const unsigned long long claimed = ZSTD_getFrameContentSize(compressed.data(), compressed.size());
  if (claimed == ZSTD_CONTENTSIZE_ERROR || (claimed != ZSTD_CONTENTSIZE_UNKNOWN && claimed > maxBytes))
    damaged();
  DecompressionContext context;
  if (context.stream == nullptr)
    throw HistoryError("out of memory while reading the stored reply");
  std::string out;
  if (claimed != ZSTD_CONTENTSIZE_UNKNOWN)
    out.reserve(static_cast<std::size_t>(claimed));
  const std::size_t piece = ZSTD_DStreamOutSize();
  ZSTD_inBuffer in{compressed.data(), compressed.size(), 0};
  std::size_t left = 1;
  while (left != 0) {
    const std::size_t used = out.size();
    // Within the size the header gives, the room reserved for it is enough.
    std::size_t room = piece;
    if (claimed != ZSTD_CONTENTSIZE_UNKNOWN && claimed > used)
      room = std::min<std::size_t>(piece, static_cast<std::size_t>(claimed) - used);
    out.resize(used + room);
    ZSTD_outBuffer target{out.data() + used, room, 0};
    left = ZSTD_decompressStream(context.stream, &target, &in);
    out.resize(used + target.pos);
    if (ZSTD_isError(left) || out.size() > maxBytes)
      damaged();
    // All input taken and room left over: the frame ends too early.
    if (left != 0 && in.pos == in.size && target.pos < room)
      damaged();
  }
  if (in.pos != in.size || (claimed != ZSTD_CONTENTSIZE_UNKNOWN && out.size() != claimed))
    damaged();
  return out;
}
