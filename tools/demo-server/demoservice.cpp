#include "demoservice.h"

#include "demojson.h"
#include "demorecords.h"

#include <openssl/rand.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

struct Envelope {
  std::string code = "200";
  std::string msg;
  DemoJson result;
};

Envelope failure(const char *code, std::string msg) { return Envelope{code, std::move(msg), DemoJson()}; }

// Takes the envelope over: a listing's result is megabytes of records, not worth a copy.
std::string envelopeText(Envelope e) {
  return toJson(DemoJson::object()
                    .add("code", std::move(e.code))
                    .add("msg", std::move(e.msg))
                    .add("result", std::move(e.result)));
}

std::string text(const QString &s) { return s.toStdString(); }

// Depth-first search for the first "session_id" member, the top level first.
QJsonValue findSessionId(const QJsonObject &object) {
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

// Far beyond any listing, and small enough that offset plus limit cannot overflow.
constexpr long long maxCount = 1000000000000LL;

bool readCount(const QJsonValue &value, long long fallback, long long &out) {
  if (value.isUndefined() || value.isNull()) {
    out = fallback;
    return true;
  }
  if (value.isDouble()) {
    const double d = value.toDouble();
    if (d < 0 || d != std::floor(d))
      return false;
    out = static_cast<long long>(std::min(d, static_cast<double>(maxCount)));
    return true;
  }
  if (value.isString()) {
    bool ok = false;
    out = value.toString().toLongLong(&ok);
    if (!ok || out < 0)
      return false;
    out = std::min(out, maxCount); // offset + limit must not overflow
    return true;
  }
  return false;
}

// -1, 0, 1; null and missing sort first.
int compareValues(const DemoJson *a, const DemoJson *b) {
  const bool aNull = !a || a->kind == DemoJson::Kind::Null;
  const bool bNull = !b || b->kind == DemoJson::Kind::Null;
  if (aNull || bNull)
    return aNull == bNull ? 0 : (aNull ? -1 : 1);
  if (a->isNumber() && b->isNumber())
    return a->toDouble() < b->toDouble() ? -1 : (a->toDouble() > b->toDouble() ? 1 : 0);
  if (a->kind == DemoJson::Kind::Bool && b->kind == DemoJson::Kind::Bool)
    return a->boolean == b->boolean ? 0 : (a->boolean ? 1 : -1);
  return a->text.compare(b->text) < 0 ? -1 : (a->text == b->text ? 0 : 1);
}

DemoJson fromQt(const QJsonValue &v) {
  switch (v.type()) {
  case QJsonValue::Bool:
    return DemoJson(v.toBool());
  case QJsonValue::Double: {
    const double d = v.toDouble();
    if (d == std::floor(d) && std::fabs(d) < 9e15)
      return DemoJson(static_cast<int64_t>(d));
    return DemoJson(d);
  }
  case QJsonValue::String:
    return DemoJson(text(v.toString()));
  case QJsonValue::Array: {
    DemoJson list = DemoJson::array();
    for (const auto &item : v.toArray())
      list.push(fromQt(item));
    return list;
  }
  case QJsonValue::Object: {
    DemoJson object = DemoJson::object();
    const QJsonObject o = v.toObject();
    for (auto it = o.begin(); it != o.end(); ++it)
      object.add(text(it.key()), fromQt(it.value()));
    return object;
  }
  default:
    return DemoJson();
  }
}

// SQL LIKE: "%" any run of characters, "_" one character. Iterative, with one backtracking point (the
// last "%" seen), so a pattern of any length is matched in time bounded by value size times pattern size.
bool likeMatch(const std::string &value, const std::string &pattern) {
  size_t vi = 0;
  size_t pi = 0;
  size_t starPattern = std::string::npos;
  size_t starValue = 0;
  while (vi < value.size()) {
    if (pi < pattern.size() && pattern[pi] == '%') {
      while (pi < pattern.size() && pattern[pi] == '%')
        ++pi;
      starPattern = pi;
      starValue = vi;
    } else if (pi < pattern.size() && (pattern[pi] == '_' || pattern[pi] == value[vi])) {
      ++vi;
      ++pi;
    } else if (starPattern != std::string::npos) {
      pi = starPattern;
      vi = ++starValue;
    } else {
      return false;
    }
  }
  while (pi < pattern.size() && pattern[pi] == '%')
    ++pi;
  return pi == pattern.size();
}

// A run of "%" means what one "%" means; collapsed once per filter, not once per record.
std::string collapsePercentRuns(const std::string &pattern) {
  std::string out;
  for (const char c : pattern)
    if (c != '%' || out.empty() || out.back() != '%')
      out += c;
  return out;
}

std::string lowerAscii(std::string s) {
  for (char &c : s)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return s;
}

struct Filter {
  std::string field;
  std::string op;
  DemoJson value;

  bool matches(const DemoJson &record) const {
    const DemoJson *field = record.find(this->field);
    if (op == "in") {
      for (const auto &item : value.items)
        if (compareValues(field, &item) == 0)
          return true;
      return false;
    }
    if (op == "like" || op == "ilike") {
      if (!field || field->kind != DemoJson::Kind::String)
        return false;
      return likeMatch(op == "like" ? field->text : lowerAscii(field->text), value.text);
    }
    const int c = compareValues(field, &value);
    if (op == "=")
      return c == 0;
    if (op == "<>" || op == "!=")
      return c != 0;
    if (op == "<")
      return c < 0;
    if (op == "<=")
      return c <= 0;
    if (op == ">")
      return c > 0;
    return c >= 0; // ">="
  }
};

struct Sort {
  std::string field;
  bool descending = false;
};

std::mutex orderMutex;
std::map<std::string, std::shared_ptr<const std::vector<size_t>>> orders;

std::shared_ptr<const std::vector<size_t>> cachedOrder(const std::string &key) {
  const std::lock_guard lock(orderMutex);
  const auto found = orders.find(key);
  return found == orders.end() ? nullptr : found->second;
}

void rememberOrder(const std::string &key, std::shared_ptr<const std::vector<size_t>> order) {
  const std::lock_guard lock(orderMutex);
  if (orders.size() >= 32)
    orders.clear();
  orders[key] = std::move(order);
}

Envelope listing(const RecordKind &kind, const QJsonObject &args) {
  long long limit = 0;
  long long offset = 0;
  if (!readCount(args.value("limit"), 100, limit) || !readCount(args.value("offset"), 0, offset))
    return failure("400", "limit ve offset negatif olmayan tam sayılar olmalıdır.");
  const DemoJson sample = kind.make(0);
  auto knownField = [&](const std::string &name) { return sample.find(name) != nullptr; };

  std::vector<Filter> filters;
  const QJsonValue filterValue = args.value("filters");
  if (!filterValue.isUndefined() && !filterValue.isNull() && !filterValue.isArray())
    return failure("400", "filters bir liste olmalıdır.");
  for (const auto &item : filterValue.toArray()) {
    const QJsonObject f = item.toObject();
    Filter filter{text(f.value("field").toString()), lowerAscii(text(f.value("operator").toString("="))),
                  fromQt(f.value("value"))};
    if (!knownField(filter.field))
      return failure("400", "Bilinmeyen filtre alanı: " + filter.field);
    static const std::vector<std::string> operators = {"=", "<>", "!=", "<", "<=", ">", ">=", "like", "ilike", "in"};
    if (std::find(operators.begin(), operators.end(), filter.op) == operators.end())
      return failure("400", "Bilinmeyen filtre işleci: " + filter.op);
    if (filter.op == "like" || filter.op == "ilike")
      filter.value.text = collapsePercentRuns(filter.op == "ilike" ? lowerAscii(filter.value.text) : filter.value.text);
    filters.push_back(std::move(filter));
  }
  std::vector<Sort> sorts;
  const QJsonValue sortValue = args.value("sorts");
  if (!sortValue.isUndefined() && !sortValue.isNull() && !sortValue.isArray())
    return failure("400", "sorts bir liste olmalıdır.");
  for (const auto &item : sortValue.toArray()) {
    const QJsonObject s = item.toObject();
    Sort sort{text(s.value("field").toString(s.value("column").toString())),
              lowerAscii(text(s.value("order").toString("asc"))) == "desc"};
    if (!knownField(sort.field))
      return failure("400", "Bilinmeyen sıralama alanı: " + sort.field);
    sorts.push_back(std::move(sort));
  }

  std::vector<std::string> fields;
  for (const auto &f : args.value("params").toObject().value("alanlar").toArray())
    fields.push_back(text(f.toString()));
  auto shaped = [&](DemoJson record) {
    if (fields.empty())
      return record;
    DemoJson kept = DemoJson::object();
    for (auto &[key, value] : record.members)
      if (std::find(fields.begin(), fields.end(), key) != fields.end())
        kept.add(key, std::move(value));
    return kept;
  };

  std::string records = "[";
  auto write = [&](size_t index) {
    if (records.size() > 1)
      records += ", ";
    appendJson(shaped(kind.make(index)), records);
  };
  auto finished = [&] {
    records += ']';
    Envelope reply;
    reply.result = DemoJson::raw(std::move(records));
    return reply;
  };
  const auto total = static_cast<long long>(kind.total);
  if (filters.empty() && sorts.empty()) {
    const long long end = std::min(total, offset + limit);
    for (long long i = offset; i < end; ++i)
      write(static_cast<size_t>(i));
    return finished();
  }
  // Records are made again from their index, so only the matching indexes (in their sorted order)
  // are kept; the order of one kind, filters and sorts is remembered, so paging through it is quick.
  const std::string cacheKey =
      std::string(kind.name) + "|" +
      QJsonDocument(args.value("filters").toArray()).toJson(QJsonDocument::Compact).toStdString() + "|" +
      QJsonDocument(args.value("sorts").toArray()).toJson(QJsonDocument::Compact).toStdString();
  std::shared_ptr<const std::vector<size_t>> order = cachedOrder(cacheKey);
  if (!order) {
    struct Match {
      size_t index;
      std::vector<DemoJson> keys;
    };
    std::vector<Match> found;
    for (size_t i = 0; i < kind.total; ++i) {
      DemoJson record = kind.make(i);
      if (!std::all_of(filters.begin(), filters.end(), [&](const Filter &f) { return f.matches(record); }))
        continue;
      Match match{i, {}};
      for (const auto &sort : sorts)
        match.keys.push_back(*record.find(sort.field));
      found.push_back(std::move(match));
    }
    std::stable_sort(found.begin(), found.end(), [&](const Match &a, const Match &b) {
      for (size_t k = 0; k < sorts.size(); ++k) {
        const int c = compareValues(&a.keys[k], &b.keys[k]);
        if (c != 0)
          return sorts[k].descending ? c > 0 : c < 0;
      }
      return false;
    });
    auto indexes = std::make_shared<std::vector<size_t>>();
    indexes->reserve(found.size());
    for (const auto &match : found)
      indexes->push_back(match.index);
    order = indexes;
    rememberOrder(cacheKey, order);
  }
  const auto &matches = *order;
  const auto count = static_cast<long long>(matches.size());
  for (long long i = offset; i < std::min(count, offset + limit); ++i)
    write(matches[static_cast<size_t>(i)]);
  return finished();
}

double number(const QJsonValue &v, double fallback = 0) {
  if (v.isDouble())
    return v.toDouble();
  if (v.isString()) {
    bool ok = false;
    const double d = v.toString().toDouble(&ok);
    return ok ? d : fallback;
  }
  return fallback;
}

double round2(double d) { return std::round(d * 100.0) / 100.0; }

struct Context {
  std::atomic<long long> &nextKey;
};

using Handler = std::function<Envelope(const QJsonObject &args, Context &)>;

Handler lister(const char *kindName) {
  return [kindName](const QJsonObject &args, Context &) { return listing(*recordKind(kindName), args); };
}

Handler inserter(const char *keyName, const char *codePrefix) {
  return [keyName, codePrefix](const QJsonObject &args, Context &ctx) {
    if (!args.value("kart").isObject())
      return failure("400", "Kaydedilecek kart bilgisi (kart) eksik.");
    const QJsonObject card = args.value("kart").toObject();
    const long long key = ctx.nextKey++;
    std::string code = text(card.value("kodu").toString());
    if (code.empty())
      code = codePrefix + std::to_string(key);
    Envelope reply;
    reply.msg = "Kayıt eklendi.";
    reply.result =
        DemoJson::object().add("key", DemoJson::object().add(keyName, static_cast<int64_t>(key))).add("kodu", code);
    return reply;
  };
}

Envelope deleteCard(const QJsonObject &args, Context &) {
  if (!args.value("key").isObject() || args.value("key").toObject().isEmpty())
    return failure("400", "Silinecek kaydın anahtarı (key) eksik.");
  Envelope reply;
  reply.msg = "Kayıt silindi.";
  reply.result = DemoJson::object().add("silinen_kayit_sayisi", 1);
  return reply;
}

Envelope addInvoice(const QJsonObject &args, Context &ctx) {
  if (!args.value("kart").isObject())
    return failure("400", "Fatura bilgisi (kart) eksik.");
  const QJsonObject card = args.value("kart").toObject();
  const QJsonArray lines = card.value("kalemler").toArray();
  if (lines.isEmpty())
    return failure("400", "Faturada en az bir kalem (kalemler) olmalıdır.");
  double net = 0;
  double vat = 0;
  for (const auto &lineValue : lines) {
    const QJsonObject line = lineValue.toObject();
    const double amount = number(line.value("miktar")) * number(line.value("birim_fiyat"));
    net += amount;
    vat += amount * number(line.value("kdv_orani"), 20) / 100.0;
  }
  const long long key = ctx.nextKey++;
  DemoJson result = DemoJson::object()
                        .add("key", DemoJson::object().add("scf_fatura_id", static_cast<int64_t>(key)))
                        .add("fisno", "F2025" + std::to_string(key))
                        .add("kalem_sayisi", static_cast<int64_t>(lines.size()))
                        .add("tutar", round2(net))
                        .add("kdv_tutari", round2(vat))
                        .add("genel_toplam", round2(net + vat));
  const std::string currency = text(card.value("doviz_kodu").toString("TL"));
  result.add("doviz", currency);
  if (currency != "TL") {
    const double rate = number(card.value("kur"), 1);
    result.add("kur", rate).add("genel_toplam_tl", round2((net + vat) * rate));
  }
  if (card.value("irsaliye").isObject())
    result.add("irsaliye_no", "I2025" + std::to_string(key));
  Envelope reply;
  reply.msg = "Fatura kaydedildi.";
  reply.result = std::move(result);
  return reply;
}

const std::map<std::string, Handler> &services() {
  static const std::map<std::string, Handler> table = {
      {"sis_versiyon",
       [](const QJsonObject &, Context &) {
         Envelope reply;
         reply.result = DemoJson::object()
                            .add("urun", "OrvWS Demo Sunucusu")
                            .add("versiyon", "1.0.0")
                            .add("api_versiyon", 3)
                            .add("sunucu_saati_dilimi", "Europe/Istanbul");
         return reply;
       }},
      {"sis_yetkili_firma_donem_sube_depo",
       [](const QJsonObject &, Context &) {
         Envelope reply;
         reply.result = authorisedFirms();
         return reply;
       }},
      {"scf_carikart_listele", lister("cari")},
      {"scf_carikart_kaydet", inserter("scf_carikart_id", "C")},
      {"scf_carikart_sil", deleteCard},
      {"scf_stokkart_listele", lister("stok")},
      {"scf_stokkart_kaydet", inserter("scf_stokkart_id", "S")},
      {"scf_fatura_listele", lister("fatura")},
      {"scf_fatura_ekle", addInvoice},
      {"bcs_banka_listele", lister("banka")},
      {"bcs_bankahareket_listele", lister("bankahareket")},
      {"bcs_ceksenet_listele", lister("ceksenet")},
  };
  return table;
}

// A session id is a bearer secret: 128 bits from the system's cryptographic source.
std::string randomSessionId() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1)
    throw std::runtime_error("no random bytes for a session id");
  static const char hex[] = "0123456789abcdef";
  std::string id;
  for (const unsigned char b : bytes) {
    id += hex[b >> 4];
    id += hex[b & 15];
  }
  return id;
}

} // namespace

