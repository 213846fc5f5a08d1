/*
 * Maps service names to handlers that turn the request's JSON arguments into a reply envelope.
 * Listing services pass their arguments on to the record listing; the insert, delete and invoice
 * services check their input and compose a reply without storing anything. The only state they
 * change is the key counter in the context, which inserts and invoices share.
 */
#include "demohandlers.h"

#include "demolisting.h"
#include "demorecords.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>

namespace {

// Takes a JSON number or a string holding one: "12.5" gives 12.5. A missing value, another type or
// text such as "12,5" gives the fallback, as the conversion expects a decimal point.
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

Handler lister(const char *kindName) {
  // Captures the bare pointer, so the name must outlive the handler, as a string literal does. It
  // must also be a kind that recordKind knows, because the result is dereferenced.
  return [kindName](const QJsonObject &args, Context &) { return listing(*recordKind(kindName), args); };
}

// Builds an insert handler; both names are captured as pointers and have to be literals or live as
// long.
Handler inserter(const char *keyName, const char *codePrefix) {
  return [keyName, codePrefix](const QJsonObject &args, Context &ctx) {
    if (!args.value("kart").isObject())
      return failure("400", "Kaydedilecek kart bilgisi (kart) eksik.");
    const QJsonObject card = args.value("kart").toObject();
    // Taken only after the check, so a refused request uses up no key.
    const long long key = ctx.nextKey++;
    std::string code = text(card.value("kodu").toString());
    // A missing or non-text "kodu" reads as empty and gets a generated code: prefix "C" and key 17
    // give "C17".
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
  // Only the presence of a non-empty key object is checked; its content is not looked up, and the
  // reply's count is fixed at 1.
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
  // A missing "kalemler", or one that is not a list, becomes an empty array and is refused below
  // like an empty one.
  const QJsonArray lines = card.value("kalemler").toArray();
  if (lines.isEmpty())
    return failure("400", "Faturada en az bir kalem (kalemler) olmalıdır.");
  double net = 0;
  double vat = 0;
  for (const auto &lineValue : lines) {
    const QJsonObject line = lineValue.toObject();
    const double amount = number(line.value("miktar")) * number(line.value("birim_fiyat"));
    net += amount;
    // The rate falls back to 20 percent when absent or unreadable; an explicit 0 stays 0. Two
    // units at 100 without a rate plus one at 50 with 10 percent give net 250 and tax 40 + 5 = 45.
    vat += amount * number(line.value("kdv_orani"), 20) / 100.0;
  }
  const long long key = ctx.nextKey++;
  // Sums are rounded only here, each from the exact values, so the total can differ by a cent from
  // the rounded parts: 0.004 and 0.004 show as 0 and 0 but total 0.01.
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
    // The rate converts the unrounded total: 295 at a rate of 40 gives 11800. Without a usable
    // "kur" it is 1.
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

} // namespace

const std::map<std::string, Handler> &services() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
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
