/*
 * Puts HTTP replies into words and reads their JSON bodies. Status errors and bodies that are not
 * JSON share one path: factsOf collects type, size and a printable start, statusText names the
 * status, and hintFor adds the Turkish advice. readReplyBody tries the JSON reader first and looks
 * at the body's beginning only when that fails, to choose between the reader's own message and a
 * description of the reply. Text from the server goes through the printable helpers before it is
 * shown.
 */
#include "wsclient/httpreply.h"

#include "common/printable.h"
#include "values/replyreader.h"
#include "values/valuetext.h"

#include <charconv>
#include <map>
#include <utility>

namespace {

// A status not listed gives an empty text, never null, so statusText can build a string from it
// and then shows the number alone, as in "HTTP 418".
const char *standardReason(long status) {
  static const std::map<long, const char *> reasons = {{300, "Multiple Choices"},
                                                       {301, "Moved Permanently"},
                                                       {302, "Found"},
                                                       {303, "See Other"},
                                                       {304, "Not Modified"},
                                                       {307, "Temporary Redirect"},
                                                       {308, "Permanent Redirect"},
                                                       {400, "Bad Request"},
                                                       {401, "Unauthorized"},
                                                       {403, "Forbidden"},
                                                       {404, "Not Found"},
                                                       {405, "Method Not Allowed"},
                                                       {407, "Proxy Authentication Required"},
                                                       {408, "Request Timeout"},
                                                       {413, "Content Too Large"},
                                                       {415, "Unsupported Media Type"},
                                                       {429, "Too Many Requests"},
                                                       {500, "Internal Server Error"},
                                                       {501, "Not Implemented"},
                                                       {502, "Bad Gateway"},
                                                       {503, "Service Unavailable"},
                                                       {504, "Gateway Timeout"}};
  const auto it = reasons.find(status);
  return it == reasons.end() ? "" : it->second;
}

bool isSuccess(long status) { return status >= 200 && status < 300; }

// Includes line breaks and tabs, which are control characters too; printableStart tests this
// first, so they become spaces and not U+FFFD.
bool isBlank(char32_t c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x2028 || c == 0x2029;
}

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// The next code point of the body, or U+FFFD for one byte that does not start well-formed UTF-8 (an
// encoded surrogate included, as it cannot be shown either).
char32_t nextShownCodePoint(std::string_view body, std::size_t &i) {
  // Reads a byte at once, so i must be below body.size().
  const auto *p = reinterpret_cast<const unsigned char *>(body.data()) + i;
  if (*p < 0x80) {
    ++i;
    return *p;
  }
  int length = 0;
  // On a fault just one byte is passed over, so the loop always moves on and picks up at the next
  // good character: the bytes C3 41 give U+FFFD and then "A".
  if (checkUtf8Sequence(p, body.size() - i, length) != Utf8Fault::None) {
    ++i;
    return 0xFFFD;
  }
  const char *q = body.data() + i;
  const char32_t c = nextCodePoint(q);
  i += static_cast<std::size_t>(length);
  return c >= 0xD800 && c <= 0xDFFF ? 0xFFFD : c;
}

struct ReplyFacts {
  std::string english; // "text/html, 166 bytes"
  std::string turkish; // "içerik türü text/html, 166 bayt"
  std::string start;   // the quoted printable start, or empty for an empty body
};

ReplyFacts factsOf(const HttpReply &reply) {
  ReplyFacts facts;
  const std::string type = printableText(reply.contentType, 100);
  const std::string size = std::to_string(reply.body.size());
  facts.english = (type.empty() ? "no content type" : type) + ", " + size + " bytes";
  facts.turkish = "içerik türü " + (type.empty() ? std::string("yok") : type) + ", " + size + " bayt";
  // A body of nothing but blanks is not empty, so it is shown as a pair of quotes with nothing
  // between.
  if (!reply.body.empty())
    facts.start = "\"" + printableStart(reply.body) + "\"";
  return facts;
}

// Parameters after ";" are cut off so that they cannot match. Searching for "html" instead of
// comparing the whole type also accepts application/xhtml+xml.
bool isHtml(const HttpReply &reply) {
  std::string type = reply.contentType.substr(0, reply.contentType.find(';'));
  for (char &c : type)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return type.find("html") != std::string::npos;
}

// What the user can do about a reply of this status.
std::string hintFor(const HttpReply &reply) {
  // The order matters: single codes are tested before the range that contains them, so 404 gets
  // the advice on the address and 422 the general one for 4xx. A success status comes here from
  // notJsonFailure, where an HTML page suggests something other than the service answered.
  const long s = reply.status;
  if (isSuccess(s))
    return isHtml(reply) ? "Adresin web servisini gösterdiğini kontrol edin; araya bir ağ giriş sayfası ya da vekil "
                           "sunucu girmiş olabilir."
                         : "Adresin web servisini gösterdiğini kontrol edin.";
  if (s == 401 || s == 403 || s == 407)
    return "Erişim reddedildi; vekil sunucu (proxy) ve sunucu erişim ayarlarını kontrol edin.";
  if (s == 404 || s == 405 || s == 410)
    return "Bu adreste web servisi bulunamadı; adresi kontrol edin.";
  if (s == 408 || s == 429)
    return "Sunucu şu an cevap veremiyor; biraz sonra yeniden deneyin.";
  if (s >= 400 && s < 500)
    return "Sunucu isteği kabul etmedi; adresi ve istek metnini kontrol edin.";
  if (s == 502 || s == 503 || s == 504)
    return "Sunucuya ya da arkasındaki servise ulaşılamıyor; biraz sonra yeniden deneyin, sürerse sunucu "
           "yöneticisine başvurun.";
  if (s >= 500 && s < 600)
    return "Sunucuda bir hata oluştu; sürerse sunucu yöneticisine başvurun.";
  return "Adresi kontrol edin.";
}

std::string withStart(const std::string &head, const std::string &start) {
  return start.empty() ? head : head + ": " + start;
}

std::string englishOfStatus(const HttpReply &reply) {
  const ReplyFacts facts = factsOf(reply);
  return withStart(statusText(reply.status, reply.reason) + " (" + facts.english + ")", facts.start);
}

std::string turkishOfStatus(const HttpReply &reply) {
  const ReplyFacts facts = factsOf(reply);
  return withStart("Sunucu hata bildirdi (" + statusText(reply.status, reply.reason) + ", " + facts.turkish + ")",
                   facts.start) +
         ". " + hintFor(reply);
}

// An empty body gets its own wording, as there is no start to quote.
WsFailure notJsonFailure(const HttpReply &reply) {
  const ReplyFacts facts = factsOf(reply);
  const std::string status = statusText(reply.status, reply.reason);
  if (reply.body.empty())
    return WsFailure("The reply is empty (" + status + ", " + facts.english + ")",
                     "Sunucunun cevabı boş (" + status + ", " + facts.turkish + "). " + hintFor(reply));
  return WsFailure(withStart("The reply is not JSON (" + status + ", " + facts.english + ")", facts.start),
                   withStart("Sunucunun cevabı JSON değil (" + status + ", " + facts.turkish + ")", facts.start) +
                       ". " + hintFor(reply));
}

} // namespace

