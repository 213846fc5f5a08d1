// HTTPS through the HTTP transport against the demo server with test certificates: server certificates
// verified or refused, client certificates, and the phase times with and without TLS.
#include "tests/support/core/demoserverprocess.h"
#include "tests/support/core/testpki.h"
#include "tests/transport/transportchecks.h"
#include "wsclient/transport.h"

#include <QRegularExpression>
#include <QTest>

// Makes test authorities and certificates once, then starts a demo server for each row and
// connects to it over HTTPS. https() varies the server's certificate and the authority the client
// trusts; clientCertificates() keeps those two valid and varies what the client presents. In both,
// an empty expected text means the login must succeed, otherwise the technical and the Turkish
// texts are compared. phaseTimes() runs one exchange with TLS and one without and checks that the
// measured phases add up.
class TransportTlsTest : public QObject {
  Q_OBJECT

  TestPki pki;
  // Takes a plain C string, so callers wrap a QString in qPrintable(). That pointer is valid until
  // the end of the full expression, which covers the call.
  QString path(const char *name) const { return pki.path(name); }

private slots:
  // Qt Test runs this once before the tests, and skips them if a check here fails. The authorities
  // are made first because the certificates after them are signed by one.
  void initTestCase() {
    QVERIFY(pki.isValid());
    QVERIFY(pki.makeAuthority("ca"));
    QVERIFY(pki.makeAuthority("otherca"));
    QVERIFY(pki.makeServerCert("server", "IP:127.0.0.1,DNS:localhost"));
    QVERIFY(pki.makeServerCert("wronghost", "DNS:wronghost.invalid"));
    QVERIFY(pki.makeClientCert("client", "ca"));
    // The third argument is the passphrase that encrypts the key; the rows in
    // clientCertificates_data() must use the same one to succeed.
    QVERIFY(pki.makeClientCert("lockedclient", "ca", "kilit-parola"));
    QVERIFY(pki.makeClientCert("strangerclient", "otherca"));
  }

  void https_data() {
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<QString>("authority");
    QTest::addColumn<QString>("expected");    // empty: accepted
    QTest::addColumn<QStringList>("turkish"); // parts of the Turkish line
    // Parts of the Turkish text shared by the two rows in which the server's certificate is good
    // but the client does not trust its issuer.
    const QStringList signedByCa{"konu CN=server", "yayıncı CN=OrvWS ca", "geçerlilik 20",
                                 "Şirketinizin sertifika yetkilisi dosyasını Bağlantı ayarlarında seçin."};
    QTest::newRow("valid certificate") << "server"
                                       << "ca.pem"
                                       << "" << QStringList{};
    QTest::newRow("wrong host name") << "wronghost"
                                     << "ca.pem"
                                     << "does not verify (name mismatch): subject CN=wronghost, issuer CN=OrvWS ca"
                                     << QStringList{"(sunucu adı uyuşmuyor)", "konu CN=wronghost",
                                                    "adresi sertifikadaki adla yazın"};
    // With no authority given, caFile stays unset and the system's own store is used, which does
    // not know the test authority.
    QTest::newRow("unknown authority (system store)")
        << "server"
        << ""
        << "does not verify (unknown issuer): subject CN=server, issuer CN=OrvWS ca, valid 20"
        << QStringList{"sertifikası doğrulanamadı (bilinmeyen yayıncı)"} + signedByCa;
    QTest::newRow("unknown authority (other)") << "server"
                                               << "otherca.pem"
                                               << "does not verify (unknown issuer)" << signedByCa;
    // The authority's own certificate serves as the server's. It signed itself, so subject and
    // issuer are the same and the failure is named differently from an unknown issuer.
    QTest::newRow("self-signed") << "otherca"
                                 << ""
                                 << "does not verify (self-signed): subject CN=OrvWS otherca, issuer CN=OrvWS otherca"
                                 << QStringList{"(kendinden imzalı)", "Bağlantı ayarlarında"};
    // A signing request is not a certificate. The message must blame the chosen file, not the
    // server.
    QTest::newRow("authority file that is no certificate")
        << "server"
        << "server.csr"
        << "server.csr\" cannot be read as PEM certificates" << QStringList{"okunamadı", "Bağlantı ayarlarında"};
  }

  void https() {
    QFETCH(QString, certificate);
    QFETCH(QString, authority);
    QFETCH(QString, expected);
    QFETCH(QStringList, turkish);
    DemoServerProcess server;
    QVERIFY2(server.start({"--tls-cert", path(qPrintable(certificate + ".pem")), "--tls-key",
                           path(qPrintable(certificate + ".key"))}),
             qPrintable(server.errorText()));
    // rfind() with position 0 can match just at the start, so this is a "starts with" test. The
    // address matters too: it is what the certificate's names are compared with.
    QVERIFY(server.baseUrl().rfind("https://127.0.0.1:", 0) == 0);
    TransportOptions options;
    // Left unset when the row names no authority, rather than set to a path that does not exist.
    if (!authority.isEmpty())
      options.caFile = path(qPrintable(authority)).toStdString();
    const std::string login =
        R"({"login": {"username": "demo", "password": "demo", "disconnect_same_user": true, "lang": "tr"}})";
    if (expected.isEmpty()) {
      // baseUrl() already ends with a slash, so the path is added without one.
      const std::string reply = postRequestGetResult(server.baseUrl() + "sis/json", login, options);
      QVERIFY2(reply.rfind("{\"code\": \"200\"", 0) == 0, reply.c_str());
    } else {
      const QString text = failureOf(server.baseUrl() + "sis/json", options);
      CHECK_FAILURE(text);
      QVERIFY2(text.contains(expected), qPrintable(text));
      for (const QString &part : turkish)
        QVERIFY2(lastUserText.contains(part), qPrintable(lastUserText));
    }
  }

