#include "demorecords.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>

namespace {

uint64_t mix(uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// 0 keeps the records every earlier version served.
uint64_t seedOffset = 0;

// A stream of numbers for one record, different per kind (salt), index and data seed.
struct Dice {
  uint64_t state;
  Dice(size_t index, uint64_t salt) : state(mix(index * 7919 + salt + seedOffset)) {}
  uint64_t next() { return state = mix(state); }
  size_t below(size_t n) { return static_cast<size_t>(next() % n); }
  template <typename T, size_t N> const T &pick(const T (&items)[N]) { return items[below(N)]; }
  double money(double low, double high) {
    const double raw = low + (high - low) * static_cast<double>(next() % 1000000) / 1000000.0;
    return std::round(raw * 100.0) / 100.0;
  }
};

std::string padded(const char *prefix, size_t number, int width) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%s%0*zu", prefix, width, number);
  return buffer;
}

std::string digits(Dice &dice, int count) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += static_cast<char>('0' + dice.below(10));
  return text;
}

std::string date(Dice &dice, int year) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d-%02zu-%02zu", year, 1 + dice.below(12), 1 + dice.below(28));
  return buffer;
}

const char *const cities[] = {"İstanbul",  "Ankara",     "İzmir",     "Bursa",   "Antalya",  "Konya",    "Adana",
                              "Gaziantep", "Kayseri",    "Eskişehir", "Trabzon", "Samsun",   "Denizli",  "Mersin",
                              "Sakarya",   "Diyarbakır", "Erzurum",   "Muğla",   "Tekirdağ", "Çanakkale"};
const char *const surnames[] = {"Yılmaz", "Kaya",  "Demir",   "Şahin",  "Çelik", "Yıldız", "Yıldırım",
                                "Öztürk", "Aydın", "Özdemir", "Arslan", "Doğan", "Kılıç",  "Aslan",
                                "Çetin",  "Kara",  "Koç",     "Kurt",   "Özkan", "Şimşek"};
const char *const sectors[] = {"Tekstil", "Gıda",  "İnşaat",   "Otomotiv", "Mobilya", "Elektronik",
                               "Ambalaj", "Kimya", "Lojistik", "Tarım",    "Turizm",  "Makina"};
const char *const companyForms[] = {"Ltd. Şti.", "A.Ş.", "Tic. Ltd. Şti.", "San. ve Tic. A.Ş."};
const char *const streets[] = {"Atatürk Cad.",
                               "Cumhuriyet Mah. Lale Sok.",
                               "İnönü Bulvarı",
                               "Gazi Mustafa Kemal Bulvarı",
                               "Fevzi Çakmak Sok.",
                               "Bağdat Cad.",
                               "İstiklal Cad.",
                               "Çiçek Sok.",
                               "Organize Sanayi Bölgesi 3. Cad."};
const char *const addressKinds[] = {"Merkez", "Fatura", "Sevk"};

struct Product {
  const char *name;
  const char *unit;
  int vat;
  double low;
  double high;
};
const Product products[] = {{"Pamuklu Gömlek", "ADET", 10, 150, 900},
                            {"Yün Kazak", "ADET", 10, 300, 1500},
                            {"Deri Ceket", "ADET", 20, 1500, 9000},
                            {"Çelik Vida M8", "PAKET", 20, 40, 250},
                            {"Ayçiçek Yağı", "LT", 1, 60, 120},
                            {"Beyaz Peynir", "KG", 1, 150, 400},
                            {"Türk Kahvesi", "KG", 1, 400, 900},
                            {"Fındık Ezmesi", "KG", 1, 250, 700},
                            {"Siyah Zeytin", "KG", 1, 120, 350},
                            {"Pilavlık Bulgur", "KG", 1, 30, 80},
                            {"Kırmızı Mercimek", "KG", 1, 40, 90},
                            {"A4 Fotokopi Kağıdı", "KOLİ", 20, 400, 900},
                            {"Dolma Kalem", "ADET", 20, 80, 1200},
                            {"LED Ampul 9W", "ADET", 20, 30, 120},
                            {"Bakır Kablo 2,5 mm²", "METRE", 20, 15, 60},
                            {"PVC Boru Ø50", "METRE", 20, 20, 90},
                            {"Rize Çayı", "KG", 1, 200, 500},
                            {"Antep Fıstıklı Lokum", "KG", 1, 300, 900},
                            {"El Dokuma Halı", "ADET", 20, 5000, 60000},
                            {"Seramik Karo 30x60", "METRE", 20, 200, 700}};
