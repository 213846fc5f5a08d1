// orvws run against the demo server: the same body as the window, the laid-out reply, exit codes.
#include "tests/support/core/demoserverprocess.h"
#include "tests/support/core/orvwsprocess.h"
#include "tests/support/core/testpki.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

class TestOrvwsRun : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void runsListing();
  void outcomes_data();
  void outcomes();
  void settingsFileGivesTheRest();
  void trustAndClientCertificates_data();
  void trustAndClientCertificates();
  void timingLine();
  void sessionIdMaskedInANotationFailure();
  void optionMisuse_data();
  void optionMisuse();

private:
  TestPki pki;
  DemoServerProcess demo;
  QTemporaryDir home;
  QProcessEnvironment environment;
  QString catalogue;
};

void TestOrvwsRun::initTestCase() {
  QVERIFY2(demo.start(), qPrintable(demo.errorText()));
  environment = orvwsTestEnvironment(home.path());
  environment.insert("BAD_PW", "yanlis");
  environment.insert("KEY_PW", "kilit-parola");
  environment.insert("API_KEY", "anahtar-123");
  catalogue = qEnvironmentVariable("ORVWS_SOURCE_DIR") + "/json_files";
  QVERIFY(pki.makeAuthority("ca"));
  QVERIFY(pki.makeServerCert("server", "IP:127.0.0.1"));
  QVERIFY(pki.makeServerCert("wronghost", "DNS:wronghost.invalid"));
  QVERIFY(pki.makeClientCert("client", "ca"));
  QVERIFY(pki.makeClientCert("lockedclient", "ca", "kilit-parola"));
}

void TestOrvwsRun::runsListing() {
  const QString address = QString::fromStdString(demo.baseUrl());
  const ProcessOutcome outcome =
      runOrvws({"run", "--address", address, "--user", "demo", "--password-env", "DEMO_PW", "--firm", "1", "--period",
                "1", "--catalogue", catalogue, "scf_carikart_listele.json"},
               environment);
  QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.err));
  QVERIFY(outcome.out.startsWith("{'code': '200',"));
  QVERIFY2(QRegularExpression(R"(^\d+ sonuç bulundu\. \d+\.\d{4} saniye sürdü\. \d+\.\d{2} Kilobyte\.\n$)")
               .match(outcome.err)
               .hasMatch(),
           qPrintable(outcome.err));
  // The same body as the window sends, and the session was ended afterwards.
  const std::string sent = demo.lastRequest("/scf/json");
  QVERIFY(sent.find("\"firma_kodu\": 1, \"donem_kodu\": 1") != std::string::npos);
  QVERIFY(demo.lastRequest("/sis/json").rfind("{\"logout\": {\"session_id\": \"", 0) == 0);
}

void TestOrvwsRun::outcomes_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<int>("exitCode");
  QTest::newRow("wrong password") << QStringList{"--user", "demo", "--password-env", "BAD_PW", "sis_versiyon.json"}
                                  << 2;
  QTest::newRow("password on the command line") << QStringList{"--password", "demo", "sis_versiyon.json"} << 64;
  QTest::newRow("no service") << QStringList{"--user", "demo"} << 64;
  QTest::newRow("reply limit of zero") << QStringList{"--max-reply-mb", "0", "sis_versiyon.json"} << 64;
  QTest::newRow("both API key options") << QStringList{"--api-key", "a", "--api-key-env", "API_KEY",
                                                       "sis_versiyon.json"}
                                        << 64;
  QTest::newRow("API key from the environment")
      << QStringList{"--user", "demo", "--password-env", "DEMO_PW", "--api-key-env", "API_KEY", "sis_versiyon.json"}
      << 0;
  QTest::newRow("API key variable not set")
      << QStringList{"--user", "demo", "--password-env", "DEMO_PW", "--api-key-env", "NO_SUCH_VAR", "sis_versiyon.json"}
      << 2;
  QTest::newRow("unknown template") << QStringList{"--user", "demo", "--password-env", "DEMO_PW", "yok.json"} << 2;
  QTest::newRow("template path") << QStringList{"--user",   "demo",   "--password-env",
                                                "DEMO_PW",  "--firm", "1",
                                                "--period", "1",      "CATALOGUE/sis/sis_genel/sis_versiyon.json"}
                                 << 0;
}

