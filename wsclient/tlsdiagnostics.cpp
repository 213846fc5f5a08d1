/*
 * Checks the TLS files before an exchange and explains a server certificate that was refused.
 * During the handshake onSslContext hooks onVerify and onTlsMessage into the OpenSSL context, and
 * both write into the CertificateFacts of that exchange. certificateFailure later reads those
 * facts and words the cause and the remedy in English and Turkish. The facts must therefore
 * outlive the connection that uses the context. Without ORVWS_CURL_OPENSSL only the file checks
 * and a general failure text remain.
 */
#include "wsclient/tlsdiagnostics.h"

#include "common/printable.h"
#include "common/utf8path.h"
#include "wsclient/address.h"
#include "wsclient/curlexchange.h"
#include "wsclient/transporttext.h"

#ifdef ORVWS_CURL_OPENSSL
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#endif

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

namespace transport {
namespace {

#ifdef ORVWS_CURL_OPENSSL
// The slot number is taken from OpenSSL once per process, at the first call. onSslContext stores
// under it and onVerify reads under it, so both must go through this function.
int certificateFactsIndex() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

std::string nameText(X509_NAME *name) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
  if (!bio || !name)
    return {};
  // Clearing ESC_MSB keeps letters beyond ASCII as UTF-8 instead of backslash escapes, so a
  // Turkish company name stays readable.
  X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
  char *data = nullptr;
  // data points into the BIO's own buffer and has no terminating NUL, so the text is copied by its
  // size before the BIO is freed on return.
  const long size = BIO_get_mem_data(bio.get(), &data);
  return size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
}

std::string dateText(const ASN1_TIME *time) {
  std::tm tm{};
  if (!time || ASN1_TIME_to_tm(time, &tm) != 1)
    return "?";
  char buffer[32];
  // tm_year counts from 1900 and tm_mon from 0: 130 and 0 print as 2030 and 01.
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buffer;
}

CertificateFacts::Certificate describe(X509 *cert) {
  return {nameText(X509_get_subject_name(cert)), nameText(X509_get_issuer_name(cert)),
          dateText(X509_get0_notBefore(cert)), dateText(X509_get0_notAfter(cert))};
}

// Keeps what the check saw; the verdict stays OpenSSL's.
int onVerify(int ok, X509_STORE_CTX *store) {
  // The verify callback receives no user pointer, so the facts are reached in steps: from the
  // store to its SSL, from there to the SSL_CTX, and then to the slot that onSslContext filled.
  auto *ssl = static_cast<SSL *>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  auto *facts =
      ssl ? static_cast<CertificateFacts *>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), certificateFactsIndex()))
          : nullptr;
  X509 *cert = X509_STORE_CTX_get_current_cert(store);
  if (facts && cert) {
    // Depth 0 is the server's own certificate. OpenSSL can call back several times for one
    // certificate, so the first description is kept.
    if (X509_STORE_CTX_get_error_depth(store) == 0 && !facts->leaf)
      facts->leaf = describe(cert);
    // Only the first failure is recorded, together with the certificate it concerns, so that error
    // and failed belong to each other.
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
  // A non-zero written marks a message that this side sent; only what the server sent is of
  // interest. The length test protects the read of bytes[0] below.
  if (written || !facts || length < 1)
    return;
  // The first byte of a handshake message is its type. An alert has two bytes, level and
  // description: 2 and 48 mean a fatal "unknown CA". Warnings, such as an ordinary close, are not
  // recorded.
  if (contentType == SSL3_RT_HANDSHAKE && bytes[0] == SSL3_MT_CERTIFICATE_REQUEST)
    facts->clientCertificateAsked = true;
  else if (contentType == SSL3_RT_ALERT && length >= 2 && bytes[0] == SSL3_AL_FATAL)
    facts->alertReceived = SSL_alert_desc_string_long(bytes[1]);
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
    // Other checks are named by OpenSSL's own text, which is English, so the Turkish version only
    // gets a Turkish lead-in.
    return {X509_verify_cert_error_string(error),
            std::string("doğrulama hatası: ") + X509_verify_cert_error_string(error)};
  }
}
#endif

const char *const chooseAuthority = "Şirketinizin sertifika yetkilisi dosyasını Bağlantı ayarlarında seçin.";

// One of the TLS files as the user names it: on the command line, in the settings file, in the window.
struct TlsFile {
  const char *english; // "authority file"
  const char *option;  // "--cacert"
  const char *setting; // "sertifikayetkilisi"
  const char *turkish; // "Sertifika yetkilisi dosyası"
};

constexpr TlsFile kAuthorityFile{"authority file", "--cacert", "sertifikayetkilisi", "Sertifika yetkilisi dosyası"};
constexpr TlsFile kCertificateFile{"client certificate", "--cert", "istemcisertifikasi", "İstemci sertifikası dosyası"};
constexpr TlsFile kKeyFile{"client key", "--key", "istemcianahtari", "İstemci anahtarı dosyası"};

