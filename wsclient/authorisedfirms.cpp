#include "wsclient/authorisedfirms.h"

#include "values/jsonwriter.h"
#include "values/valuetext.h"

namespace {
// A code or a name as the request would carry it: texts as they are, numbers in decimal; nothing for
// the other kinds.
std::string scalarText(const WsValue *value) {
  std::string out;
  if (value == nullptr)
    return out;
  switch (value->kind()) {
  case WsValue::Kind::Text:
    out = value->textAsUtf8();
    break;
  case WsValue::Kind::Integer:
    if (!appendIntegerDigits(out, *value))
      out.clear();
    break;
  case WsValue::Kind::Float:
    appendShortestDouble(out, value->asDouble());
    break;
  default:
    break;
  }
  return out;
}

std::string memberText(const WsValue &object, const char *key) { return scalarText(object.findMember(key)); }

std::vector<AuthorisedPeriod> periodsOf(const WsValue &firm) {
  std::vector<AuthorisedPeriod> periods;
  const WsValue *list = firm.findMember("donemler");
  if (list == nullptr)
    return periods;
  for (const WsValue &period : list->elements()) {
    if (period.kind() != WsValue::Kind::Object)
      continue;
    AuthorisedPeriod p{memberText(period, "donem_kodu"), memberText(period, "gorunen_kod"),
                       memberText(period, "baslangic_tarihi"), memberText(period, "bitis_tarihi")};
    if (p.code.empty())
      continue;
    if (p.name.empty())
      p.name = memberText(period, "donem_adi");
    periods.push_back(std::move(p));
  }
  return periods;
}
} // namespace

std::vector<AuthorisedFirm> authorisedFirms(const WsValue &reply) {
  std::vector<AuthorisedFirm> firms;
  if (reply.kind() != WsValue::Kind::Object)
    return firms;
  const WsValue *result = reply.findMember("result");
  if (result == nullptr)
    return firms;
  auto take = [&firms](const WsValue &firm) {
    if (firm.kind() != WsValue::Kind::Object)
      return;
    AuthorisedFirm f{memberText(firm, "firma_kodu"), memberText(firm, "firma_adi"), periodsOf(firm)};
    if (!f.code.empty())
      firms.push_back(std::move(f));
  };
  // A server with a single firm may answer with the firm itself rather than a list of one.
  if (result->kind() == WsValue::Kind::Object)
    take(*result);
  else
    for (const WsValue &firm : result->elements())
      take(firm);
  return firms;
}
