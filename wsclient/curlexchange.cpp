#include "wsclient/curlexchange.h"

#include "common/curlperform.h"
#include "wsclient/address.h"
#include "wsclient/failuretexts.h"
#include "wsclient/transporttext.h"

#include <new>

namespace transport {
namespace {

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
        ex->reason = std::string(trimmed(line.substr(reasonStart + 1)));
    }
  } else if (const auto colon = line.find(':'); colon != std::string::npos) {
    ex->headers.emplace_back(asciiLower(std::string(trimmed(line.substr(0, colon)))),
                             std::string(trimmed(line.substr(colon + 1))));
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
  if (now >= ex->deadline) {
    ex->deadlineExpired = true;
    return 1;
  }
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

} // namespace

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
  // The TLS options mean nothing to plain http, where libcurl never reads their files.
  if (target.url.rfind("https:", 0) == 0)
    checkTlsFiles(options);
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
  if (rc == CURLE_ABORTED_BY_CALLBACK && ex.deadlineExpired)
    throw deadlinePassed(target, options.deadlineMs);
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

} // namespace transport