const char *const variants[] = {"", " (S)", " (M)", " (L)", " Ekonomik", " Premium"};
const char *const banks[] = {"Türkiye İş Bankası",
                             "T.C. Ziraat Bankası",
                             "Garanti BBVA",
                             "Yapı Kredi",
                             "Akbank",
                             "Halkbank",
                             "VakıfBank",
                             "QNB",
                             "DenizBank",
                             "TEB",
                             "Kuveyt Türk",
                             "ING"};
const char *const currencies[] = {"TL", "TL", "TL", "TL", "USD", "EUR"};

std::string companyName(size_t index) {
  Dice dice(index, 11);
  return std::string(dice.pick(surnames)) + " " + dice.pick(sectors) + " " + dice.pick(companyForms);
}

DemoJson makeCari(size_t index) {
  Dice dice(index, 1);
  const char *city = dice.pick(cities);
  DemoJson addresses = DemoJson::array();
  const size_t addressCount = dice.below(4);
  for (size_t a = 0; a < addressCount; ++a) {
    const char *addressCity = a == 0 ? city : dice.pick(cities);
    addresses.push(DemoJson::object()
                       .add("tip", addressKinds[a])
                       .add("adres", std::string(dice.pick(streets)) + " No:" + std::to_string(1 + dice.below(200)))
                       .add("il", addressCity)
                       .add("posta_kodu", padded("", 1000 + dice.below(80000), 5)));
  }
  return DemoJson::object()
      .add("kodu", padded("C", index + 1, 6))
      .add("unvan", companyName(index))
      .add("vergi_dairesi", std::string(city) + " Vergi Dairesi")
      .add("vergi_no", digits(dice, 10))
      .add("il", city)
      .add("telefon", "0(" + std::to_string(200 + dice.below(300)) + ") " + digits(dice, 3) + " " + digits(dice, 2) +
                          " " + digits(dice, 2))
      .add("eposta", padded("cari", index + 1, 6) + "@ornek.com.tr")
      .add("bakiye", dice.money(-50000, 250000))
      .add("doviz", dice.pick(currencies))
      .add("aktif", dice.below(10) != 0)
      .add("kayit_tarihi", date(dice, 2015 + static_cast<int>(dice.below(10))))
      .add("adresler", std::move(addresses));
}

DemoJson makeStok(size_t index) {
  Dice dice(index, 2);
  const Product &product = dice.pick(products);
  const bool byWeight = std::string(product.unit) == "KG" || std::string(product.unit) == "LT";
  const double quantity = byWeight ? std::round(static_cast<double>(dice.below(500000)) / 10.0) / 100.0
                                   : static_cast<double>(dice.below(2000));
  return DemoJson::object()
      .add("kodu", padded("S", index + 1, 6))
      .add("adi", std::string(product.name) + dice.pick(variants))
      .add("birim", product.unit)
      .add("fiyat", dice.money(product.low, product.high))
      .add("kdv", product.vat)
      .add("miktar", byWeight ? DemoJson(quantity) : DemoJson(static_cast<int64_t>(quantity)))
      .add("barkod", "869" + digits(dice, 10))
      .add("aktif", dice.below(20) != 0);
}

DemoJson makeFatura(size_t index) {
  Dice dice(index, 3);
  const size_t customer = dice.below(100000);
  const double net = dice.money(100, 150000);
  const double vat = std::round(net * 0.20 * 100.0) / 100.0;
  return DemoJson::object()
      .add("fisno", padded("F2024", index + 1, 6))
      .add("tarih", date(dice, 2024))
      .add("fatura_turu", dice.below(3) == 0 ? "Alış" : "Satış")
      .add("cari_kodu", padded("C", customer + 1, 6))
      .add("cari_unvan", companyName(customer))
      .add("tutar", net)
      .add("kdv_tutari", vat)
      .add("genel_toplam", std::round((net + vat) * 100.0) / 100.0)
      .add("doviz", dice.pick(currencies))
      .add("iptal", dice.below(50) == 0);
}

