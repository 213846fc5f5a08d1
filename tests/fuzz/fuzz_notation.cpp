// Request notation in, JSON out: no crash, and whatever is written is ASCII and reads back as a reply.
#include "common/failure.h"
#include "values/jsonwriter.h"
#include "values/notation.h"
#include "values/replyreader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  WsValue value;
  try {
    NotationOptions options;
    options.jsonWords = size % 2 == 1;
    value = readRequestNotation(text, options);
  } catch (const WsFailure &) {
    return 0;
  }
  std::string json;
  try {
    json = writeJson(value);
  } catch (const WsFailure &) {
    return 0;
  }
  for (char c : json)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
      std::abort();
  (void)readJsonReply(json); // throws (and so aborts the run) if the writer produced something unreadable
  return 0;
}
