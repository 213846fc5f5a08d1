/*
 * Turns an address, absolute or relative to a base, into the URL for curl, its host and a form
 * without credentials. A reference that carries a scheme is first checked as plain text, because
 * curl would repair some faults silently. It is then set on a curl handle already holding the
 * base, and scheme and host are read back from the resolved result. Every rejection is thrown as a
 * WsFailure with an English and a Turkish text.
 */
#include "wsclient/address.h"

#include "common/failure.h"
#include "common/printable.h"
#include "wsclient/failuretexts.h"
#include "wsclient/transporttext.h"

#include <curl/curl.h>

namespace transport {
namespace {

// Sole owner of a curl URL handle; a copy would free it twice. The handle is null when curl could
// not allocate it, which parseAddress checks before use.
struct UrlHandle {
  CURLU *h = curl_url();
  UrlHandle() = default;
  UrlHandle(const UrlHandle &) = delete;
  UrlHandle &operator=(const UrlHandle &) = delete;
  ~UrlHandle() { curl_url_cleanup(h); }

  // A missing part and a failed read both come back as an empty string, so callers test for
  // emptiness.
  std::string get(CURLUPart part, unsigned flags = 0) const {
    char *value = nullptr;
    if (curl_url_get(h, part, &value, flags) != CURLUE_OK || !value)
      return {};
    std::string result(value);
    curl_free(value);
    return result;
  }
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
  // The prefix counts the colon, so it must be at least 1 here.
  const std::string scheme = asciiLower(reference.substr(0, prefix - 1));
  if (scheme != "http" && scheme != "https")
    unknownScheme(reference, scheme);
  if (reference.compare(prefix, 2, "//") != 0)
    noHost(reference);
  std::string authority = reference.substr(prefix + 2);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  // The last @ ends the user part: "u:p@h:80" leaves "h:80".
  if (const auto at = authority.rfind('@'); at != std::string::npos)
    authority = authority.substr(at + 1);
  // A bracketed IPv6 host has colons of its own, so it is kept whole; only emptiness matters here.
  // Otherwise "h:80" gives "h", and ":80" gives an empty host.
  const bool bracketed = !authority.empty() && authority[0] == '[';
  const std::string host = bracketed ? authority : authority.substr(0, authority.rfind(':'));
  if (host.empty())
    noHost(reference);
}

} // namespace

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
  const std::string scheme = asciiLower(u.get(CURLUPART_SCHEME));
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

} // namespace transport
