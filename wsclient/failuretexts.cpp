/*
 * Words the failures of an exchange as a pair of messages, English first and Turkish second.
 * curlFailure serves perform once a transfer has ended with an error code, after body failures and
 * the passed deadline have been taken out there. It narrows the cause in a fixed order: a refused
 * client certificate, then over-long headers, then a switch on the code. Besides the code it
 * weighs libcurl's text and the marks that the callbacks left in the Exchange, so that one code
 * can lead to different advice.
 */
#include "wsclient/failuretexts.h"

#include "common/bytelimit.h"
#include "wsclient/address.h"
#include "wsclient/curlexchange.h"
#include "wsclient/tlsdiagnostics.h"
#include "wsclient/transporttext.h"

#include <string>

namespace transport {
namespace {

// Uses the largest unit that divides the value exactly, so nothing is rounded: 60000 gives "1
// minute", 120000 "2 minutes", 90000 "90 s" and 1500 "1500 ms".
std::string formatDuration(long long ms) {
  if (ms >= 60000 && ms % 60000 == 0)
    return std::to_string(ms / 60000) + (ms == 60000 ? " minute" : " minutes");
  // Zero ends here too, as "0 s", because the minute test asks for at least 60000.
  if (ms % 1000 == 0)
    return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

// Keeps the same thresholds as formatDuration, so both languages name the same amount; a change to
// one belongs in the other. Turkish nouns stay singular after a number, so there is no plural
// branch.
std::string formatDurationTurkish(long long ms) {
  if (ms >= 60000 && ms % 60000 == 0)
    return std::to_string(ms / 60000) + " dakika";
  if (ms % 1000 == 0)
    return std::to_string(ms / 1000) + " saniye";
  return std::to_string(ms) + " milisaniye";
}

} // namespace

// A const object at namespace scope would be private to its file; the extern declaration in the
// included header is what lets others link to it.
const char *const checkAddress = "Adresi kontrol edin; http://sunucu:port/ biçiminde olmalı.";

// Returns the failure and leaves the throwing to its callers: onBody for a body kept as sent, and
// GunzipStream for decoded output. Both must throw it where onBody's handler can catch it.
WsFailure tooLarge(size_t limit) {
  const std::string shown = byteLimitText(limit);
  return {"The reply is larger than " + shown + " (the reply limit); reading stopped there",
          "Sunucunun cevabı " + shown +
              " sınırını aştı; okuma sınırda durduruldu. Daha az kayıt döndüren bir istek deneyin ya da sınırı "
              "ayarlardaki \"cevapsiniri\" değeriyle yükseltin."};
}

// The limit is also handed on as a number, the third value, beside the two texts that show it in
// words.
WsDeadlinePassed deadlinePassed(const Target &target, long long deadlineMs) {
  const std::string at = quoted(target.shown);
  return {"The server at " + at + " did not finish its reply within " + formatDuration(deadlineMs) +
              " (the whole-exchange limit); raise the limit with --timeout or the setting zamansiniri",
          at + " adresindeki sunucu cevabını " + formatDurationTurkish(deadlineMs) +
              " içinde bitirmedi; iletişim bu sınırda kesildi. Sunucu bu kadar yavaşsa sınırı ayarlardaki "
              "\"zamansiniri\" değeriyle (saniye; 0 sınırsız) yükseltin.",
          deadlineMs};
}

// The failure of an exchange that curl ended with rc.
WsFailure curlFailure(CURLcode rc, const char *errorBuffer, const Target &target, const Exchange &ex,
                      const TransportOptions &options) {
  // libcurl's text may quote what the server sent.
  const std::string detail = printableText(oneLine(errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc)));
  // Messages show target.shown, while the transfer itself ran on target.url.
  const std::string at = quoted(target.shown);
  // A server that asked for a client certificate and then ended the connection refused the one it got,
  // or the lack of one.
  bool clientCertificateRefused =
      rc == CURLE_SSL_CONNECT_ERROR || rc == CURLE_RECV_ERROR || rc == CURLE_SEND_ERROR || rc == CURLE_GOT_NOTHING;
#ifdef ORVWS_CURL_OPENSSL
  // The codes alone are too general: a receive error counts as a refusal only if the server had
  // asked for a certificate during the handshake. Otherwise it goes on to the switch and reads as
  // a broken connection.
  clientCertificateRefused = clientCertificateRefused && ex.certificate.clientCertificateAsked;
#else
  // The handshake hook that fills ex.certificate is installed only in the OpenSSL build, so here
  // the wording of libcurl's message has to decide.
  clientCertificateRefused = clientCertificateRefused && (detail.find("certificate required") != std::string::npos ||
                                                          detail.find("alert") != std::string::npos);
#endif
  // Has to come before the switch, where the same four codes have broader texts that would hide
  // the certificate advice.
  if (clientCertificateRefused) {
#ifdef ORVWS_CURL_OPENSSL
    // The server's alert says more than the broken connection that libcurl reports.
    const std::string why = ex.certificate.alertReceived.empty() ? detail : "alert " + ex.certificate.alertReceived;
#else
    const std::string &why = detail;
#endif
    // The same refusal has two remedies: with no certificate configured the user must choose one,
    // with one configured a different one is needed.
    if (options.clientCertFile.empty())
      return {"The server at " + at + " asks for a client certificate: " + why,
              at + " adresindeki sunucu bir istemci sertifikası istiyor; sertifikayı ve anahtarını Bağlantı "
                   "ayarlarında seçin."};
    return {"The server at " + at + " refused the client certificate: " + why,
            at + " adresindeki sunucu istemci sertifikasını kabul etmedi; sunucunun tanıdığı bir yetkilinin verdiği "
                 "sertifikayı Bağlantı ayarlarında seçin."};
  }
  // libcurl keeps a header line to 100 KiB and all headers of a reply to 300 KiB; past that it reports
  // running out of memory (an over-long line) or a receive error.
  const bool headersTooLong = (rc == CURLE_OUT_OF_MEMORY && !ex.bodyStarted) ||
                              (rc == CURLE_RECV_ERROR && detail.find("response headers") != std::string::npos);
  // bodyStarted separates the two meanings of the out-of-memory code: before the first body byte
  // it is taken as an over-long header line, after it as a real shortage, which the switch
  // reports.
  if (headersTooLong)
    return {"The server at " + at +
                " sent a header line longer than 100 KiB (or headers longer than 300 KiB in all), more than a web "
                "service reply ever has; check that the address and port belong to the web service",
            at + " adresindeki sunucu okunamayacak kadar uzun bir başlık (header) satırı gönderdi; bu bir web servisi "
                 "cevabı değil. Adresin ve port numarasının web servisine ait olduğunu kontrol edin, sürerse sunucu "
                 "yöneticisine bildirin."};
  // Every branch returns, the default included, so nothing is needed after the switch.
  switch (rc) {
  case CURLE_UNSUPPORTED_PROTOCOL:
    // The addresses were checked before: here libcurl speaks of the reply's status line.
    if (!ex.statusLineSeen && detail.find("HTTP/0.9") != std::string::npos)
      return {"The server at " + at + " did not answer with an HTTP status line",
              at + " adresindeki sunucu HTTP ile cevap vermedi; adresin ve port numarasının web servisine ait "
                   "olduğunu kontrol edin."};
    // Tried after the HTTP/0.9 test, which covers a peer that sent no status line at all; here
    // there was one that libcurl could not accept.
    if (detail.find("response") != std::string::npos)
      return {"The server at " + at + " sent an invalid status line (" + detail +
                  "): a reply starts with HTTP/1.x and a three-digit status code; check that the address and port "
                  "belong to the web service",
              at +
                  " adresindeki sunucunun cevabındaki durum satırı geçersiz (durum kodu üç haneli bir sayı değil ya da "
                  "HTTP sürümü bilinmiyor); adresin ve port numarasının web servisine ait olduğunu kontrol edin, "
                  "sürerse sunucu yöneticisine bildirin."};
    return {"The address " + at + " has an unknown scheme: " + detail,
            at + " adresinin şeması desteklenmiyor; adres http:// ya da https:// ile başlamalı."};
  case CURLE_URL_MALFORMAT:
    // The Turkish sentence is completed by checkAddress, which shows the expected form of an
    // address.
    return {"The address " + at + " cannot be parsed: " + detail, at + " adresi okunamadı. " + checkAddress};
  case CURLE_COULDNT_RESOLVE_HOST:
    // Only the host is named, as port and path play no part in a name lookup.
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
  // perform sets no time limit in libcurl but the one for connecting, which covers the TLS
  // handshake as well. The idle and whole-exchange limits act through onProgress and arrive as an
  // aborted callback, so connectTimeoutMs is the right figure here.
  case CURLE_OPERATION_TIMEDOUT:
    return {"No connection to " + at + " within " + formatDuration(options.connectTimeoutMs) + ": " + detail,
            at + " adresine " + formatDurationTurkish(options.connectTimeoutMs) +
                " içinde bağlanılamadı; sunucunun çalıştığını ve ağ bağlantınızı kontrol edin."};
  case CURLE_ABORTED_BY_CALLBACK:
    // Both limits of onProgress end with this same code. perform has already dealt with the
    // deadline, so the flag only has to tell a silent server from another abort.
    if (ex.idleExpired)
      return {"The server at " + at + " sent nothing for " + formatDuration(options.idleTimeoutMs),
              at + " adresindeki sunucu " + formatDurationTurkish(options.idleTimeoutMs) +
                  " boyunca hiçbir şey göndermedi; biraz sonra yeniden deneyin."};
    return {"The exchange with " + at + " was aborted", at + " ile iletişim yarıda kesildi; yeniden deneyin."};
  case CURLE_PEER_FAILED_VERIFICATION:
  case CURLE_SSL_ISSUER_ERROR:
  case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    // Needs the whole exchange, because the facts gathered during the certificate check are kept
    // in it.
    return certificateFailure(target, ex, detail);
  case CURLE_SSL_CACERT_BADFILE:
    return {"The authority file " + quoted(options.caFile) + " cannot be read as PEM certificates: " + detail,
            "Sertifika yetkilisi dosyası " + quoted(options.caFile) +
                " okunamadı; Bağlantı ayarlarında PEM biçiminde bir sertifika dosyası seçin."};
  // The code does not say whether the certificate, the key or the passphrase was at fault, so the
  // advice names all of them.
  case CURLE_SSL_CERTPROBLEM:
    return {"The client certificate or its key cannot be used: " + detail,
            "İstemci sertifikası ya da anahtarı kullanılamadı; Bağlantı ayarlarındaki dosyaları ve anahtarın "
            "parolasını kontrol edin."};
  case CURLE_SSL_CONNECT_ERROR:
    return {"The secure connection to " + at + " failed: " + detail,
            at + " ile güvenli bağlantı kurulamadı; adresin https ile doğru porta gittiğini kontrol edin."};
  // Since perform throws this, a body cut short of its announced length is not passed on as a
  // complete reply.
  case CURLE_PARTIAL_FILE:
    return {"The reply body from " + at + " is shorter than its Content-Length: " + detail,
            at + " adresinden gelen cevap eksik kaldı (bildirilen uzunluktan kısa); yeniden deneyin."};
  case CURLE_GOT_NOTHING:
    return {"The connection to " + at + " was closed without a reply",
            at + " adresindeki sunucu cevap vermeden bağlantıyı kapattı; adresin web servisine ait olduğunu kontrol "
                 "edin."};
  // What is left for these codes is a plain network break; certificate refusals and oversized
  // headers have returned above.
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
  // The Turkish line carries the numeric code in place of libcurl's English text, so that an
  // unlisted failure can still be identified.
  default:
    return {"The exchange with " + at + " failed: " + detail, at + " ile iletişim başarısız oldu (curl hata kodu " +
                                                                  std::to_string(static_cast<int>(rc)) +
                                                                  "); yeniden deneyin."};
  }
}

} // namespace transport