// What keeps the file from being read, in English and Turkish; nothing when it can be read.
std::optional<std::pair<std::string, std::string>> fileProblem(const std::string &file) {
  const std::filesystem::path path = pathFromUtf8(file);
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  // A missing path can set error as well, so this case is tested first; otherwise it would be
  // described as unreachable.
  if (status.type() == std::filesystem::file_type::not_found)
    return std::pair<std::string, std::string>{"does not exist", "bulunamadı"};
  if (error)
    return std::pair<std::string, std::string>{"cannot be reached: " + error.message(), "erişilemedi"};
  if (std::filesystem::is_directory(status))
    return std::pair<std::string, std::string>{"is a folder, not a file", "bir klasör, dosya değil"};
  // The status does not tell whether this process may read the file, so it is opened to find out.
  // The stream closes on return and nothing of the content is checked.
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::pair<std::string, std::string>{"cannot be opened for reading (check its permissions)",
                                               "okunamadı; dosyanın izinlerini kontrol edin"};
  return std::nullopt;
}

// The option and setting names go only into the English text; the Turkish text speaks of the
// window's connection settings. An empty path means that the file was not given.
void checkTlsFile(const std::string &file, const TlsFile &kind) {
  if (file.empty())
    return;
  if (const auto problem = fileProblem(file))
    throw WsFailure(std::string("The ") + kind.english + " " + quoted(file) + " (" + kind.option + ", or the setting " +
                        kind.setting + ") " + problem->first +
                        "; give the path of a readable PEM file, or leave the option out",
                    std::string(kind.turkish) + " " + quoted(file) + " " + problem->second +
                        "; Bağlantı ayarlarında doğru dosyayı seçin ya da alanı boşaltın.");
}

} // namespace

void checkTlsFiles(const TransportOptions &options) {
  checkTlsFile(options.caFile, kAuthorityFile);
  // Only the key without a certificate is refused. A certificate without a key passes, since its
  // file may hold the key too.
  if (!options.clientKeyFile.empty() && options.clientCertFile.empty())
    throw WsFailure("The client key " + quoted(options.clientKeyFile) + " (" + kKeyFile.option + ", or the setting " +
                        kKeyFile.setting + ") is given without its certificate; give the certificate too (" +
                        kCertificateFile.option + ", or the setting " + kCertificateFile.setting +
                        "), or leave the key out",
                    "İstemci anahtarı " + quoted(options.clientKeyFile) +
                        " seçilmiş ama sertifikası seçilmemiş; Bağlantı ayarlarında istemci sertifikasını da seçin ya "
                        "da anahtarı kaldırın.");
  checkTlsFile(options.clientCertFile, kCertificateFile);
  checkTlsFile(options.clientKeyFile, kKeyFile);
}

#ifdef ORVWS_CURL_OPENSSL
// Called by libcurl once it has loaded the system's authorities into the context: the extra
// authority file is added to that store, never put in its place.
CURLcode onSslContext(CURL *, void *sslContext, void *userdata) {
  auto *ctx = static_cast<SSL_CTX *>(sslContext);
  auto *facts = static_cast<CertificateFacts *>(userdata);
  // The facts are stored before the handshake begins; onVerify finds no other way to them.
  SSL_CTX_set_ex_data(ctx, certificateFactsIndex(), facts);
  // The verify mode that libcurl chose is passed back unchanged and only the callback is new.
  // Another mode here would change whether a bad certificate ends the handshake.
  SSL_CTX_set_verify(ctx, SSL_CTX_get_verify_mode(ctx), onVerify);
  SSL_CTX_set_msg_callback(ctx, onTlsMessage);
  SSL_CTX_set_msg_callback_arg(ctx, facts);
  if (!facts->caFile.empty()) {
    X509_STORE *store = SSL_CTX_get_cert_store(ctx);
    if (!store || X509_STORE_load_locations(store, facts->caFile.c_str(), nullptr) != 1) {
      // The failed load leaves entries in the thread's OpenSSL error queue, where a later call
      // could mistake them for its own. The flag tells this cause apart, and the returned code
      // makes libcurl give up the transfer.
      ERR_clear_error();
      facts->caFileUnreadable = true;
      return CURLE_SSL_CACERT_BADFILE;
    }
  }
  return CURLE_OK;
}
#endif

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
  // With no recorded error this name is used only if a leaf was seen: the chain passed, so the
  // name is what failed. With neither, cert below is empty and the general text at the end is
  // returned.
  const auto [check, checkTurkish] = facts.error != 0
                                         ? checkName(facts.error)
                                         : std::pair<std::string, std::string>("name mismatch", "sunucu adı uyuşmuyor");
  // The failed certificate can be an issuer further up the chain and not the server's own, so its
  // subject need not resemble the host.
  const auto &cert = facts.error != 0 ? facts.failed : facts.leaf;
  if (cert) {
    english += " (" + check + "): subject " + printableText(cert->subject) + ", issuer " + printableText(cert->issuer) +
               ", valid " + cert->notBefore + " to " + cert->notAfter;
    turkish += " (" + checkTurkish + "): konu " + printableText(cert->subject) + ", yayıncı " +
               printableText(cert->issuer) + ", geçerlilik " + cert->notBefore + "–" + cert->notAfter + ". ";
    // The remedy depends on the cause: another address for a wrong name, the clock or a new
    // certificate for the validity dates, and an authority file for the rest.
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
  // Reached when no certificate was recorded or the build has no OpenSSL hooks; detail is then the
  // only hint at the cause.
  return {english + ": " + detail +
              "; give the file of the authority that issued it (--cacert, or the window's "
              "connection settings)",
          turkish + ". " + chooseAuthority};
}

} // namespace transport