void TestOrvwsRun::outcomes() {
  QFETCH(QStringList, arguments);
  QFETCH(int, exitCode);
  arguments.replaceInStrings("CATALOGUE", catalogue);
  const ProcessOutcome outcome = runOrvws(
      QStringList{"run", "--address", QString::fromStdString(demo.baseUrl()), "--catalogue", catalogue} + arguments,
      environment);
  QVERIFY2(outcome.exitCode == exitCode, qPrintable(outcome.err));
  QVERIFY(!outcome.err.contains("yanlis"));
}

void TestOrvwsRun::settingsFileGivesTheRest() {
  QFile file(home.path() + "/.orvwstester.conf");
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(
      QStringLiteral(
          "[Ayarlar]\nwsadres = %1\nkullaniciadi = demo\nfirmakodu = 1\ndonemkodu = 1\nfontsize = 14\nlang = tr\n\n")
          .arg(QString::fromStdString(demo.baseUrl()))
          .toUtf8());
  file.close();
  const ProcessOutcome outcome =
      runOrvws({"run", "--password-env", "DEMO_PW", "--catalogue", catalogue, "sis_versiyon.json"}, environment);
  QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.err));
  QVERIFY(outcome.out.startsWith("{'code': '200'"));
}

void TestOrvwsRun::trustAndClientCertificates_data() {
  QTest::addColumn<QString>("certificate"); // the server's
  QTest::addColumn<bool>("askClient");      // the server wants a client certificate from "ca"
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("expected"); // in standard error
  QTest::newRow("own authority not given") << "server" << false << QStringList{} << 2
                                           << "does not verify (unknown issuer): subject CN=server, issuer CN=OrvWS ca";
  QTest::newRow("own authority given") << "server" << false << QStringList{"--cacert", "PKI/ca.pem"} << 0 << "";
  QTest::newRow("another host name") << "wronghost" << false << QStringList{"--cacert", "PKI/ca.pem"} << 2
                                     << "does not verify (name mismatch)";
  QTest::newRow("client certificate missing")
      << "server" << true << QStringList{"--cacert", "PKI/ca.pem"} << 2 << "asks for a client certificate";
  QTest::newRow("client certificate given")
      << "server" << true
      << QStringList{"--cacert", "PKI/ca.pem", "--cert", "PKI/client.pem", "--key", "PKI/client.key"} << 0 << "";
  QTest::newRow("encrypted key, passphrase from the environment")
      << "server" << true << QStringList{"--cacert", "PKI/ca.pem",           "--cert",         "PKI/lockedclient.pem",
                                         "--key",    "PKI/lockedclient.key", "--key-pass-env", "KEY_PW"}
      << 0 << "";
}

void TestOrvwsRun::trustAndClientCertificates() {
  QFETCH(QString, certificate);
  QFETCH(bool, askClient);
  QFETCH(QStringList, arguments);
  QFETCH(int, exitCode);
  QFETCH(QString, expected);
  DemoServerProcess server;
  QStringList serverArguments{"--tls-cert", pki.path(certificate + ".pem"), "--tls-key",
                              pki.path(certificate + ".key")};
  if (askClient)
    serverArguments += QStringList{"--tls-client-ca", pki.path("ca.pem")};
  QVERIFY2(server.start(serverArguments), qPrintable(server.errorText()));
  arguments.replaceInStrings("PKI/", pki.path("") + "/");
  const ProcessOutcome outcome =
      runOrvws(QStringList{"run", "--address", QString::fromStdString(server.baseUrl()), "--user", "demo",
                           "--password-env", "DEMO_PW", "--catalogue", catalogue} +
                   arguments + QStringList{"sis_versiyon.json"},
               environment);
  QVERIFY2(outcome.exitCode == exitCode, qPrintable(outcome.err));
  QVERIFY2(outcome.err.contains(expected), qPrintable(outcome.err));
  if (exitCode == 0)
    QVERIFY(outcome.out.startsWith("{'code': '200'"));
}

void TestOrvwsRun::timingLine() {
  const ProcessOutcome outcome =
      runOrvws({"run", "--address", QString::fromStdString(demo.baseUrl()), "--user", "demo", "--password-env",
                "DEMO_PW", "--catalogue", catalogue, "--timing", "sis_versiyon.json"},
               environment);
  QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.err));
  const QStringList lines = outcome.err.split('\n', Qt::SkipEmptyParts);
  QCOMPARE(lines.size(), 2);
  const auto match = QRegularExpression(R"(^dns (\d+\.\d{3}) s, connect (\d+\.\d{3}) s, tls 0\.000 s, first byte )"
                                        R"((\d+\.\d{3}) s, transfer (\d+\.\d{3}) s, total (\d+\.\d{3}) s$)")
                         .match(lines[1]);
  QVERIFY2(match.hasMatch(), qPrintable(lines[1]));
  QVERIFY(match.captured(3).toDouble() <= match.captured(5).toDouble());
}

