#include "wsclient/transport.h"

#include "buildconfig.h"
#include "common/curlperform.h"
#include "common/failure.h"
#include "common/printable.h"

#include <cstdint>
#include <curl/curl.h>
#include <zlib.h>

#ifdef ORVWS_CURL_OPENSSL
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#endif

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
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

// Addresses and Location values may come from a server: control characters are escaped.
std::string quoted(const std::string &text) { return "\"" + printableText(text) + "\""; }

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
  throw WsFailure("The address " + quoted(reference) + " has an unknown scheme \"" + printableText(scheme) +
                      "\" (only http and https are supported)",
                  quoted(reference) + " adresinin başındaki \"" + printableText(scheme) +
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

// A body that may grow up to a limit and not one byte beyond: the growth that would pass the limit
// fails instead, and the storage never holds more than the limit. Capacity doubles while it is small
// and then jumps straight to the limit, so that the copy of a reallocation never doubles the memory
// near the limit.
class BoundedBuffer {
public:
  explicit BoundedBuffer(size_t limit) : limit_(limit) {}

  // False (and nothing appended) when the data would pass the limit.
  bool append(const char *data, size_t size) {
    if (size > limit_ - data_.size())
      return false;
    const size_t needed = data_.size() + size;
    if (needed > data_.capacity()) {
      size_t capacity = std::max(needed, data_.capacity() * 2);
      if (capacity > limit_ / 2)
        capacity = limit_;
      data_.reserve(capacity);
    }
    data_.append(data, size);
    return true;
  }
  // Room for a body of the announced size, within the limit, so that a large reply is not copied
  // as it grows.
  void expect(curl_off_t announced) {
    if (announced > 0 && static_cast<std::uint64_t>(announced) <= limit_)
      data_.reserve(static_cast<size_t>(announced));
  }
  size_t size() const { return data_.size(); }
  size_t limit() const { return limit_; }
  std::string take() { return std::move(data_); }
  void release() { std::string().swap(data_); }

private:
  size_t limit_;
  std::string data_;
};

WsFailure tooLarge(size_t limit) {
  const std::string shown = byteLimitText(limit);
  return {"The reply is larger than " + shown + " (the reply limit); reading stopped there",
          "Sunucunun cevabı " + shown +
              " sınırını aştı; okuma sınırda durduruldu. Daha az kayıt döndüren bir istek deneyin ya da sınırı "
              "ayarlardaki \"cevapsiniri\" değeriyle yükseltin."};
}

WsFailure notGzip() {
  return {"The reply is marked gzip but is not gzip data",
          "Cevap gzip ile sıkıştırılmış olarak işaretli ama gzip verisi değil; sunucu yöneticisine bildirin."};
}

WsFailure dataAfterLastMember() {
  return {"The gzip reply has data after its last member",
          "Gzip ile sıkıştırılmış cevabın sonunda fazladan veri var; sunucu yöneticisine bildirin."};
}

// Decodes gzip data as it arrives, piece by piece, into a bounded buffer: every member, zero bytes
// after a member skipped. The output is checked after every step of the decoder, so a small body that
// expands without end stops at the limit.
class GunzipStream {
public:
  explicit GunzipStream(BoundedBuffer &out) : out_(out), buffer_(64 * 1024) {}
  ~GunzipStream() {
    if (initialised_)
      inflateEnd(&zs_);
  }
  GunzipStream(const GunzipStream &) = delete;
  GunzipStream &operator=(const GunzipStream &) = delete;

  void feed(const char *data, size_t size) {
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    while (size > 0) {
      if (inMember_) {
        const size_t used = inflateSome(p, size);
        p += used;
        size -= used;
        continue;
      }
      if (pendingMagic_) {
        if (*p != 0x8b)
          throw members_ == 0 ? notGzip() : dataAfterLastMember();
        pendingMagic_ = false;
        startMember();
        static const unsigned char magic[] = {0x1f, 0x8b};
        inflateSome(magic, 2);
        ++p;
        --size;
        continue;
      }
      if (*p == 0 && members_ > 0) {
        ++p;
        --size;
        continue;
      }
      if (*p != 0x1f)
        throw members_ == 0 ? notGzip() : dataAfterLastMember();
      pendingMagic_ = true;
      ++p;
      --size;
    }
  }

  void finish() {
    if (inMember_)
      throw WsFailure("The gzip reply is cut off", "Gzip ile sıkıştırılmış cevap yarıda kesilmiş; yeniden deneyin.");
    if (pendingMagic_)
      throw members_ == 0 ? notGzip() : dataAfterLastMember();
  }

private:
  void startMember() {
    if (!initialised_) {
      if (inflateInit2(&zs_, 16 + MAX_WBITS) != Z_OK)
        throw WsFailure("The gzip decoder could not be started", "Gzip çözücüsü başlatılamadı.");
      initialised_ = true;
    } else if (inflateReset(&zs_) != Z_OK) {
      throw WsFailure("The gzip decoder could not be started", "Gzip çözücüsü başlatılamadı.");
    }
    inMember_ = true;
  }

  // Decodes from p until the input is used up or the member ends; returns the bytes taken.
  size_t inflateSome(const unsigned char *p, size_t size) {
    const size_t chunk = std::min<size_t>(size, UINT_MAX);
    zs_.next_in = const_cast<Bytef *>(p);
    zs_.avail_in = static_cast<uInt>(chunk);
    for (;;) {
      zs_.next_out = buffer_.data();
      zs_.avail_out = static_cast<uInt>(buffer_.size());
      const int ret = inflate(&zs_, Z_NO_FLUSH);
      const size_t produced = buffer_.size() - zs_.avail_out;
      if (!out_.append(reinterpret_cast<const char *>(buffer_.data()), produced))
        throw tooLarge(out_.limit());
      if (ret == Z_STREAM_END) {
        inMember_ = false;
        ++members_;
        return chunk - zs_.avail_in;
      }
      if (ret == Z_OK || ret == Z_BUF_ERROR) {
        if (zs_.avail_in == 0 && zs_.avail_out != 0)
          return chunk; // all input taken, all output given
        continue;       // output space was short; inflate goes on with a fresh buffer
      }
      const std::string reason = zs_.msg ? zs_.msg : "invalid data";
      if (reason.find("check") != std::string::npos)
        throw WsFailure("The gzip reply fails its check: " + reason,
                        "Gzip ile sıkıştırılmış cevabın sağlama değeri tutmuyor; yeniden deneyin.");
      throw WsFailure("The gzip reply is corrupt: " + reason, "Gzip ile sıkıştırılmış cevap bozuk; yeniden deneyin.");
    }
  }

  BoundedBuffer &out_;
  std::vector<unsigned char> buffer_;
  z_stream zs_{};
  bool initialised_ = false;
  bool inMember_ = false;
  bool pendingMagic_ = false;
  size_t members_ = 0;
};

// What the certificate check saw: the first failed check with the certificate it failed on, and the
// server's own certificate.
struct CertificateFacts {
  struct Certificate {
    std::string subject, issuer, notBefore, notAfter;
  };
  int error = 0; // X509_V_OK
  std::optional<Certificate> failed;
  std::optional<Certificate> leaf;
  bool caFileUnreadable = false;
  std::string caFile;
  bool clientCertificateAsked = false; // the server sent a certificate request
  std::string alertReceived;           // the last TLS alert from the server, e.g. "unknown CA"
};

struct Exchange {
  CURL *curl = nullptr;
  long idleTimeoutMs = 0;
  Clock::time_point lastActivity = Clock::now();
  curl_off_t lastDown = 0;
  curl_off_t lastUp = 0;
  bool idleExpired = false;

  std::string reason;
  std::vector<std::pair<std::string, std::string>> headers; // names in lower case
  bool statusLineSeen = false;

  // The body: decoded as it comes for a gzip success reply, else as sent; bounded either way.
  BoundedBuffer body;
  std::unique_ptr<GunzipStream> gunzip;
  bool bodyStarted = false;
  bool decodedWhileReading = false;
  std::optional<WsFailure> bodyFailure; // set by the body callback, which must not throw into curl

  CertificateFacts certificate;

  explicit Exchange(size_t limit) : body(limit) {}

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
    ex->statusLineSeen = true;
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

#ifdef CURL_WRITEFUNC_ERROR
constexpr size_t stopTransfer = CURL_WRITEFUNC_ERROR;
#else
constexpr size_t stopTransfer = 0; // any count other than the one given stops older libcurl
#endif

size_t onBody(char *data, size_t size, size_t count, void *userdata) {
  auto *ex = static_cast<Exchange *>(userdata);
  const size_t length = size * count;
  ex->lastActivity = Clock::now();
  if (!ex->bodyStarted) {
    ex->bodyStarted = true;
    long status = 0;
    curl_easy_getinfo(ex->curl, CURLINFO_RESPONSE_CODE, &status);
    // A success body is decoded as it comes, so that the limit holds for what it expands to. Other
    // bodies are kept as sent, to be shown as they came should they not decode.
    if (status >= 200 && status < 300 && ex->header("content-encoding") == "gzip") {
      ex->gunzip = std::make_unique<GunzipStream>(ex->body);
      ex->decodedWhileReading = true;
    } else {
      curl_off_t announced = -1;
      curl_easy_getinfo(ex->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
      ex->body.expect(announced);
    }
  }
  try {
    if (ex->gunzip)
      ex->gunzip->feed(data, length);
    else if (!ex->body.append(data, length))
      throw tooLarge(ex->body.limit());
  } catch (const WsFailure &failure) {
    ex->bodyFailure = failure;
    ex->gunzip.reset();
    ex->body.release();
    return stopTransfer;
  } catch (const std::bad_alloc &) {
    ex->bodyFailure = WsFailure("Out of memory while reading the reply", "Cevap okunurken bellek yetmedi.");
    ex->gunzip.reset();
    ex->body.release();
    return stopTransfer;
  }
  return length;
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

#ifdef ORVWS_CURL_OPENSSL
int certificateFactsIndex() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

std::string nameText(X509_NAME *name) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
  if (!bio || !name)
    return {};
  X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
  char *data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
}

std::string dateText(const ASN1_TIME *time) {
  std::tm tm{};
  if (!time || ASN1_TIME_to_tm(time, &tm) != 1)
    return "?";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buffer;
}

CertificateFacts::Certificate describe(X509 *cert) {
  return {nameText(X509_get_subject_name(cert)), nameText(X509_get_issuer_name(cert)),
          dateText(X509_get0_notBefore(cert)), dateText(X509_get0_notAfter(cert))};
}

// Keeps what the check saw; the verdict stays OpenSSL's.
int onVerify(int ok, X509_STORE_CTX *store) {
  auto *ssl = static_cast<SSL *>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  auto *facts =
      ssl ? static_cast<CertificateFacts *>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), certificateFactsIndex()))
          : nullptr;
  X509 *cert = X509_STORE_CTX_get_current_cert(store);
  if (facts && cert) {
    if (X509_STORE_CTX_get_error_depth(store) == 0 && !facts->leaf)
      facts->leaf = describe(cert);
    if (!ok && facts->error == 0) {
      facts->error = X509_STORE_CTX_get_error(store);
      facts->failed = describe(cert);
    }
  }
  return ok;
}

