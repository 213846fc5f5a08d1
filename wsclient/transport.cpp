#include "wsclient/transport.h"

#include "buildconfig.h"
#include "wsclient/curlperform.h"
#include "wsclient/values/failure.h"

#include <curl/curl.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Descriptions are shown on one line; curl's texts may end with a line break.
std::string oneLine(std::string text) {
  for (char &c : text)
    if (c == '\n' || c == '\r' || c == '\t')
      c = ' ';
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  return text;
}

std::string lower(std::string text) {
  for (char &c : text)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string trim(const std::string &text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos)
    return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

std::string quoted(const std::string &text) {
  constexpr size_t maxShown = 200;
  std::string shown = text.size() > maxShown ? text.substr(0, maxShown) + "..." : text;
  return "\"" + oneLine(shown) + "\"";
}

std::string formatDuration(long ms) {
  if (ms >= 60000 && ms % 60000 == 0)
    return std::to_string(ms / 60000) + (ms == 60000 ? " minute" : " minutes");
  if (ms % 1000 == 0)
    return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

std::string formatDurationTurkish(long ms) {
  if (ms >= 60000 && ms % 60000 == 0)
    return std::to_string(ms / 60000) + " dakika";
  if (ms % 1000 == 0)
    return std::to_string(ms / 1000) + " saniye";
  return std::to_string(ms) + " milisaniye";
}

const char *const checkAddress = "Adresi kontrol edin; http://sunucu:port/ biçiminde olmalı.";

struct UrlHandle {
  CURLU *h = curl_url();
  UrlHandle() = default;
  UrlHandle(const UrlHandle &) = delete;
  UrlHandle &operator=(const UrlHandle &) = delete;
  ~UrlHandle() { curl_url_cleanup(h); }

  std::string get(CURLUPart part, unsigned flags = 0) const {
    char *value = nullptr;
    if (curl_url_get(h, part, &value, flags) != CURLUE_OK || !value)
      return {};
    std::string result(value);
    curl_free(value);
    return result;
  }
};

struct Target {
  std::string url;   // full address handed to curl
  std::string shown; // the address without user name and password, for descriptions
  std::string host;
};

// Length of the leading "scheme:" of an address, or 0 when it does not start with one.
size_t schemePrefix(const std::string &text) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (text.empty() || !letter(text[0]))
    return 0;
  size_t i = 1;
  while (i < text.size() &&
         (letter(text[i]) || (text[i] >= '0' && text[i] <= '9') || text[i] == '+' || text[i] == '-' || text[i] == '.'))
    ++i;
  return i < text.size() && text[i] == ':' ? i + 1 : 0;
}

[[noreturn]] void unknownScheme(const std::string &reference, const std::string &scheme) {
  throw WsFailure("The address " + quoted(reference) + " has an unknown scheme \"" + oneLine(scheme) +
                      "\" (only http and https are supported)",
                  quoted(reference) + " adresinin başındaki \"" + oneLine(scheme) +
                      "\" desteklenmiyor; adres http:// ya da https:// ile başlamalı.");
}

[[noreturn]] void noHost(const std::string &reference) {
  throw WsFailure("The address " + quoted(reference) + " has no host",
                  quoted(reference) + " adresinde sunucu adı yok. " + checkAddress);
}

// curl's parser is lenient ("http:///x" gets the host x); an absolute address must name its host itself.
void checkAuthority(const std::string &reference, size_t prefix) {
  const std::string scheme = lower(reference.substr(0, prefix - 1));
  if (scheme != "http" && scheme != "https")
    unknownScheme(reference, scheme);
  if (reference.compare(prefix, 2, "//") != 0)
    noHost(reference);
  std::string authority = reference.substr(prefix + 2);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string::npos)
    authority = authority.substr(at + 1);
  const bool bracketed = !authority.empty() && authority[0] == '[';
  const std::string host = bracketed ? authority : authority.substr(0, authority.rfind(':'));
  if (host.empty())
    noHost(reference);
}