std::string maskPasswords(const std::string &body) {
  // End of the string literal that opens at `open` (one past its closing quote, or the end).
  auto literalEnd = [&](size_t open) {
    size_t i = open + 1;
    while (i < body.size() && body[i] != '"')
      i += body[i] == '\\' ? 2 : 1;
    return std::min(i + 1, body.size());
  };
  auto skipBlanks = [&](size_t i) {
    while (i < body.size() && (body[i] == ' ' || body[i] == '\t' || body[i] == '\n' || body[i] == '\r'))
      ++i;
    return i;
  };
  std::string out;
  out.reserve(body.size());
  size_t i = 0;
  while (i < body.size()) {
    if (body[i] != '"') {
      out += body[i++];
      continue;
    }
    const size_t end = literalEnd(i);
    out.append(body, i, end - i);
    const bool passwordKey = body.compare(i, end - i, "\"password\"") == 0;
    i = end;
    if (!passwordKey)
      continue;
    const size_t colon = skipBlanks(i);
    if (colon >= body.size() || body[colon] != ':')
      continue;
    const size_t value = skipBlanks(colon + 1);
    if (value >= body.size() || body[value] != '"')
      continue;
    out.append(body, i, value - i);
    out += "\"***\"";
    i = literalEnd(value);
  }
  return out;
}