// Notes the certificate request and the alerts of the server, which tell a refused client certificate
// from a connection that broke for another reason.
void onTlsMessage(int written, int, int contentType, const void *data, size_t length, SSL *, void *userdata) {
  auto *facts = static_cast<CertificateFacts *>(userdata);
  const auto *bytes = static_cast<const unsigned char *>(data);
  if (written || !facts || length < 1)
    return;
  if (contentType == SSL3_RT_HANDSHAKE && bytes[0] == SSL3_MT_CERTIFICATE_REQUEST)
    facts->clientCertificateAsked = true;
  else if (contentType == SSL3_RT_ALERT && length >= 2 && bytes[0] == SSL3_AL_FATAL)
    facts->alertReceived = SSL_alert_desc_string_long(bytes[1]);
}

// Called by libcurl once it has loaded the system's authorities into the context: the extra
// authority file is added to that store, never put in its place.
CURLcode onSslContext(CURL *, void *sslContext, void *userdata) {
  auto *ctx = static_cast<SSL_CTX *>(sslContext);
  auto *facts = static_cast<CertificateFacts *>(userdata);
  SSL_CTX_set_ex_data(ctx, certificateFactsIndex(), facts);
  SSL_CTX_set_verify(ctx, SSL_CTX_get_verify_mode(ctx), onVerify);
  SSL_CTX_set_msg_callback(ctx, onTlsMessage);
  SSL_CTX_set_msg_callback_arg(ctx, facts);
  if (!facts->caFile.empty()) {
    X509_STORE *store = SSL_CTX_get_cert_store(ctx);
    if (!store || X509_STORE_load_locations(store, facts->caFile.c_str(), nullptr) != 1) {
      ERR_clear_error();
      facts->caFileUnreadable = true;
      return CURLE_SSL_CACERT_BADFILE;
    }
  }
  return CURLE_OK;
}

