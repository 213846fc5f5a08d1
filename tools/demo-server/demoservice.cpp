/*
 * Turns one JSON request into one reply envelope and keeps the table of open sessions. A request
 * is tried as a login, then as a logout, and otherwise needs an open session before its service is
 * looked up and run. Errors found here are returned as envelopes with their own code, not as HTTP
 * statuses. The session table is shared between threads and touched only under the mutex, while
 * the user name and password stay as constructed and are read without it.
 */
#include "demoservice.h"

#include "demobodyrewrite.h"
#include "demoenvelope.h"
#include "demohandlers.h"

#include "common/hexdigits.h"

#include <openssl/rand.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

// Depth-first search for the first "session_id" member, the top level first.
QJsonValue findSessionId(const QJsonObject &object) {
  // A member that is present but null also ends the search, and the caller then refuses it as not
  // being a string. Arrays are not searched.
  if (object.contains("session_id"))
    return object.value("session_id");
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (it->isObject()) {
      const QJsonValue found = findSessionId(it->toObject());
      if (!found.isUndefined())
        return found;
    }
  }
  return QJsonValue(QJsonValue::Undefined);
}

// A session id is a bearer secret: 128 bits from the system's cryptographic source.
std::string randomSessionId() {
  unsigned char bytes[16];
  // Any result but 1 means the buffer cannot be relied on, so no id is made from it. On success
  // the 16 bytes become 32 hex digits, high half first.
  if (RAND_bytes(bytes, sizeof bytes) != 1)
    throw std::runtime_error("no random bytes for a session id");
  std::string id;
  for (const unsigned char b : bytes) {
    id += kHexDigits[b >> 4];
    id += kHexDigits[b & 15];
  }
  return id;
}

} // namespace

DemoService::DemoService(std::string u, std::string p) : user(std::move(u)), password(std::move(p)) {}

bool DemoService::hasSession(const std::string &sessionId) const {
  std::lock_guard lock(mutex);
  return sessions.count(sessionId) != 0;
}

std::string DemoService::newSession(const std::string &name, bool disconnectSameUser) {
  // One lock covers removal and insertion, so two logins of the same user cannot interleave. The
  // old sessions go first, or the new one would be erased with them. The mutex is not recursive:
  // hasSession must not be called from here.
  std::lock_guard lock(mutex);
  if (disconnectSameUser)
    std::erase_if(sessions, [&](const auto &entry) { return entry.second == name; });
  std::string id = randomSessionId();
  sessions[id] = name;
  return id;
}

std::string DemoService::answer(const std::string &module, const std::string &body) {
  QJsonParseError error{};
  const std::string standard = standardiseJson(body);
  const QJsonDocument document =
      QJsonDocument::fromJson(QByteArray(standard.data(), static_cast<qsizetype>(standard.size())), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject())
    return envelopeText(failure("400", "İstek gövdesi geçerli bir JSON nesnesi değil."));
  const QJsonObject request = document.object();

  if (module == "sis" && request.value("login").isObject()) {
    const QJsonObject login = request.value("login").toObject();
    const std::string name = text(login.value("username").toString());
    // toString() gives an empty string for a number or a missing member, so the types are checked
    // before the values are compared.
    if (!login.value("username").isString() || !login.value("password").isString() || name != user ||
        text(login.value("password").toString()) != password)
      return envelopeText(failure("401", "Kullanıcı adı veya şifre hatalı."));
    Envelope reply;
    // The client receives its session id in msg, not in result.
    reply.msg = newSession(name, login.value("disconnect_same_user").toBool(false));
    reply.result = DemoJson::object()
                       .add("kullanici", name)
                       .add("lang", text(login.value("lang").toString("tr")))
                       .add("oturum_suresi_dk", 60);
    return envelopeText(std::move(reply));
  }
  if (module == "sis" && request.contains("logout")) {
    const std::string id = text(request.value("logout").toObject().value("session_id").toString());
    std::lock_guard lock(mutex);
    // Finding and removing the id is one step, so of two simultaneous logouts only one succeeds.
    if (id.empty() || sessions.erase(id) == 0)
      return envelopeText(failure("401", "Kapatılacak oturum bulunamadı."));
    return envelopeText(Envelope{"200", "Oturum kapatıldı.", DemoJson()});
  }

  const QJsonValue sessionId = findSessionId(request);
  if (!sessionId.isString() || sessionId.toString().isEmpty())
    return envelopeText(failure("401", "Oturum bilgisi (session_id) eksik."));
  if (!hasSession(text(sessionId.toString())))
    return envelopeText(failure("401", "Oturum geçersiz ya da kapatılmış. Lütfen yeniden giriş yapınız."));

  static const std::vector<QString> envelopeKeys = {"session_id", "firma_kodu", "donem_kodu", "lang", "sube_kodu"};
  for (auto it = request.begin(); it != request.end(); ++it) {
    // The first key outside this list decides the reply; later ones are not looked at.
    if (std::find(envelopeKeys.begin(), envelopeKeys.end(), it.key()) != envelopeKeys.end())
      continue;
    const std::string name = text(it.key());
    const auto &table = services();
    const auto service = table.find(name);
    // The service name must start with the module and an underscore: scf_carikart_listele is found
    // under scf but gives 404 under sis.
    if (service == table.end() || name.compare(0, module.size() + 1, module + "_") != 0)
      return envelopeText(failure("404", "Servis bulunamadı: " + module + "/" + name));
    Context context{nextKey};
    // A value that is no object reaches the service as an empty object.
    return envelopeText(service->second(it.value().toObject(), context));
  }
  return envelopeText(failure("400", "İstekte çağrılacak servis yok."));
}