// Parses `reference` (resolved against `base` when that is not empty) into an http or https address.
Target parseAddress(const std::string &base, const std::string &reference) {
  const size_t prefix = schemePrefix(reference);
  if (base.empty() && prefix == 0)
    throw WsFailure("The address " + quoted(reference) + " has no scheme (http:// or https://)",
                    quoted(reference) + " adresi http:// ya da https:// ile başlamıyor. " + checkAddress);
  if (prefix != 0)
    checkAuthority(reference, prefix);
  UrlHandle u;
  if (!u.h)
    throw WsFailure("Out of memory while parsing the address", "Adres okunurken bellek yetmedi.");
  if (!base.empty())
    curl_url_set(u.h, CURLUPART_URL, base.c_str(), 0);
  const CURLUcode rc = curl_url_set(u.h, CURLUPART_URL, reference.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) {
    if (rc == CURLUE_NO_HOST)
      noHost(reference);
    if (rc == CURLUE_BAD_SCHEME || rc == CURLUE_UNSUPPORTED_SCHEME)
      throw WsFailure("The address " + quoted(reference) + " has an unknown scheme",
                      quoted(reference) + " adresinin şeması desteklenmiyor; adres http:// ya da https:// ile "
                                          "başlamalı.");
    throw WsFailure("The address " + quoted(reference) + " cannot be parsed: " + curl_url_strerror(rc),
                    quoted(reference) + " adresi okunamadı. " + checkAddress);
  }
  const std::string scheme = lower(u.get(CURLUPART_SCHEME));
  if (scheme != "http" && scheme != "https")
    unknownScheme(reference, scheme);
  Target target;
  target.host = u.get(CURLUPART_HOST);
  if (target.host.empty())
    noHost(reference);
  target.url = u.get(CURLUPART_URL);
  curl_url_set(u.h, CURLUPART_USER, nullptr, 0);
  curl_url_set(u.h, CURLUPART_PASSWORD, nullptr, 0);
  target.shown = u.get(CURLUPART_URL);
  return target;
}

struct Exchange {
  long idleTimeoutMs = 0;
  Clock::time_point lastActivity = Clock::now();
  curl_off_t lastDown = 0;
  curl_off_t lastUp = 0;
  bool idleExpired = false;

  std::string reason;
  std::vector<std::pair<std::string, std::string>> headers; // names in lower case
  std::string body;

  std::string header(const std::string &name) const {
    std::string value;
    bool found = false;
    for (const auto &[key, v] : headers) {
      if (key != name)
        continue;
      value += found ? ", " + v : v;
      found = true;
    }
    return value;
  }
  bool hasHeader(const std::string &name) const {
    return std::any_of(headers.begin(), headers.end(), [&](const auto &h) { return h.first == name; });
  }
};

size_t onHeader(char *data, size_t size, size_t count, void *userdata) {
  auto *ex = static_cast<Exchange *>(userdata);
  const size_t length = size * count;
  ex->lastActivity = Clock::now();
  std::string line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.pop_back();
  if (line.rfind("HTTP/", 0) == 0) {
    // A new status line (after 1xx replies) starts a new header block.
    ex->headers.clear();
    ex->reason.clear();
    const auto codeStart = line.find(' ');
    if (codeStart != std::string::npos) {
      const auto reasonStart = line.find(' ', codeStart + 1);
      if (reasonStart != std::string::npos)
        ex->reason = trim(line.substr(reasonStart + 1));
    }
  } else if (const auto colon = line.find(':'); colon != std::string::npos) {
    ex->headers.emplace_back(lower(trim(line.substr(0, colon))), trim(line.substr(colon + 1)));
  }
  return length;
}

size_t onBody(char *data, size_t size, size_t count, void *userdata) {
  auto *ex = static_cast<Exchange *>(userdata);
  ex->lastActivity = Clock::now();
  ex->body.append(data, size * count);
  return size * count;
}

int onProgress(void *userdata, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  auto *ex = static_cast<Exchange *>(userdata);
  const auto now = Clock::now();
  if (down != ex->lastDown || up != ex->lastUp) {
    ex->lastDown = down;
    ex->lastUp = up;
    ex->lastActivity = now;
    return 0;
  }
  if (now - ex->lastActivity > std::chrono::milliseconds(ex->idleTimeoutMs)) {
    ex->idleExpired = true;
    return 1;
  }
  return 0;
}

