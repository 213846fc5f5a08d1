// orvws run over many templates against the demo server: the result lines and reports, the checks
// of code and time, and a login template's secrets kept out of them.
#include "tests/batch/batchrunfixture.h"
#include "tests/support/core/rawserver.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

class TestOrvwsBatch : public OrvwsBatchFixture {
  Q_OBJECT

private slots:
  void initTestCase() { setUp(); }

  void wholeCatalogueWithReports() {
    QTemporaryDir reports;
    const ProcessOutcome outcome =
        run({"--all", "--junit", reports.filePath("junit.xml"), "--json=" + reports.filePath("runs.json")});
    QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.err));
    QCOMPARE(outcome.out, QString());     // no replies on standard output in a batch
    QVERIFY(!outcome.err.contains('\r')); // no progress line off a terminal
    QVERIFY2(outcome.err.contains(QRegularExpression("^scf_carikart_listele\\.json +passed +200 +\\d+\\.\\d{3} s +"
                                                     "\\d+\\.\\d{2} KB +\\d+ records$",
                                                     QRegularExpression::MultilineOption)),
             qPrintable(outcome.err));
    QVERIFY(outcome.err.contains(
        QRegularExpression("^scf_carikart_sil\\.json +skipped +writes data", QRegularExpression::MultilineOption)));
    QVERIFY(outcome.err.contains(QRegularExpression("8 passed, 0 failed, 0 errors, 8 skipped in \\d+\\.\\d\\d s\n$")));

    const int templates = 16; // the shipped catalogue
    const Junit junit = readJunit(reports.filePath("junit.xml"));
    QCOMPARE(junit.counts["tests"], templates);
    QCOMPARE(junit.counts["skipped"], 8);
    QCOMPARE(junit.counts["failures"], 0);
    QCOMPARE(junit.counts["errors"], 0);
    QCOMPARE(junit.counts.value("xml errors"), 0);
    QCOMPARE(junit.cases.first(), "bcs_banka_listele.json"); // the tree's order
    QCOMPARE(junit.cases.last(), "sis_yetkili_firma_donem_sube_depo.json");

    const QJsonObject json = readJson(reports.filePath("runs.json"));
    QCOMPARE(json["passed"].toInt(), 8);
    const QJsonArray runs = json["runs"].toArray();
    QCOMPARE(runs.size(), templates);
    for (const QJsonValue &value : runs) {
      const QJsonObject runObject = value.toObject();
      if (runObject["outcome"] != "passed")
        continue;
      QCOMPARE(runObject["code"].toString(), "200");
      QCOMPARE(runObject["httpStatus"].toInt(), 200);
      QVERIFY(runObject["replyBytes"].toInt() > 0);
      QVERIFY(runObject["phases"].toObject()["total"].toDouble() > 0);
      QCOMPARE(runObject["records"].isDouble(), runObject["service"].toString().contains("_listele"));
    }
    QVERIFY(demo.lastRequest("/sis/json").rfind("{\"logout\": {\"session_id\": \"", 0) == 0);
  }

  void checks_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("expected"); // in standard error
    QTest::newRow("another code expected")
        << QStringList{"--expect-code", "201", "sis_versiyon.json", "sis_yetkili_firma_donem_sube_depo.json"} << 1
        << "code '200', expected '201'";
    QTest::newRow("too slow") << QStringList{"--max-time=0.000001", "sis_versiyon.json", "scf_carikart_listele.json"}
                              << 1 << "more than --max-time 0.000 s";
    QTest::newRow("a code the server gives") << QStringList{"--expect-code=200", "sis/sis_genel/", "--include=sis_*"}
                                             << 0 << "1 passed, 0 failed, 0 errors, 0 skipped";
    QTest::newRow("a single run that fails its check shows the reply")
        << QStringList{"--expect-code", "201", "sis_versiyon.json"} << 1
        << "orvws run: sis_versiyon.json: code '200', expected '201'";
  }

  void checks() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, expected);
    const ProcessOutcome outcome = run(arguments);
    QVERIFY2(outcome.exitCode == exitCode, qPrintable(outcome.err));
    QVERIFY2(outcome.err.contains(expected), qPrintable(outcome.err));
  }

  // A login template's password and the session its reply gives (escaped as a server may escape it)
  // stay out of the result lines and the reports; so does a password in the address.
  void loginTemplateMaskedInReports() {
    RawServer server([](const RawRequest &request) -> RawReply {
      std::string body = R"({"code": "200", "msg": ""})";
      if (request.body.find("Sablon-Sifresi-42") != std::string::npos)
        body = R"({"code": "200", "msg": "\u0059ENI-OTURUM\/7"})";
      else if (request.body.find("\"login\"") != std::string::npos)
        body = R"({"code": "200", "msg": "oturum-1"})";
      return {RawServer::reply(200, "OK", body, {{"Content-Type", "application/json"}})};
    });
    QTemporaryDir templates, reports;
    QVERIFY(QDir(templates.path()).mkpath("sis/sis_genel"));
    const std::pair<const char *, const char *> files[] = {
        {"sis/sis_genel/login.json", "{'login': {'username': 'demo', 'sifre': 'Sablon-Sifresi-42', 'lang': 'tr'}}\n"},
        {"sis/sis_genel/sis_versiyon.json", "{'istek': {'session_id': '{session_id}'}}\n"}};
    for (const auto &[name, text] : files) {
      QFile out(templates.filePath(name));
      QVERIFY(out.open(QIODevice::WriteOnly));
      out.write(text);
    }
    const QString address = "http://kullanici:Adres-Sifresi-9@127.0.0.1:" + QString::number(server.port()) + "/";
    const ProcessOutcome outcome =
        orvws({"run", "--address", address, "--user", "demo", "--password-env", "DEMO_PW", "--catalogue",
               templates.path(), "--no-history", "--expect-code", "201", "--json", reports.filePath("r.json"),
               "--junit", reports.filePath("j.xml"), "login.json", "sis_versiyon.json"});
    QVERIFY2(outcome.exitCode == 1, qPrintable(outcome.err));
    QVERIFY2(outcome.err.contains("code '200' (msg: ********), expected '201'"), qPrintable(outcome.err));
    QFile json(reports.filePath("r.json")), junit(reports.filePath("j.xml"));
    QVERIFY(json.open(QIODevice::ReadOnly) && junit.open(QIODevice::ReadOnly));
    const QByteArray jsonBytes = json.readAll();
    QCOMPARE(QJsonDocument::fromJson(jsonBytes).object()["address"].toString(),
             "http://127.0.0.1:" + QString::number(server.port()) + "/");
    for (const QByteArray &written : {outcome.errBytes, jsonBytes, junit.readAll()})
      for (const char *secret : {"OTURUM", "Sablon-Sifresi-42", "Adres-Sifresi-9", "kullanici", "oturum-1"})
        QVERIFY2(!written.contains(secret), secret);
  }
};

QTEST_GUILESS_MAIN(TestOrvwsBatch)
#include "test_orvws_batch.moc"
