#include "demoenvelope.h"

#include "common/hugepages.h"

#include <utility>

Envelope failure(const char *code, std::string msg) { return Envelope{code, std::move(msg), DemoJson()}; }

std::string envelopeText(Envelope e) {
  // A listing's records come already written (tens of MB): room for them once, not a copy per doubling.
  std::string out;
  out.reserve((e.result.kind == DemoJson::Kind::Raw ? e.result.text.size() : 0) + e.msg.size() + 256);
  adviseHugePages(out.data(), out.capacity());
  appendJson(
      DemoJson::object().add("code", std::move(e.code)).add("msg", std::move(e.msg)).add("result", std::move(e.result)),
      out);
  return out;
}