// The check that failed, in English and Turkish.
std::pair<std::string, std::string> checkName(int error) {
  switch (error) {
  case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
  case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
  case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    return {"unknown issuer", "bilinmeyen yayıncı"};
  case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
  case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    return {"self-signed", "kendinden imzalı"};
  case X509_V_ERR_CERT_HAS_EXPIRED:
    return {"expired", "süresi dolmuş"};
  case X509_V_ERR_CERT_NOT_YET_VALID:
    return {"not yet valid", "henüz geçerli değil"};
  case X509_V_ERR_HOSTNAME_MISMATCH:
  case X509_V_ERR_IP_ADDRESS_MISMATCH:
    return {"name mismatch", "sunucu adı uyuşmuyor"};
  case X509_V_ERR_CERT_REVOKED:
    return {"revoked", "iptal edilmiş"};
  default:
    return {X509_verify_cert_error_string(error),
            std::string("doğrulama hatası: ") + X509_verify_cert_error_string(error)};
  }
}
#endif

const char *const chooseAuthority = "Şirketinizin sertifika yetkilisi dosyasını Bağlantı ayarlarında seçin.";

// A server certificate that does not verify: which check failed, on which certificate, and what to do.
WsFailure certificateFailure(const Target &target, const Exchange &ex, const std::string &detail) {
  const std::string host = quoted(target.host);
  std::string english = "The certificate of " + host + " does not verify";
  std::string turkish = host + " sunucusunun sertifikası doğrulanamadı";
#ifdef ORVWS_CURL_OPENSSL
  const CertificateFacts &facts = ex.certificate;
  // A verified chain whose names do not match fails after the handshake, in libcurl's own check.
  const bool nameMismatch = facts.error == X509_V_ERR_HOSTNAME_MISMATCH ||
                            facts.error == X509_V_ERR_IP_ADDRESS_MISMATCH ||
                            (facts.error == 0 && facts.leaf.has_value());
  const auto [check, checkTurkish] = facts.error != 0
                                         ? checkName(facts.error)
                                         : std::pair<std::string, std::string>("name mismatch", "sunucu adı uyuşmuyor");
  const auto &cert = facts.error != 0 ? facts.failed : facts.leaf;
  if (cert) {
    english += " (" + check + "): subject " + printableText(cert->subject) + ", issuer " + printableText(cert->issuer) +
               ", valid " + cert->notBefore + " to " + cert->notAfter;
    turkish += " (" + checkTurkish + "): konu " + printableText(cert->subject) + ", yayıncı " +
               printableText(cert->issuer) + ", geçerlilik " + cert->notBefore + "–" + cert->notAfter + ". ";
    if (nameMismatch) {
      english += "; the address must use a name that the certificate holds";
      turkish += "Adresteki sunucu adı sertifikada yok; adresi sertifikadaki adla yazın.";
    } else if (facts.error == X509_V_ERR_CERT_HAS_EXPIRED || facts.error == X509_V_ERR_CERT_NOT_YET_VALID) {
      english += "; the server needs a current certificate (or this computer's clock is wrong)";
      turkish += "Bilgisayarın saatini kontrol edin; doğruysa sunucu yöneticisine bildirin.";
    } else {
      english += "; give the file of the authority that issued it (--cacert, or the window's connection settings)";
      turkish += chooseAuthority;
    }
    return {english, turkish};
  }
#else
  (void)ex;
#endif
  return {english + ": " + detail +
              "; give the file of the authority that issued it (--cacert, or the window's "
              "connection settings)",
          turkish + ". " + chooseAuthority};
}