  // The demo server asks for a client certificate issued by the test authority.
  void clientCertificates_data() {
    QTest::addColumn<QString>("certificate"); // empty: none
    QTest::addColumn<QString>("passphrase");
    QTest::addColumn<QString>("expected"); // empty: accepted
    QTest::addColumn<QString>("turkish");
    // The server's own certificate verifies in all these rows, as caFile is the right authority,
    // so a failure here comes from the client's certificate.
    QTest::newRow("none") << ""
                          << ""
                          << "asks for a client certificate"
                          << "istemci sertifikası istiyor";
    QTest::newRow("issued by the server's authority") << "client"
                                                      << ""
                                                      << ""
                                                      << "";
    QTest::newRow("encrypted key with its passphrase") << "lockedclient"
                                                       << "kilit-parola"
                                                       << ""
                                                       << "";
    // The key cannot be decrypted with this passphrase, so the message speaks of the client's own
    // files and not of a refusal by the server.
    QTest::newRow("encrypted key, wrong passphrase") << "lockedclient"
                                                     << "yanlış"
                                                     << "client certificate or its key cannot be used"
                                                     << "anahtarın parolasını kontrol edin";
    // The certificate and key are usable, but otherca signed them while the server accepts those
    // signed by ca. Here the refusal comes from the server.
    QTest::newRow("issued by another authority") << "strangerclient"
                                                 << ""
                                                 << "refused the client certificate"
                                                 << "istemci sertifikasını kabul etmedi";
  }

  void clientCertificates() {
    QFETCH(QString, certificate);
    QFETCH(QString, passphrase);
    QFETCH(QString, expected);
    QFETCH(QString, turkish);
    DemoServerProcess server;
    QVERIFY2(server.start({"--tls-cert", path("server.pem"), "--tls-key", path("server.key"), "--tls-client-ca",
                           path("ca.pem")}),
             qPrintable(server.errorText()));
    TransportOptions options;
    options.caFile = path("ca.pem").toStdString();
    // Without a certificate the key and passphrase stay unset too. With one, the passphrase is
    // passed even when empty, as for the unencrypted key of "client".
    if (!certificate.isEmpty()) {
      options.clientCertFile = path(qPrintable(certificate + ".pem")).toStdString();
      options.clientKeyFile = path(qPrintable(certificate + ".key")).toStdString();
      options.clientKeyPassphrase = passphrase.toStdString();
    }
    const std::string login = R"({"login": {"username": "demo", "password": "demo"}})";
    if (expected.isEmpty()) {
      const std::string reply = postRequestGetResult(server.baseUrl() + "sis/json", login, options);
      QVERIFY2(reply.rfind("{\"code\": \"200\"", 0) == 0, reply.c_str());
    } else {
      const QString text = failureOf(server.baseUrl() + "sis/json", options);
      CHECK_FAILURE(text);
      QVERIFY2(text.contains(expected), qPrintable(text));
      QVERIFY2(lastUserText.contains(turkish), qPrintable(lastUserText));
    }
  }

  void phaseTimes_data() {
    QTest::addColumn<bool>("tls");
    QTest::newRow("http") << false;
    QTest::newRow("https") << true;
  }

  void phaseTimes() {
    QFETCH(bool, tls);
    DemoServerProcess server;
    QStringList arguments;
    // Without these arguments the demo server speaks plain HTTP. The authority file below is set
    // in both rows; plain HTTP has no certificate to check with it.
    if (tls)
      arguments = QStringList{"--tls-cert", path("server.pem"), "--tls-key", path("server.key")};
    QVERIFY2(server.start(arguments), qPrintable(server.errorText()));
    TransportOptions options;
    options.caFile = path("ca.pem").toStdString();
    // The login has no password. Only the timing of the reply is examined, not whether the login
    // worked.
    const HttpReply reply =
        postRequestGetReply(server.baseUrl() + "sis/json", R"({"login": {"username": "demo"}})", options);
    const PhaseTimes &t = reply.timing;
    for (const double phase : {t.dns, t.connect, t.tls, t.request, t.firstByte, t.transfer})
      QVERIFY2(phase >= 0 && phase <= t.total, qPrintable(QString::fromStdString(timingLine(t))));
    QVERIFY(t.total > 0);
    // The six phases must cover the total without gaps or overlaps. The tolerance of 10
    // microseconds allows for rounding; comparing the doubles exactly would be too strict.
    QVERIFY(qAbs(t.dns + t.connect + t.tls + t.request + t.firstByte + t.transfer - t.total) < 1e-5);
    // The TLS phase must be above zero with HTTPS and exactly zero without it.
    QCOMPARE(t.tls > 0, tls);
    const QString line = QString::fromStdString(timingLine(t));
    // The pattern is anchored at both ends, so nothing may be added to the line. It lists five
    // phases and the total; t.request is measured but not shown, so the printed numbers need not
    // add up to the total.
    QVERIFY2(QRegularExpression("^dns \\d+\\.\\d{3} s, connect \\d+\\.\\d{3} s, tls \\d+\\.\\d{3} s, first byte "
                                "\\d+\\.\\d{3} s, transfer \\d+\\.\\d{3} s, total \\d+\\.\\d{3} s$")
                 .match(line)
                 .hasMatch(),
             qPrintable(line));
  }
};

QTEST_GUILESS_MAIN(TransportTlsTest)
#include "test_transport_tls.moc"
