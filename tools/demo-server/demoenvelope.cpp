#include "demoenvelope.h"

#include <utility>

Envelope failure(const char *code, std::string msg) { return Envelope{code, std::move(msg), DemoJson()}; }

std::string envelopeText(Envelope e) {
  return toJson(DemoJson::object()
                    .add("code", std::move(e.code))
                    .add("msg", std::move(e.msg))
                    .add("result", std::move(e.result)));
}
