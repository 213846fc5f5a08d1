// orvws run against the demo server: the same body as the window, the laid-out reply, exit codes.
#include "tests/support/demoserverprocess.h"
#include "tests/support/testsupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {
struct Outcome {
  int exitCode = -1;
  QString out;
  QString err;
};

Outcome runOrvws(const QStringList &arguments, const QProcessEnvironment &environment) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(qEnvironmentVariable("ORVWS_BIN_DIR") + QStringLiteral("/orvws"), arguments);
  process.waitForFinished(60000);
  return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
          QString::fromUtf8(process.readAllStandardError())};
}
} // namespace

class TestOrvwsRun : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void runsListing();
  void outcomes_data();
  void outcomes();
  void settingsFileGivesTheRest();

private:
  DemoServerProcess demo;
  QTemporaryDir home;
  QProcessEnvironment environment;
  QString catalogue;
};

void TestOrvwsRun::initTestCase() {
  QVERIFY2(demo.start(), qPrintable(demo.errorText()));
  environment = QProcessEnvironment::systemEnvironment();
  environment.insert("HOME", home.path());
  environment.insert("DEMO_PW", "demo");
  environment.insert("BAD_PW", "yanlis");
  catalogue = qEnvironmentVariable("ORVWS_SOURCE_DIR") + "/json_files";
}

void TestOrvwsRun::runsListing() {
  const QString address = QString::fromStdString(demo.baseUrl());
  const Outcome outcome =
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
                                  << 3;
  QTest::newRow("password on the command line") << QStringList{"--password", "demo", "sis_versiyon.json"} << 1;
  QTest::newRow("no service") << QStringList{"--user", "demo"} << 1;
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
  const Outcome outcome = runOrvws(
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
  const Outcome outcome =
      runOrvws({"run", "--password-env", "DEMO_PW", "--catalogue", catalogue, "sis_versiyon.json"}, environment);
  QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.err));
  QVERIFY(outcome.out.startsWith("{'code': '200'"));
}

QTEST_GUILESS_MAIN(TestOrvwsRun)
#include "test_orvws_run.moc"
