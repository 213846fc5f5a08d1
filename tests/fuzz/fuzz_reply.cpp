// Reply bytes in, layout out: no crash; a reply that reads is written as JSON and reads back to the
// same JSON (texts are compared as written: two lone surrogates read back as one pair).
#include "common/failure.h"
#include "values/jsonwriter.h"
#include "values/replyformat.h"
#include "values/replyreader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
  WsValue value;
  try {
    value = readJsonReply(std::string_view(reinterpret_cast<const char *>(data), size));
  } catch (const WsFailure &) {
    return 0;
  }
  try {
    (void)formatReply(value);
  } catch (const WsFailure &) {
  }
  std::string json = writeJson(value);
  if (writeJson(readJsonReply(json)) != json)
    std::abort();
  return 0;
}