std::string statusText(long status, const std::string &reason) {
  std::string text = "HTTP " + std::to_string(status);
  // The server's own phrase wins; the table only fills in for a missing one, so 404 without a
  // phrase becomes "HTTP 404 Not Found".
  const std::string phrase = printableText(reason.empty() ? std::string(standardReason(status)) : reason);
  if (!phrase.empty())
    text += " " + phrase;
  return text;
}

namespace {
std::string seconds(double value) {
  char buffer[64];
  // to_chars ignores the locale, so the decimal mark is a point in both languages: 0.0421 gives
  // "0.042 s". Negative values are shown as zero.
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value < 0 ? 0.0 : value, std::chars_format::fixed, 3);
  // to_chars writes no terminating null, so the end has to come from result.ptr.
  return std::string(buffer, result.ptr) + " s";
}
} // namespace

// Sending the request is counted into "first byte" here, so the parts shown still add up to the
// total; the Turkish lines list the two separately.
std::string timingLine(const PhaseTimes &t) {
  return "dns " + seconds(t.dns) + ", connect " + seconds(t.connect) + ", tls " + seconds(t.tls) + ", first byte " +
         seconds(t.request + t.firstByte) + ", transfer " + seconds(t.transfer) + ", total " + seconds(t.total);
}

std::string timingLinesTurkish(const PhaseTimes &t) {
  return "Ad çözümleme: " + seconds(t.dns) + "\nBağlantı: " + seconds(t.connect) +
         "\nTLS el sıkışması: " + seconds(t.tls) + "\nİstek gönderimi: " + seconds(t.request) +
         "\nİlk bayt: " + seconds(t.firstByte) + "\nAktarım: " + seconds(t.transfer) + "\nToplam: " + seconds(t.total);
}

