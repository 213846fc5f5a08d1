#pragma once

#include "values/wsvalue.h"

// True when a service's reply says that the session it was sent with is not valid (any more): HTTP
// status 401, or an envelope whose "code" is "401", as the server answers a session that another
// login of the same user, a logout or its time limit ended.
inline bool replySaysSessionEnded(long httpStatus, const WsValue *reply) {
  if (httpStatus == 401)
    return true;
  if (reply == nullptr || reply->kind() != WsValue::Kind::Object)
    return false;
  const WsValue *code = reply->findMember("code");
  return code != nullptr && code->isText() && code->textAsUtf8() == "401";
}
