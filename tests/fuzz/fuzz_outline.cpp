// Reply bytes in: when the layout in parts takes a reply, it reads whole and its layout is the same text;
// otherwise the layout in parts says it needs the whole, and nothing crashes either way.
#include "common/failure.h"
#include "values/replyformat.h"
#include "values/replyoutline.h"
#include "values/replyreader.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
  const std::string_view reply(reinterpret_cast<const char *>(data), size);
  std::optional<ReplyOutline> outline = ReplyOutline::find(reply, 16);
  if (!outline)
    return 0;
  std::string inParts;
  try {
    formatOutlinedReplyTo(reply, *outline, {}, [&](std::string_view piece) { inParts.append(piece); });
  } catch (const ReplyLayoutNeedsWhole &) {
    return 0;
  } catch (const WsFailure &) {
    return 0; // the layout of the whole says the same
  }
  try {
    if (formatReply(readJsonReply(reply)) != inParts)
      std::abort();
  } catch (const WsFailure &) {
    std::abort(); // taken in parts, it must read whole
  }
  return 0;
}