// The failure of an exchange that curl ended with rc.
WsFailure curlFailure(CURLcode rc, const char *errorBuffer, const Target &target, const Exchange &ex,
                      const TransportOptions &options) {
  const std::string detail = oneLine(errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc));
  const std::string at = quoted(target.shown);
  switch (rc) {
  case CURLE_UNSUPPORTED_PROTOCOL:
    return {"The address " + at + " has an unknown scheme: " + detail,
            at + " adresinin şeması desteklenmiyor; adres http:// ya da https:// ile başlamalı."};
  case CURLE_URL_MALFORMAT:
    return {"The address " + at + " cannot be parsed: " + detail, at + " adresi okunamadı. " + checkAddress};
  case CURLE_COULDNT_RESOLVE_HOST:
    return {"The host name \"" + oneLine(target.host) + "\" cannot be resolved: " + detail,
            "Sunucu adı \"" + oneLine(target.host) +
                "\" bulunamadı; adresi ve ağ bağlantınızı (gerekiyorsa VPN'i) kontrol edin."};
  case CURLE_COULDNT_RESOLVE_PROXY:
    return {"The proxy name cannot be resolved: " + detail,
            "Vekil sunucunun (proxy) adı bulunamadı; proxy ayarlarını kontrol edin."};
  case CURLE_COULDNT_CONNECT:
    return {"Connection to " + at + " refused or failed: " + detail,
            at + " adresine bağlanılamadı; sunucunun çalıştığını, adresin ve port numarasının doğru olduğunu "
                 "kontrol edin."};
  case CURLE_OPERATION_TIMEDOUT:
    return {"No connection to " + at + " within " + formatDuration(options.connectTimeoutMs) + ": " + detail,
            at + " adresine " + formatDurationTurkish(options.connectTimeoutMs) +
                " içinde bağlanılamadı; sunucunun çalıştığını ve ağ bağlantınızı kontrol edin."};
  case CURLE_ABORTED_BY_CALLBACK:
    if (ex.idleExpired)
      return {"The server at " + at + " sent nothing for " + formatDuration(options.idleTimeoutMs),
              at + " adresindeki sunucu " + formatDurationTurkish(options.idleTimeoutMs) +
                  " boyunca hiçbir şey göndermedi; biraz sonra yeniden deneyin."};
    return {"The exchange with " + at + " was aborted", at + " ile iletişim yarıda kesildi; yeniden deneyin."};
  case CURLE_PEER_FAILED_VERIFICATION:
  case CURLE_SSL_CACERT_BADFILE:
  case CURLE_SSL_CERTPROBLEM:
  case CURLE_SSL_ISSUER_ERROR:
  case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    return {"The certificate of " + quoted(target.host) + " does not verify: " + detail,
            quoted(target.host) + " sunucusunun sertifikası doğrulanamadı; adresteki sunucu adının sertifikadakiyle "
                                  "aynı olduğunu ve sertifikanın geçerli olduğunu kontrol edin."};
  case CURLE_SSL_CONNECT_ERROR:
    return {"The secure connection to " + at + " failed: " + detail,
            at + " ile güvenli bağlantı kurulamadı; adresin https ile doğru porta gittiğini kontrol edin."};
  case CURLE_PARTIAL_FILE:
    return {"The reply body from " + at + " is shorter than its Content-Length: " + detail,
            at + " adresinden gelen cevap eksik kaldı (bildirilen uzunluktan kısa); yeniden deneyin."};
  case CURLE_GOT_NOTHING:
    return {"The connection to " + at + " was closed without a reply",
            at + " adresindeki sunucu cevap vermeden bağlantıyı kapattı; adresin web servisine ait olduğunu kontrol "
                 "edin."};
  case CURLE_SEND_ERROR:
  case CURLE_RECV_ERROR:
    return {"The connection to " + at + " broke: " + detail,
            at + " ile bağlantı koptu; ağ bağlantınızı kontrol edip yeniden deneyin."};
  case CURLE_WEIRD_SERVER_REPLY:
    return {"The server at " + at + " sent an invalid reply: " + detail,
            at + " adresindeki sunucu geçersiz bir HTTP cevabı gönderdi; adresin web servisine ait olduğunu kontrol "
                 "edin."};
  case CURLE_OUT_OF_MEMORY:
    return {"Out of memory while talking to " + at, at + " ile iletişim sırasında bellek yetmedi."};
  default:
    return {"The exchange with " + at + " failed: " + detail, at + " ile iletişim başarısız oldu (curl hata kodu " +
                                                                  std::to_string(static_cast<int>(rc)) +
                                                                  "); yeniden deneyin."};
  }
}

