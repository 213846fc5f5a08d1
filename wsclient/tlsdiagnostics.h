#pragma once

// What the transport's certificate check saw, and its failure descriptions; callers use
// wsclient/transport.h.

#include "common/failure.h"
#include "wsclient/transport.h"

#include <curl/curl.h>

#include <optional>
#include <string>

namespace transport {

struct Exchange;
struct Target;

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

#ifdef ORVWS_CURL_OPENSSL
// The CURLOPT_SSL_CTX_FUNCTION of an exchange; its data is the exchange's CertificateFacts, which
// the certificate check and the server's handshake messages fill in.
CURLcode onSslContext(CURL *, void *sslContext, void *userdata);
#endif

// Before an https exchange: each TLS file that is given must be a readable file, and a client key needs
// its certificate. Throws WsFailure naming the file, its option and its setting.
void checkTlsFiles(const TransportOptions &options);

// A server certificate that does not verify: which check failed, on which certificate, and what to do.
WsFailure certificateFailure(const Target &target, const Exchange &ex, const std::string &detail);

} // namespace transport
