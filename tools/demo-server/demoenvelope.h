#pragma once

#include "demojson.h"

#include <QString>

#include <string>

// The reply envelope every service answers with: {"code": ..., "msg": ..., "result": ...}.
struct Envelope {
  std::string code = "200";
  std::string msg;
  DemoJson result;
};

// An envelope that carries only a failure code and its message.
Envelope failure(const char *code, std::string msg);

// Takes the envelope over: a listing's result is megabytes of records, not worth a copy.
std::string envelopeText(Envelope e);

// A text of the request as UTF-8.
inline std::string text(const QString &s) { return s.toStdString(); }
