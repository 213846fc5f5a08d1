#include "bench/values/listingreply.h"

#include <cstdint>
#include <cstdio>

namespace {

struct Random {
  std::uint64_t state;
  std::uint32_t next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state >> 33);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
};

const char *const kWords[] = {"çelik",  "boru",     "ölçü",    "şerit",   "güneş",  "kağıt",  "ışık",  "döküm",
                              "yağ",    "filtre",   "kayış",   "dişli",   "somun",  "cıvata", "pompa", "vana",
                              "süzgeç", "bağlantı", "parçası", "ünitesi", "takımı", "büyük",  "küçük", "orta",
                              "İzmir",  "tipi",     "yeni",    "eski",    "özel",   "çift",   "tek",   "uzun"};
const char *const kCities[] = {"İstanbul", "Ankara", "İzmir", "Bursa", "Çanakkale", "Muğla", "Eskişehir", "Şanlıurfa"};
const char *const kStreets[] = {"Atatürk Cd.", "Cumhuriyet Mh.", "Gül Sk.", "Çınar Sk.", "İnönü Blv.", "Şehitler Cd."};

void appendInt(std::string &out, long long v) {
  char buf[32];
  int n = std::snprintf(buf, sizeof buf, "%lld", v);
  out.append(buf, static_cast<std::size_t>(n));
}

} // namespace

std::string makeListingReply(int records) {
  Random rnd{0x5eed1234ULL};
  std::string out;
  out.reserve(static_cast<std::size_t>(records) * 380 + 64);
  out.append("{\"code\": \"200\", \"msg\": \"\", \"result\": [");
  for (int r = 0; r < records; ++r) {
    if (r)
      out.append(", ");
    out.append("{\"kod\": \"STK-");
    char code[16];
    std::snprintf(code, sizeof code, "%06d", r + 1);
    out.append(code);
    out.append("\", \"baslik\": \"");
    int words = 2 + rnd.below(11);
    for (int w = 0; w < words; ++w) {
      if (w)
        out.push_back(' ');
      out.append(kWords[rnd.below(32)]);
    }
    out.append("\", \"tutar\": ");
    appendInt(out, rnd.below(1000000));
    out.push_back('.');
    int cents = rnd.below(100);
    out.push_back(static_cast<char>('0' + cents / 10));
    out.push_back(static_cast<char>('1' + cents % 9));
    out.append(", \"miktar\": ");
    appendInt(out, rnd.below(5000));
    out.append(", \"birim\": \"ADET\", \"aktif\": ");
    out.append(rnd.below(4) ? "true" : "false");
    out.append(", \"aciklama\": ");
    if (rnd.below(3) == 0) {
      out.append("\"Stok kartı açıklaması ");
      appendInt(out, r);
      out.push_back('"');
    } else {
      out.append("null");
    }
    out.append(", \"iskonto\": null, \"adresler\": [");
    int addresses = rnd.below(4);
    for (int a = 0; a < addresses; ++a) {
      if (a)
        out.append(", ");
      out.append("{\"il\": \"");
      out.append(kCities[rnd.below(8)]);
      out.append("\", \"adres\": \"");
      out.append(kStreets[rnd.below(6)]);
      out.append(" No: ");
      appendInt(out, 1 + rnd.below(200));
      out.append("\", \"posta_kodu\": \"");
      appendInt(out, 10000 + rnd.below(80000));
      out.append("\", \"varsayilan\": ");
      out.append(a == 0 ? "true" : "false");
      out.push_back('}');
    }
    out.append("]}");
  }
  out.append("]}");
  return out;
}