struct CurlDeleter {
  void operator()(CURL *c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};

// One HTTP/1.1 exchange without following redirects; a POST of `body` when it is given, else a GET.
long perform(const Target &target, const std::string *body, const TransportOptions &options, Exchange &ex) {
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl)
    throw WsFailure("The HTTP client could not be started", "HTTP istemcisi başlatılamadı.");
  CURL *c = curl.get();

  std::unique_ptr<curl_slist, SlistDeleter> headers;
  auto addHeader = [&](const char *line) {
    curl_slist *next = curl_slist_append(headers.get(), line);
    if (!next)
      throw WsFailure("Out of memory while preparing the request", "İstek hazırlanırken bellek yetmedi.");
    headers.release();
    headers.reset(next);
  };
  if (body)
    addHeader("Content-Type: application/json;charset=UTF-8");
  addHeader("Connection: close");
  addHeader("Accept-Encoding: identity");
  addHeader("Accept:"); // drops curl's default Accept
  addHeader("Expect:"); // no 100-continue round trip

  char errorBuffer[CURL_ERROR_SIZE] = "";
  const std::string agent = userAgent();
  ex.idleTimeoutMs = options.idleTimeoutMs;
  ex.lastActivity = Clock::now();

  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(c, CURLOPT_URL, target.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.caFile.empty()) {
    curl_easy_setopt(c, CURLOPT_CAINFO, options.caFile.c_str());
    curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
  }
  if (!options.proxy.empty())
    curl_easy_setopt(c, CURLOPT_PROXY, options.proxy.c_str());
  curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &ex);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &ex);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &ex);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  if (body) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->data());
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }

  const CURLcode rc = performCancellable(c, options.cancel);
  if (rc != CURLE_OK)
    throw curlFailure(rc, errorBuffer, target, ex, options);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

} // namespace

std::string userAgent() { return std::string("OrvWSTester/") + buildconfig::VERSION; }

std::string gunzipBody(const std::string &body) {
  std::string out;
  const size_t size = body.size();
  size_t pos = 0;
  if (size == 0)
    return out;
  std::vector<unsigned char> buffer(64 * 1024);
  for (;;) {
    if (size - pos < 2 || static_cast<unsigned char>(body[pos]) != 0x1f ||
        static_cast<unsigned char>(body[pos + 1]) != 0x8b) {
      if (pos == 0)
        throw WsFailure("The reply is marked gzip but is not gzip data",
                        "Cevap gzip ile sıkıştırılmış olarak işaretli ama gzip verisi değil; sunucu yöneticisine "
                        "bildirin.");
      throw WsFailure("The gzip reply has data after its last member",
                      "Gzip ile sıkıştırılmış cevabın sonunda fazladan veri var; sunucu yöneticisine bildirin.");
    }
    z_stream zs{};
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK)
      throw WsFailure("The gzip decoder could not be started", "Gzip çözücüsü başlatılamadı.");
    std::unique_ptr<z_stream, int (*)(z_stream *)> guard(&zs, inflateEnd);
    size_t fed = pos;
    int ret = Z_OK;
    while (ret != Z_STREAM_END) {
      if (zs.avail_in == 0 && fed < size) {
        const size_t chunk = std::min<size_t>(size - fed, UINT_MAX);
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(body.data() + fed));
        zs.avail_in = static_cast<uInt>(chunk);
        fed += chunk;
      }
      zs.next_out = buffer.data();
      zs.avail_out = static_cast<uInt>(buffer.size());
      ret = inflate(&zs, Z_NO_FLUSH);
      out.append(reinterpret_cast<const char *>(buffer.data()), buffer.size() - zs.avail_out);
      if (ret == Z_STREAM_END || ret == Z_OK)
        continue;
      if (ret == Z_BUF_ERROR && zs.avail_in == 0 && fed == size)
        throw WsFailure("The gzip reply is cut off", "Gzip ile sıkıştırılmış cevap yarıda kesilmiş; yeniden deneyin.");
      if (ret == Z_BUF_ERROR)
        continue; // output space was short; inflate goes on with a fresh buffer
      const std::string reason = zs.msg ? zs.msg : "invalid data";
      if (reason.find("check") != std::string::npos)
        throw WsFailure("The gzip reply fails its check: " + reason,
                        "Gzip ile sıkıştırılmış cevabın sağlama değeri tutmuyor; yeniden deneyin.");
      throw WsFailure("The gzip reply is corrupt: " + reason, "Gzip ile sıkıştırılmış cevap bozuk; yeniden deneyin.");
    }
    pos = fed - zs.avail_in;
    while (pos < size && body[pos] == '\0')
      ++pos;
    if (pos == size)
      return out;
  }
}