// The base class is initialised before reply_, so both texts are built while reply is still whole;
// only then is it moved. Copies of the exception share the one stored reply.
WsHttpError::WsHttpError(HttpReply reply)
    : WsFailure(englishOfStatus(reply), turkishOfStatus(reply)),
      reply_(std::make_shared<const HttpReply>(std::move(reply))) {}

// Only an object or an array counts, so a bare 42 or an empty body gives false. Skipping null
// bytes lets UTF-16 text pass, where "{" comes with a zero byte before or after it.
bool looksLikeJson(std::string_view body) {
  for (const std::string_view mark :
       {std::string_view("\xEF\xBB\xBF"), std::string_view("\xFF\xFE"), std::string_view("\xFE\xFF")})
    if (body.substr(0, mark.size()) == mark) {
      body.remove_prefix(mark.size());
      // At most one byte order mark is removed.
      break;
    }
  for (const char c : body) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0')
      continue;
    return c == '{' || c == '[';
  }
  return false;
}

// Runs of blanks shrink to one space and those at either end vanish: "  a", a line break and "b "
// give "a b". maxChars counts code points, joining spaces included, but not the closing ellipsis.
std::string printableStart(std::string_view body, std::size_t maxChars) {
  std::string out;
  std::size_t shown = 0;
  std::size_t i = body.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  bool gap = false;
  while (i < body.size()) {
    const std::size_t at = i;
    char32_t c = nextShownCodePoint(body, i);
    if (isBlank(c)) {
      // The space is only noted here and written when another character follows, which keeps it
      // off the end.
      gap = !out.empty();
      continue;
    }
    // The pending space is counted along with the character after it: with maxChars 3, "ab c"
    // stops as "ab…" and not as "ab …".
    if (shown + (gap ? 1 : 0) >= maxChars) {
      // Going back to the character that did not fit leaves i short of the end, which is what
      // brings the ellipsis.
      i = at;
      break;
    }
    if (gap) {
      out.push_back(' ');
      ++shown;
      gap = false;
    }
    if (isControl(c))
      c = 0xFFFD;
    appendUtf8(out, c);
    ++shown;
  }
  if (i < body.size())
    out += "…";
  return out;
}

WsValue readReplyBody(const HttpReply &reply) { return readReplyBody(reply, nullptr); }

WsValue readReplyBody(const HttpReply &reply, const std::function<void(std::size_t)> &progress) {
  try {
    // An empty progress function, as the overload above passes, selects the reader without
    // progress.
    return progress ? readJsonReply(reply.body, progress) : readJsonReply(reply.body);
  } catch (const WsCancelled &) {
    // Must stay ahead of the wider handler, so that a cancelled reading is not reported as a reply
    // that is not JSON.
    throw;
  } catch (const WsFailure &) {
    // A body that starts like JSON keeps the reader's message, which fits broken JSON better; an
    // HTML page, say, is described with its status and advice instead.
    if (looksLikeJson(reply.body))
      throw;
    throw notJsonFailure(reply);
  }
}
