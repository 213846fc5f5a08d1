/*
 * Defines four entry points for reading, writing and laying out values whose bodies do nothing but
 * throw WsFailure, so a call never returns a result.
 */
#include "wsclient/values/failure.h"
#include "wsclient/values/jsonwriter.h"
#include "wsclient/values/notation.h"
#include "wsclient/values/replyformat.h"
#include "wsclient/values/replyreader.h"
WsValue readRequestNotation(const std::string &, const NotationOptions &) { throw WsFailure("not yet"); }
std::string writeJson(const WsValue &) { throw WsFailure("not yet"); }
WsValue readJsonReply(std::string_view) { throw WsFailure("not yet"); }
std::string formatReply(const WsValue &) { throw WsFailure("not yet"); }