// The failure of an exchange that curl ended with rc.
WsFailure curlFailure(CURLcode rc, const char *errorBuffer, const Target &target, const Exchange &ex,
                      const TransportOptions &options) {
  const std::string detail = oneLine(errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc));
  const std::string at = quoted(target.shown);
  // A server that asked for a client certificate and then ended the connection refused the one it got,
  // or the lack of one.
  bool clientCertificateRefused =
      rc == CURLE_SSL_CONNECT_ERROR || rc == CURLE_RECV_ERROR || rc == CURLE_SEND_ERROR || rc == CURLE_GOT_NOTHING;
#ifdef ORVWS_CURL_OPENSSL
  clientCertificateRefused = clientCertificateRefused && ex.certificate.clientCertificateAsked;
#else
  clientCertificateRefused = clientCertificateRefused && (detail.find("certificate required") != std::string::npos ||
                                                          detail.find("alert") != std::string::npos);
#endif
  if (clientCertificateRefused) {
#ifdef ORVWS_CURL_OPENSSL
    // The server's alert says more than the broken connection that libcurl reports.
    const std::string why = ex.certificate.alertReceived.empty() ? detail : "alert " + ex.certificate.alertReceived;
#else
    const std::string &why = detail;
#endif
    if (options.clientCertFile.empty())
      return {"The server at " + at + " asks for a client certificate: " + why,
              at + " adresindeki sunucu bir istemci sertifikası istiyor; sertifikayı ve anahtarını Bağlantı "
                   "ayarlarında seçin."};
    return {"The server at " + at + " refused the client certificate: " + why,
            at + " adresindeki sunucu istemci sertifikasını kabul etmedi; sunucunun tanıdığı bir yetkilinin verdiği "
                 "sertifikayı Bağlantı ayarlarında seçin."};
  }
  switch (rc) {
  case CURLE_UNSUPPORTED_PROTOCOL:
    if (!ex.statusLineSeen && detail.find("HTTP/0.9") != std::string::npos)
      return {"The server at " + at + " did not answer with an HTTP status line",
              at + " adresindeki sunucu HTTP ile cevap vermedi; adresin ve port numarasının web servisine ait "
                   "olduğunu kontrol edin."};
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
  case CURLE_SSL_ISSUER_ERROR:
  case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    return certificateFailure(target, ex, detail);
  case CURLE_SSL_CACERT_BADFILE:
    return {"The authority file " + quoted(options.caFile) + " cannot be read as PEM certificates: " + detail,
            "Sertifika yetkilisi dosyası " + quoted(options.caFile) +
                " okunamadı; Bağlantı ayarlarında PEM biçiminde bir sertifika dosyası seçin."};
  case CURLE_SSL_CERTPROBLEM:
    return {"The client certificate or its key cannot be used: " + detail,
            "İstemci sertifikası ya da anahtarı kullanılamadı; Bağlantı ayarlarındaki dosyaları ve anahtarın "
            "parolasını kontrol edin."};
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

double secondsOf(CURL *c, CURLINFO info) {
  curl_off_t micro = 0;
  curl_easy_getinfo(c, info, &micro);
  return static_cast<double>(micro) / 1e6;
}

// Adds the phases of the finished transfer of c to times. libcurl gives points in time from the
// start; each phase is the step from the one before (0 when a phase did not happen, as TLS for http).
void addPhaseTimes(CURL *c, PhaseTimes &times) {
  const double dns = secondsOf(c, CURLINFO_NAMELOOKUP_TIME_T);
  const double connect = std::max(dns, secondsOf(c, CURLINFO_CONNECT_TIME_T));
  const double tls = std::max(connect, secondsOf(c, CURLINFO_APPCONNECT_TIME_T));
  const double sent = std::max(tls, secondsOf(c, CURLINFO_PRETRANSFER_TIME_T));
  const double first = std::max(sent, secondsOf(c, CURLINFO_STARTTRANSFER_TIME_T));
  const double total = std::max(first, secondsOf(c, CURLINFO_TOTAL_TIME_T));
  times.dns += dns;
  times.connect += connect - dns;
  times.tls += tls - connect;
  times.request += sent - tls;
  times.firstByte += first - sent;
  times.transfer += total - first;
  times.total += total;
}

// One HTTP/1.1 exchange without following redirects; a POST of `body` when it is given, else a GET.
long perform(const Target &target, const std::string *body, const TransportOptions &options, Exchange &ex,
             PhaseTimes &times) {
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl)
    throw WsFailure("The HTTP client could not be started", "HTTP istemcisi başlatılamadı.");
  CURL *c = curl.get();
  ex.curl = c;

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
#if defined(_WIN32) || defined(__APPLE__)
  // The system's own store, beside libcurl's bundle.
  curl_easy_setopt(c, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
  ex.certificate.caFile = options.caFile;
  bool extraAuthorityAdded = false;
#ifdef ORVWS_CURL_OPENSSL
  if (curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, onSslContext) == CURLE_OK) {
    curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &ex.certificate);
    extraAuthorityAdded = true;
#if LIBCURL_VERSION_NUM >= 0x075700
    // The extra file goes into the store itself, which must then not be shared with later exchanges.
    if (!options.caFile.empty())
      curl_easy_setopt(c, CURLOPT_CA_CACHE_TIMEOUT, 0L);
#endif
  }