HttpReply postRequestGetReply(const std::string &wsAdres, const std::string &wsInput, const TransportOptions &options) {
  initCurlOnce();
  constexpr int maxRedirects = 10;
  constexpr int maxVisits = 4;

  Target target = parseAddress({}, wsAdres);
  bool post = true;
  int redirects = 0;
  std::map<std::string, int> visits;
  for (;;) {
    const std::string at = quoted(target.shown);
    if (++visits[target.url] > maxVisits)
      throw WsFailure("Redirect loop: " + at + " was reached more than " + std::to_string(maxVisits) + " times",
                      "Yönlendirme döngüsü: " + at + " adresine " + std::to_string(maxVisits) +
                          " defadan fazla yönlendirildi; adresi kontrol edin.");
    Exchange ex;
    const long status = perform(target, post ? &wsInput : nullptr, options, ex);
    const bool gzipped = ex.header("content-encoding") == "gzip";
    if (status >= 200 && status < 300)
      return HttpReply{status, ex.reason, ex.header("content-type"),
                       gzipped ? gunzipBody(ex.body) : std::move(ex.body)};
    if (status == 301 || status == 302 || status == 303) {
      if (++redirects > maxRedirects)
        throw WsFailure("More than " + std::to_string(maxRedirects) + " redirects in a row, the last from " + at,
                        "Art arda " + std::to_string(maxRedirects) + " yönlendirmeden fazlası geldi (sonuncusu " + at +
                            " adresinden); adresi kontrol edin.");
      if (!ex.hasHeader("location") || ex.header("location").empty())
        throw WsFailure(statusText(status, ex.reason) + " from " + at + " without a Location header",
                        at + " adresi " + statusText(status, ex.reason) +
                            " ile yönlendirdi ama yeni adresi (Location) bildirmedi; sunucu yöneticisine bildirin.");
      target = parseAddress(target.url, ex.header("location"));
      post = false;
      continue;
    }
    if (status == 307 || status == 308) {
      const std::string location = ex.header("location");
      throw WsFailure(statusText(status, ex.reason) + " from " + at +
                          ": a redirect that repeats the request is not followed",
                      at + " adresi isteği " + statusText(status, ex.reason) + " ile " +
                          (location.empty() ? std::string("başka bir adrese") : quoted(location) + " adresine") +
                          " yönlendirdi; bu tür yönlendirme izlenmez, adresi yeni adresle değiştirin.");
    }
    HttpReply reply{status, ex.reason, ex.header("content-type"), std::move(ex.body)};
    if (gzipped) {
      try {
        reply.body = gunzipBody(reply.body);
      } catch (const WsFailure &) {
        // the description then shows the packed bytes as they came
      }
    }
    throw WsHttpError(std::move(reply));
  }
}

std::string postRequestGetResult(const std::string &wsAdres, const std::string &wsInput,
                                 const TransportOptions &options) {
  return postRequestGetReply(wsAdres, wsInput, options).body;
}