void TestOrvwsRun::sessionIdMaskedInANotationFailure() {
  QTemporaryDir templates;
  QVERIFY(QDir(templates.path()).mkpath("sis/sis_genel"));
  QFile file(templates.path() + "/sis/sis_genel/sis_bozuk.json");
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write("{'bozuk': {'session_id': x{session_id}}}\n"); // one word with the identifier in it
  file.close();
  const ProcessOutcome outcome = runOrvws({"run", "--address", QString::fromStdString(demo.baseUrl()), "--user", "demo",
                                           "--password-env", "DEMO_PW", file.fileName()},
                                          environment);
  QCOMPARE(outcome.exitCode, 2);
  QVERIFY2(outcome.err.contains("unknown word 'x********'"), qPrintable(outcome.err));
}

// TLS options that cannot do what was asked, and limits that cannot be read, say so before anything
// is sent.
void TestOrvwsRun::optionMisuse_data() {
  QTest::addColumn<QString>("address"); // HTTPS: an https address where nobody listens; DEMO: the demo server
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("expected");
  QTest::newRow("--cacert file missing")
      << "HTTPS" << QStringList{"--cacert", "PKI/yok.pem"} << 2
      << "The authority file \"PKI/yok.pem\" (--cacert, or the setting sertifikayetkilisi) does not exist";
  QTest::newRow("--cert file missing")
      << "HTTPS" << QStringList{"--cert", "PKI/yok.pem", "--key", "PKI/client.key"} << 2
      << "The client certificate \"PKI/yok.pem\" (--cert, or the setting istemcisertifikasi) does not exist";
  QTest::newRow("--key file missing")
      << "HTTPS" << QStringList{"--cert", "PKI/client.pem", "--key", "PKI/yok.key"} << 2
      << "The client key \"PKI/yok.key\" (--key, or the setting istemcianahtari) does not exist";
  QTest::newRow("--key without --cert") << "HTTPS" << QStringList{"--key", "PKI/client.key"} << 64
                                        << "orvws run: --key needs --cert";
  QTest::newRow("--cacert with http://") << "DEMO" << QStringList{"--cacert", "PKI/ca.pem"} << 64
                                         << "orvws run: --cacert, --cert, --key and --key-pass-env apply to "
                                            "https:// addresses only";
  QTest::newRow("--cert and --key with http://")
      << "DEMO" << QStringList{"--cert", "PKI/client.pem", "--key", "PKI/client.key"} << 64
      << "apply to https:// addresses only";
  QTest::newRow("--timeout not a number") << "DEMO" << QStringList{"--timeout", "lang"} << 64
                                          << "orvws run: --timeout needs a number of seconds (0 for no limit)";
  QTest::newRow("--timeout below zero") << "DEMO" << QStringList{"--timeout=-1"} << 64
                                        << "--timeout needs a number of seconds";
  QTest::newRow("--timeout of no limit") << "DEMO" << QStringList{"--timeout", "0"} << 0 << "";
}

void TestOrvwsRun::optionMisuse() {
  QFETCH(QString, address);
  QFETCH(QStringList, arguments);
  QFETCH(int, exitCode);
  QFETCH(QString, expected);
  address = address == "DEMO" ? QString::fromStdString(demo.baseUrl()) : "https://127.0.0.1:1/";
  arguments.replaceInStrings("PKI/", pki.path("") + "/");
  expected.replace("PKI/", pki.path("") + "/");
  const ProcessOutcome outcome = runOrvws(QStringList{"run", "--address", address, "--user", "demo", "--password-env",
                                                      "DEMO_PW", "--catalogue", catalogue} +
                                              arguments + QStringList{"sis_versiyon.json"},
                                          environment);
  QVERIFY2(outcome.exitCode == exitCode, qPrintable(outcome.err));
  QVERIFY2(outcome.err.contains(expected), qPrintable(outcome.err));
}

QTEST_GUILESS_MAIN(TestOrvwsRun)
#include "test_orvws_run.moc"