#endif
  if (!options.caFile.empty() && !extraAuthorityAdded) {
    // Without OpenSSL the file can only take the bundle's place; the native store still counts where
    // the line above asked for it.
    curl_easy_setopt(c, CURLOPT_CAINFO, options.caFile.c_str());
  }
  if (!options.clientCertFile.empty()) {
    curl_easy_setopt(c, CURLOPT_SSLCERT, options.clientCertFile.c_str());
    curl_easy_setopt(c, CURLOPT_SSLCERTTYPE, "PEM");
    curl_easy_setopt(c, CURLOPT_SSLKEY,
                     (options.clientKeyFile.empty() ? options.clientCertFile : options.clientKeyFile).c_str());
    curl_easy_setopt(c, CURLOPT_SSLKEYTYPE, "PEM");
    if (!options.clientKeyPassphrase.empty())
      curl_easy_setopt(c, CURLOPT_KEYPASSWD, options.clientKeyPassphrase.c_str());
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
  if (ex.bodyFailure)
    throw *ex.bodyFailure;
  if (rc != CURLE_OK)
    throw curlFailure(rc, errorBuffer, target, ex, options);
  if (ex.gunzip) {
    ex.gunzip->finish();
    ex.gunzip.reset();
  }
  addPhaseTimes(c, times);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

} // namespace

