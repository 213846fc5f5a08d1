/*
 * Builds the bodies of the login and logout requests and judges their replies. A login passes if
 * its "code" is the text "200", and "msg" then carries the session identifier; a refusal gives an
 * empty string, while a malformed reply throws. openedSessionId joins isLoginBody and
 * interpretLoginReply, so that an arbitrary request and its reply can be tested for a new session.
 * escapedByteString stands apart and renders raw bytes for display.
 */
#include "wsclient/session.h"

#include "common/failure.h"
#include "common/hexdigits.h"

namespace {
WsValue textValue(const std::string &utf8) { return WsValue::textUtf8(utf8); }

// Only text counts: a reply whose "code" is the number 200 is treated as a refusal. The kind is
// tested before the text is viewed.
bool isText200(const WsValue *code) {
  return code != nullptr && code->kind() == WsValue::Kind::Text && code->utf8View() == "200";
}
} // namespace

// No slash is added, so the base must end with one: "base/" gives "base/sis/json", but "base"
// gives "basesis/json".
std::string sessionAddress(const std::string &address) { return address + "sis/json"; }

WsValue buildLoginBody(const LoginInput &input) {
  WsValue login = WsValue::object();
  login.setMember(textValue("username"), textValue(input.username));
  login.setMember(textValue("password"), textValue(input.password));
  login.setMember(textValue("disconnect_same_user"), WsValue::boolean(input.disconnectSameUser));
  login.setMember(textValue("lang"), textValue(input.lang));
  if (!input.apiKey.empty()) {
    WsValue params = WsValue::object();
    params.setMember(textValue("apikey"), textValue(input.apiKey));
    login.setMember(textValue("params"), std::move(params));
  }
  WsValue body = WsValue::object();
  body.setMember(textValue("login"), std::move(login));
  return body;
}

WsValue buildLogoutBody(const std::optional<std::string> &sessionId) {
  WsValue logout = WsValue::object();
  // A missing identifier still sends the member, as null; an empty string would go out as empty
  // text instead.
  logout.setMember(textValue("session_id"), sessionId ? textValue(*sessionId) : WsValue::null());
  WsValue body = WsValue::object();
  body.setMember(textValue("logout"), std::move(logout));
  return body;
}

std::string interpretLoginReply(const WsValue &reply) {
  if (reply.isEmptyValue())
    return {};
  if (reply.kind() != WsValue::Kind::Object)
    throw WsFailure("The login reply is not an object", "Giriş cevabı bir nesne değil.");
  const WsValue *code = reply.findMember(U"code");
  if (code == nullptr)
    throw WsFailure("The login reply has no \"code\"", "Giriş cevabında \"code\" yok.");
  // The code is judged before "msg" is looked up, so a refusal without "msg" is not an error.
  if (!isText200(code))
    return {};
  const WsValue *msg = reply.findMember(U"msg");
  if (msg == nullptr)
    throw WsFailure("The login reply has no \"msg\"", "Giriş cevabında \"msg\" yok.");
  if (msg->kind() != WsValue::Kind::Text)
    throw WsFailure("The \"msg\" of the login reply is not a text", "Giriş cevabındaki \"msg\" bir metin değil.");
  return msg->textAsUtf8();
}

bool isLoginBody(const WsValue &request) {
  if (request.kind() != WsValue::Kind::Object)
    return false;
  const WsValue *login = request.findMember(U"login");
  return login != nullptr && login->kind() == WsValue::Kind::Object;
}

std::string openedSessionId(const WsValue &request, const WsValue &reply) {
  if (!isLoginBody(request))
    return {};
  try {
    return interpretLoginReply(reply);
  } catch (const WsFailure &) {
    return {}; // a reply that gives no session
  }
}

bool logoutSucceeded(const WsValue &reply) {
  if (reply.isEmptyValue())
    return false;
  if (reply.kind() != WsValue::Kind::Object)
    throw WsFailure("The logout reply is not an object", "Çıkış cevabı bir nesne değil.");
  const WsValue *code = reply.findMember(U"code");
  if (code == nullptr)
    throw WsFailure("The logout reply has no \"code\"", "Çıkış cevabında \"code\" yok.");
  return isText200(code);
}

std::string escapedByteString(std::string_view bytes) {
  const bool hasApostrophe = bytes.find('\'') != std::string_view::npos;
  const bool hasQuote = bytes.find('"') != std::string_view::npos;
  // The bytes it's become b"it's"; when both quote characters occur, the apostrophe delimits and
  // is escaped inside.
  const char quote = hasApostrophe && !hasQuote ? '"' : '\'';
  std::string out = "b";
  out += quote;
  for (const char c : bytes) {
    // char may be signed, so the byte is made unsigned before it is compared and split: 0xC3 gives
    // the digit indexes 12 and 3.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\')
      out += "\\\\";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == quote)
      out += std::string("\\") + c;
    else if (byte >= 0x20 && byte < 0x7f)
      out += c;
    else {
      out += "\\x";
      out += kHexDigits[byte >> 4];
      out += kHexDigits[byte & 15];
    }
  }
  out += quote;
  return out;
}
