#include "demoenvelope.h"

#include <utility>

Envelope failure(const char *code, std::string msg) { return Envelope{code, std::move(msg), DemoJson()}; }

std::string envelopeText(Envelope e) {
  if (e.result.kind == DemoJson::Kind::Raw) {
    // A listing's records come already written (up to hundreds of MB): the envelope's head goes in front
    // of them in their own buffer, which has room for it, instead of a copy of them into a new one.
    std::string head;
    appendJson(DemoJson::object().add("code", std::move(e.code)).add("msg", std::move(e.msg)), head);
    head.back() = ',';
    head += R"( "result": )";
    std::string out = std::move(e.result.text);
    out.insert(0, head);
    out += '}';
    return out;
  }
  std::string out;
  out.reserve(e.msg.size() + 256);
  appendJson(
      DemoJson::object().add("code", std::move(e.code)).add("msg", std::move(e.msg)).add("result", std::move(e.result)),
      out);
  return out;
}