std::string standardiseJson(const std::string &body) {
  std::string out;
  out.reserve(body.size());
  size_t i = 0;
  while (i < body.size()) {
    const char c = body[i];
    if (c == '"') {
      const size_t start = i++;
      while (i < body.size() && body[i] != '"')
        i += body[i] == '\\' ? 2 : 1;
      i = std::min(i + 1, body.size());
      out.append(body, start, i - start);
      continue;
    }
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      const size_t start = i;
      while (i < body.size() && ((body[i] >= 'A' && body[i] <= 'Z') || (body[i] >= 'a' && body[i] <= 'z')))
        ++i;
      const std::string word = body.substr(start, i - start);
      if (word == "NaN" || word == "Infinity" || word == "None") {
        if (word == "Infinity" && !out.empty() && out.back() == '-')
          out.pop_back();
        out += "null";
      } else if (word == "True") {
        out += "true";
      } else if (word == "False") {
        out += "false";
      } else {
        out += word;
      }
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

DemoService::DemoService(std::string u, std::string p) : user(std::move(u)), password(std::move(p)) {}

bool DemoService::hasSession(const std::string &sessionId) const {
  std::lock_guard lock(mutex);
  return sessions.count(sessionId) != 0;
}

std::string DemoService::newSession(const std::string &name, bool disconnectSameUser) {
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
    if (!login.value("username").isString() || !login.value("password").isString() || name != user ||
        text(login.value("password").toString()) != password)
      return envelopeText(failure("401", "Kullanıcı adı veya şifre hatalı."));
    Envelope reply;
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
    if (std::find(envelopeKeys.begin(), envelopeKeys.end(), it.key()) != envelopeKeys.end())
      continue;
    const std::string name = text(it.key());
    const auto &table = services();
    const auto service = table.find(name);
    if (service == table.end() || name.compare(0, module.size() + 1, module + "_") != 0)
      return envelopeText(failure("404", "Servis bulunamadı: " + module + "/" + name));
    Context context{nextKey};
    return envelopeText(service->second(it.value().toObject(), context));
  }
  return envelopeText(failure("400", "İstekte çağrılacak servis yok."));
}