DemoJson makeBanka(size_t index) {
  Dice dice(index, 4);
  return DemoJson::object()
      .add("kodu", padded("B", index + 1, 2))
      .add("banka_adi", banks[index % std::size(banks)])
      .add("sube", std::string(dice.pick(cities)) + " Şubesi")
      .add("hesap_no", digits(dice, 8))
      .add("iban", "TR" + digits(dice, 24))
      .add("doviz", dice.pick(currencies))
      .add("bakiye", dice.money(0, 2000000));
}

DemoJson makeBankaHareket(size_t index) {
  Dice dice(index, 5);
  const bool incoming = dice.below(2) == 0;
  const double amount = dice.money(50, 80000);
  const size_t customer = dice.below(100000);
  return DemoJson::object()
      .add("hareket_no", static_cast<int64_t>(index + 1))
      .add("banka_kodu", padded("B", 1 + dice.below(25), 2))
      .add("tarih", date(dice, 2024))
      .add("aciklama", std::string(incoming ? "Gelen havale - " : "Giden EFT - ") + companyName(customer))
      .add("borc", incoming ? amount : 0.0)
      .add("alacak", incoming ? 0.0 : amount);
}

DemoJson makeCekSenet(size_t index) {
  Dice dice(index, 6);
  static const char *const states[] = {"Portföyde", "Tahsilde", "Ödendi", "Ciro edildi", "Karşılıksız"};
  const size_t customer = dice.below(100000);
  return DemoJson::object()
      .add("portfoy_no", padded("P", index + 1, 5))
      .add("tur", dice.below(3) == 0 ? "Senet" : "Çek")
      .add("vade", date(dice, 2024 + static_cast<int>(dice.below(2))))
      .add("tutar", dice.money(1000, 500000))
      .add("cari_kodu", padded("C", customer + 1, 6))
      .add("durum", dice.pick(states));
}

RecordKind kinds[] = {{"cari", 100000, makeCari},
                      {"stok", 100000, makeStok},
                      {"fatura", 100000, makeFatura},
                      {"banka", 25, makeBanka},
                      {"bankahareket", 100000, makeBankaHareket},
                      {"ceksenet", 5000, makeCekSenet}};

} // namespace

void setCustomerCount(size_t count) { kinds[0].total = count; }

void setDataSeed(uint64_t seed) { seedOffset = seed == 0 ? 0 : mix(seed ^ 0x5eedULL); }

const RecordKind *recordKind(const std::string &name) {
  for (const auto &kind : kinds)
    if (name == kind.name)
      return &kind;
  return nullptr;
}

DemoJson authorisedFirms() {
  auto period = [](int code, int year) {
    return DemoJson::object()
        .add("donem_kodu", code)
        .add("gorunen_kod", std::to_string(year))
        .add("baslangic_tarihi", std::to_string(year) + "-01-01")
        .add("bitis_tarihi", std::to_string(year) + "-12-31");
  };
  auto branch = [](int code, const char *name, std::vector<std::pair<int, const char *>> stores) {
    DemoJson depots = DemoJson::array();
    for (const auto &[storeCode, storeName] : stores)
      depots.push(DemoJson::object().add("depo_kodu", storeCode).add("depo_adi", storeName));
    return DemoJson::object().add("sube_kodu", code).add("sube_adi", name).add("depolar", std::move(depots));
  };
  DemoJson firms = DemoJson::array();
  firms.push(DemoJson::object()
                 .add("firma_kodu", 1)
                 .add("firma_adi", "Demo Tekstil San. ve Tic. A.Ş.")
                 .add("donemler", DemoJson::array().push(period(1, 2024)).push(period(2, 2025)))
                 .add("subeler", DemoJson::array()
                                     .push(branch(0, "Merkez", {{0, "Merkez Depo"}, {1, "Hammadde Deposu"}}))
                                     .push(branch(1, "İzmir Şubesi", {{10, "İzmir Depo"}}))));
  firms.push(DemoJson::object()
                 .add("firma_kodu", 2)
                 .add("firma_adi", "Örnek Gıda Ltd. Şti.")
                 .add("donemler", DemoJson::array().push(period(1, 2025)))
                 .add("subeler", DemoJson::array().push(branch(0, "Merkez", {{0, "Soğuk Hava Deposu"}}))));
  return firms;
}