std::string userAgent() { return std::string("OrvWSTester/") + buildconfig::VERSION; }

std::string gunzipBody(const std::string &body, std::size_t maxBytes) {
  BoundedBuffer out(maxBytes);
  {
    GunzipStream stream(out);
    stream.feed(body.data(), body.size());
    stream.finish();
  }
  return out.take();
}

HttpReply postRequestGetReply(const std::string &wsAdres, const std::string &wsInput, const TransportOptions &options) {
  initCurlOnce();
  constexpr int maxRedirects = 10;
  constexpr int maxVisits = 4;

  Target target = parseAddress({}, wsAdres);
  bool post = true;
  int redirects = 0;
  PhaseTimes times;
  std::map<std::string, int> visits;
  for (;;) {
    const std::string at = quoted(target.shown);
    if (++visits[target.url] > maxVisits)
      throw WsFailure("Redirect loop: " + at + " was reached more than " + std::to_string(maxVisits) + " times",
                      "Yönlendirme döngüsü: " + at + " adresine " + std::to_string(maxVisits) +
                          " defadan fazla yönlendirildi; adresi kontrol edin.");
    Exchange ex(options.maxReplyBytes);
    const long status = perform(target, post ? &wsInput : nullptr, options, ex, times);
    const bool gzipped = ex.header("content-encoding") == "gzip" && !ex.decodedWhileReading;
    if (status >= 200 && status < 300) {
      HttpReply reply{status, ex.reason, ex.header("content-type"), ex.body.take(), times};
      if (gzipped)
        reply.body = gunzipBody(reply.body, options.maxReplyBytes);
      return reply;
    }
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
    HttpReply reply{status, ex.reason, ex.header("content-type"), ex.body.take(), times};
    if (gzipped) {
      try {
        reply.body = gunzipBody(reply.body, options.maxReplyBytes);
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
