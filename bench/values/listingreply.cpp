/*
 * Builds large listing replies as JSON text, piece by piece. Both generators seed their own Random
 * with a constant and draw their choices from it in sequence, so the order of the draws is part of
 * the output: adding, removing or moving one changes the text that follows. The tables are indexed
 * by a drawn number whose bound is written out at the call, so a table and its bound have to
 * change together. Texts go between the quotes unescaped, so table entries must contain no quote
 * or backslash.
 */
#include "bench/values/listingreply.h"

#include <cstdint>
#include <cstdio>

namespace {

// A linear congruential generator modulo 2^64, the modulus coming from unsigned wraparound. The
// low bits of such a sequence repeat after short periods, so next drops 33 of them and returns the
// upper 31.
struct Random {
  std::uint64_t state;
  std::uint32_t next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state >> 33);
  }
  // Gives 0 to n - 1; n must be positive, since it is the divisor.
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
};

const char *const kWords[] = {"çelik",  "boru",     "ölçü",    "şerit",   "güneş",  "kağıt",  "ışık",  "döküm",
                              "yağ",    "filtre",   "kayış",   "dişli",   "somun",  "cıvata", "pompa", "vana",
                              "süzgeç", "bağlantı", "parçası", "ünitesi", "takımı", "büyük",  "küçük", "orta",
                              "İzmir",  "tipi",     "yeni",    "eski",    "özel",   "çift",   "tek",   "uzun"};
const char *const kCities[] = {"İstanbul", "Ankara", "İzmir", "Bursa", "Çanakkale", "Muğla", "Eskişehir", "Şanlıurfa"};
const char *const kStreets[] = {"Atatürk Cd.", "Cumhuriyet Mh.", "Gül Sk.", "Çınar Sk.", "İnönü Blv.", "Şehitler Cd."};

const char *const kLongWords[] = {
    "müşteri",     "sözleşmesi", "kapsamında", "teslim",   "edilecek", "ürünlerin",  "ambalajı",   "özenle",
    "hazırlanmış", "olmalıdır",  "Çalışma",    "saatleri", "dışında",  "yapılan",    "başvurular", "işleme",
    "alınmaz",     "Şube",       "müdürlüğü",  "onayı",    "ile",      "gönderilir", "Güneşli",    "İkitelli",
    "Organize",    "Sanayi",     "Bölgesi",    "Ömür",     "Işıklar",  "Ağaçlı",     "Çağlayan",   "Üsküdar"};
const char *const kLongKeys[] = {"aciklama_2", "barkod",   "doviz",      "grup_kodu", "kdv_orani",   "marka",
                                 "model",      "not",      "raf_yeri",   "renk",      "stok_durumu", "tedarikci",
                                 "uretici",    "vergi_no", "web_adresi", "agirlik",   "hacim",       "seri_no"};

// Counts UTF-8 characters by skipping continuation bytes, which have the form 10xxxxxx: "çelik" is
// 6 bytes and counts 5.
std::size_t codePoints(const char *s) {
  std::size_t n = 0;
  for (; *s; ++s)
    n += (static_cast<unsigned char>(*s) & 0xC0) != 0x80;
  return n;
}

// Words separated by spaces, from `from` to `to` characters long.
void appendLongText(std::string &out, Random &rnd, int from, int to) {
  // For 60 and 200 the target is 72 to 200. Words are added until the target is reached or the
  // next one would pass `to`. With words of at most 11 characters the second stop comes at 189 or
  // later, so either way the text is longer than `from`. `to` must exceed `from` by at least 12,
  // or below gets no positive bound.
  auto target = static_cast<std::size_t>(from + 12 + rnd.below(to - from - 12 + 1));
  std::size_t length = 0;
  for (;;) {
    const char *word = kLongWords[rnd.below(32)];
    std::size_t next = length + (length ? 1 : 0) + codePoints(word);
    if (next > static_cast<std::size_t>(to) || (length >= target))
      break;
    if (length)
      out.push_back(' ');
    out.append(word);
    length = next;
  }
}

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
    // Zero-padded to six digits: the first record becomes STK-000001.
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
    // The last digit is 1 to 9, so the fraction never ends in zero: 42 gives 4 and 1 + 42 % 9 = 7,
    // written .47.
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

std::string makeTurkishListingReply(int records) {
  Random rnd{0x7e5715ULL};
  std::string out;
  out.reserve(static_cast<std::size_t>(records) * 1600 + 64);
  out.append("{\"code\": \"200\", \"msg\": \"\", \"result\": [");
  for (int r = 0; r < records; ++r) {
    if (r)
      out.append(", ");
    out.append("{\"kod\": \"CARI-");
    appendInt(out, 100000 + r);
    out.append("\", \"unvan\": \"");
    appendLongText(out, rnd, 60, 200);
    out.append("\", \"bakiye\": ");
    // From -1000000 to 999999, so negative amounts occur too.
    appendInt(out, rnd.below(2000000) - 1000000);
    out.append(".");
    // Starts at 10 so that the fraction has two digits without padding.
    appendInt(out, 10 + rnd.below(90));
    out.append(", \"adet\": ");
    appendInt(out, rnd.below(100000));
    out.append(", \"aktif\": ");
    out.append(rnd.below(5) ? "true" : "false");
    out.append(", \"adresler\": [");
    int addresses = 1 + rnd.below(4);
    for (int a = 0; a < addresses; ++a) {
      if (a)
        out.append(", ");
      out.append("{\"il\": \"");
      out.append(kCities[rnd.below(8)]);
      out.append("\", \"adres\": \"");
      appendLongText(out, rnd, 60, 200);
      out.append("\", \"posta_kodu\": \"");
      appendInt(out, 10000 + rnd.below(80000));
      out.append("\", \"telefonlar\": [");
      int phones = rnd.below(3);
      for (int t = 0; t < phones; ++t) {
        if (t)
          out.append(", ");
        out.append("\"+90 ");
        appendInt(out, 200 + rnd.below(300));
        out.push_back(' ');
        appendInt(out, 1000000 + rnd.below(9000000));
        out.push_back('"');
      }
      out.append("]}");
    }
    out.append("]");
    // 6 keys so far; 9 to 19 more
    int extra = 9 + rnd.below(11);
    int first = rnd.below(18);
    for (int k = 0; k < extra; ++k) {
      out.append(", \"");
      // Takes neighbouring keys from a random start, wrapping at the table's end: with first = 16,
      // k = 3 gives index 19 % 18 = 1, "barkod".
      out.append(kLongKeys[(first + k) % 18]);
      out.append("\": ");
      // One draw in four makes a long text, one a number, one null or false, and one a single
      // short word.
      switch (rnd.below(4)) {
      case 0:
        out.push_back('"');
        appendLongText(out, rnd, 60, 200);
        out.push_back('"');
        break;
      case 1:
        appendInt(out, rnd.below(1000000));
        break;
      case 2:
        out.append(rnd.below(2) ? "null" : "false");
        break;
      default:
        out.append("\"");
        out.append(kWords[rnd.below(32)]);
        out.append("\"");
      }
    }
    out.append("}");
  }
  out.append("]}");
  return out;
}
