#include "wsclient/transport.h"

#include "buildconfig.h"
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

// curl's parser is lenient ("http:///x" gets the host x); an absolute address must name its host itself.
void checkAuthority(const std::string &reference, size_t prefix) {
  const std::string scheme = lower(reference.substr(0, prefix - 1));
  if (scheme != "http" && scheme != "https")
    throw WsFailure("The address " + quoted(reference) + " has an unknown scheme \"" + oneLine(scheme) +
                    "\" (only http and https are supported)");
  if (reference.compare(prefix, 2, "//") != 0)
    throw WsFailure("The address " + quoted(reference) + " has no host");
  std::string authority = reference.substr(prefix + 2);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string::npos)
    authority = authority.substr(at + 1);
  const bool bracketed = !authority.empty() && authority[0] == '[';
  const std::string host = bracketed ? authority : authority.substr(0, authority.rfind(':'));
  if (host.empty())
    throw WsFailure("The address " + quoted(reference) + " has no host");
}

// Parses `reference` (resolved against `base` when that is not empty) into an http or https address.
Target parseAddress(const std::string &base, const std::string &reference) {
  const size_t prefix = schemePrefix(reference);
  if (base.empty() && prefix == 0)
    throw WsFailure("The address " + quoted(reference) + " has no scheme (http:// or https://)");
  if (prefix != 0)
    checkAuthority(reference, prefix);
  UrlHandle u;
  if (!u.h)
    throw WsFailure("Out of memory while parsing the address");
  if (!base.empty())
    curl_url_set(u.h, CURLUPART_URL, base.c_str(), 0);
  const CURLUcode rc = curl_url_set(u.h, CURLUPART_URL, reference.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) {
    if (rc == CURLUE_NO_HOST)
      throw WsFailure("The address " + quoted(reference) + " has no host");
    if (rc == CURLUE_BAD_SCHEME || rc == CURLUE_UNSUPPORTED_SCHEME)
      throw WsFailure("The address " + quoted(reference) + " has an unknown scheme");
    throw WsFailure("The address " + quoted(reference) + " cannot be parsed: " + curl_url_strerror(rc));
  }
  const std::string scheme = lower(u.get(CURLUPART_SCHEME));
  if (scheme != "http" && scheme != "https")
    throw WsFailure("The address " + quoted(reference) + " has an unknown scheme \"" + oneLine(scheme) +
                    "\" (only http and https are supported)");
  Target target;
  target.host = u.get(CURLUPART_HOST);
  if (target.host.empty())
    throw WsFailure("The address " + quoted(reference) + " has no host");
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

std::string statusText(long status, const std::string &reason) {
  std::string text = "HTTP " + std::to_string(status);
  const std::string phrase = reason.empty() ? standardReason(status) : reason;
  if (!phrase.empty())
    text += " " + oneLine(phrase);
  return text;
}

std::string describeCurlFailure(CURLcode rc, const char *errorBuffer, const Target &target, const Exchange &ex,
                                const TransportOptions &options) {
  const std::string detail = oneLine(errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc));
  switch (rc) {
  case CURLE_UNSUPPORTED_PROTOCOL:
    return "The address " + quoted(target.shown) + " has an unknown scheme: " + detail;
  case CURLE_URL_MALFORMAT:
    return "The address " + quoted(target.shown) + " cannot be parsed: " + detail;
  case CURLE_COULDNT_RESOLVE_HOST:
    return "The host name \"" + oneLine(target.host) + "\" cannot be resolved: " + detail;
  case CURLE_COULDNT_RESOLVE_PROXY:
    return "The proxy name cannot be resolved: " + detail;
  case CURLE_COULDNT_CONNECT:
    return "Connection to " + quoted(target.shown) + " refused or failed: " + detail;
  case CURLE_OPERATION_TIMEDOUT:
    return "No connection to " + quoted(target.shown) + " within " + formatDuration(options.connectTimeoutMs) + ": " +
           detail;
  case CURLE_ABORTED_BY_CALLBACK:
    if (ex.idleExpired)
      return "The server at " + quoted(target.shown) + " sent nothing for " + formatDuration(options.idleTimeoutMs);
    return "The exchange with " + quoted(target.shown) + " was aborted";
  case CURLE_PEER_FAILED_VERIFICATION:
  case CURLE_SSL_CACERT_BADFILE:
  case CURLE_SSL_CERTPROBLEM:
  case CURLE_SSL_ISSUER_ERROR:
  case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    return "The certificate of " + quoted(target.host) + " does not verify: " + detail;
  case CURLE_SSL_CONNECT_ERROR:
    return "The secure connection to " + quoted(target.shown) + " failed: " + detail;
  case CURLE_PARTIAL_FILE:
    return "The reply body from " + quoted(target.shown) + " is shorter than its Content-Length: " + detail;
  case CURLE_GOT_NOTHING:
    return "The connection to " + quoted(target.shown) + " was closed without a reply";
  case CURLE_SEND_ERROR:
  case CURLE_RECV_ERROR:
    return "The connection to " + quoted(target.shown) + " broke: " + detail;
  case CURLE_WEIRD_SERVER_REPLY:
    return "The server at " + quoted(target.shown) + " sent an invalid reply: " + detail;
  case CURLE_OUT_OF_MEMORY:
    return "Out of memory while talking to " + quoted(target.shown);
  default:
    return "The exchange with " + quoted(target.shown) + " failed: " + detail;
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
    throw WsFailure("The HTTP client could not be started");
  CURL *c = curl.get();

  std::unique_ptr<curl_slist, SlistDeleter> headers;
  auto addHeader = [&](const char *line) {
    curl_slist *next = curl_slist_append(headers.get(), line);
    if (!next)
      throw WsFailure("Out of memory while preparing the request");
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

  const CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK)
    throw WsFailure(describeCurlFailure(rc, errorBuffer, target, ex, options));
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
        throw WsFailure("The reply is marked gzip but is not gzip data");
      throw WsFailure("The gzip reply has data after its last member");
    }
    z_stream zs{};
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK)
      throw WsFailure("The gzip decoder could not be started");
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
        throw WsFailure("The gzip reply is cut off");
      if (ret == Z_BUF_ERROR)
        continue; // output space was short; inflate goes on with a fresh buffer
      const std::string reason = zs.msg ? zs.msg : "invalid data";
      if (reason.find("check") != std::string::npos)
        throw WsFailure("The gzip reply fails its check: " + reason);
      throw WsFailure("The gzip reply is corrupt: " + reason);
    }
    pos = fed - zs.avail_in;
    while (pos < size && body[pos] == '\0')
      ++pos;
    if (pos == size)
      return out;
  }
}

std::string postRequestGetResult(const std::string &wsAdres, const std::string &wsInput,
                                 const TransportOptions &options) {
  initCurlOnce();
  constexpr int maxRedirects = 10;
  constexpr int maxVisits = 4;

  Target target = parseAddress({}, wsAdres);
  bool post = true;
  int redirects = 0;
  std::map<std::string, int> visits;
  for (;;) {
    if (++visits[target.url] > maxVisits)
      throw WsFailure("Redirect loop: " + quoted(target.shown) + " was reached more than " + std::to_string(maxVisits) +
                      " times");
    Exchange ex;
    const long status = perform(target, post ? &wsInput : nullptr, options, ex);
    if (status >= 200 && status < 300) {
      if (ex.header("content-encoding") == "gzip")
        return gunzipBody(ex.body);
      return std::move(ex.body);
    }
    if (status == 301 || status == 302 || status == 303) {
      if (++redirects > maxRedirects)
        throw WsFailure("More than " + std::to_string(maxRedirects) + " redirects in a row, the last from " +
                        quoted(target.shown));
      if (!ex.hasHeader("location") || ex.header("location").empty())
        throw WsFailure(statusText(status, ex.reason) + " from " + quoted(target.shown) + " without a Location header");
      target = parseAddress(target.url, ex.header("location"));
      post = false;
      continue;
    }
    if (status == 307 || status == 308)
      throw WsFailure(statusText(status, ex.reason) + " from " + quoted(target.shown) +
                      ": a redirect that repeats the request is not followed");
    throw WsFailure(statusText(status, ex.reason));
  }
}
