// The reports of a batch run: JUnit XML and JSON, and neither left behind by a run that stopped.
#include "batch/batchreport.h"
#include "common/utf8path.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include <QXmlStreamReader>

class TestBatchReports : public QObject {
  Q_OBJECT
private slots:
  void junitReport();
  void jsonReport();
  void unfinishedReportLeavesNothing();
};

namespace {
std::vector<ServiceResult> sampleResults() {
  ServiceResult passed;
  passed.name = "scf_carikart_listele.json";
  passed.module = "scf";
  passed.code = "200";
  passed.httpStatus = 200;
  passed.seconds = 0.25;
  passed.replyBytes = 2048;
  passed.records = 25;
  passed.phases = PhaseTimes{0, 0.001, 0, 0, 0.2, 0.049, 0.25};
  ServiceResult failed = passed;
  failed.name = "scf_<fatura>&.json";
  failed.outcome = ServiceResult::Outcome::Failed;
  failed.failureKind = "code";
  failed.description = "code '500' (msg: \"bozuk\x01\xff\"), expected '200'\n--- a\n+++ b";
  ServiceResult error;
  error.name = "bcs_banka_listele.json";
  error.module = "bcs";
  error.outcome = ServiceResult::Outcome::Error;
  error.failureKind = "transport";
  error.description = "connection refused";
  ServiceResult skipped;
  skipped.name = "scf_carikart_sil.json";
  skipped.module = "scf";
  skipped.outcome = ServiceResult::Outcome::Skipped;
  skipped.description = "writes data ('sil'); give --with-writes to run it";
  return {passed, failed, error, skipped};
}
} // namespace

void TestBatchReports::junitReport() {
  QTemporaryDir dir;
  const QString file = dir.filePath("report.xml");
  {
    JunitReport report(pathFromUtf8(file.toStdString()), "orvws run");
    for (const ServiceResult &result : sampleResults())
      report.add(result);
    report.finish(1.5, "2026-12-15T10:00:00");
  }
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"report.xml"}); // no temporary left
  QFile in(file);
  QVERIFY(in.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&in);
  QStringList seen;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement)
      continue;
    const auto a = xml.attributes();
    if (xml.name() == QLatin1String("testsuite")) {
      QCOMPARE(a.value("tests").toString(), "4");
      QCOMPARE(a.value("failures").toString(), "1");
      QCOMPARE(a.value("errors").toString(), "1");
      QCOMPARE(a.value("skipped").toString(), "1");
      QCOMPARE(a.value("time").toString(), "1.500");
    } else if (xml.name() == QLatin1String("testcase")) {
      seen << a.value("name").toString() + "@" + a.value("classname").toString() + "@" + a.value("time").toString();
    } else if (xml.name() == QLatin1String("failure")) {
      QCOMPARE(a.value("type").toString(), "code");
      QCOMPARE(a.value("message").toString(),
               QString::fromUtf8("code '500' (msg: \"bozuk\uFFFD\uFFFD\"), expected '200'"));
      QVERIFY(xml.readElementText().endsWith("--- a\n+++ b"));
    } else if (xml.name() == QLatin1String("error")) {
      QCOMPARE(a.value("type").toString(), "transport");
    }
  }
  QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
  QCOMPARE(seen, (QStringList{"scf_carikart_listele.json@scf@0.250", "scf_<fatura>&.json@scf@0.250",
                              "bcs_banka_listele.json@bcs@0.000", "scf_carikart_sil.json@scf@0.000"}));
}

void TestBatchReports::jsonReport() {
  QTemporaryDir dir;
  const QString file = dir.filePath("report.json");
  {
    JsonReport report(pathFromUtf8(file.toStdString()), "http://127.0.0.1/", "2026-12-15T10:00:00");
    for (const ServiceResult &result : sampleResults())
      report.add(result);
    report.finish(1.5);
  }
  QFile in(file);
  QVERIFY(in.open(QIODevice::ReadOnly));
  QJsonParseError error;
  const QJsonObject root = QJsonDocument::fromJson(in.readAll(), &error).object();
  QCOMPARE(error.error, QJsonParseError::NoError);
  QCOMPARE(root["address"].toString(), "http://127.0.0.1/");
  QCOMPARE(root["passed"].toInt(), 1);
  QCOMPARE(root["failed"].toInt(), 1);
  QCOMPARE(root["errors"].toInt(), 1);
  QCOMPARE(root["skipped"].toInt(), 1);
  const QJsonArray runs = root["runs"].toArray();
  QCOMPARE(runs.size(), 4);
  const QJsonObject first = runs[0].toObject();
  QCOMPARE(first["outcome"].toString(), "passed");
  QCOMPARE(first["records"].toInt(), 25);
  QCOMPARE(first["seconds"].toDouble(), 0.25);
  QCOMPARE(first["phases"].toObject()["firstByte"].toDouble(), 0.2);
  QCOMPARE(runs[1].toObject()["failure"].toString(), "code");
  QVERIFY(runs[2].toObject()["phases"].isNull());
  QVERIFY(runs[3].toObject()["httpStatus"].isNull());
}

void TestBatchReports::unfinishedReportLeavesNothing() {
  QTemporaryDir dir;
  const QString file = dir.filePath("report.xml");
  QFile old(file);
  QVERIFY(old.open(QIODevice::WriteOnly));
  old.write("earlier report");
  old.close();
  {
    JunitReport junit(pathFromUtf8(file.toStdString()), "orvws run");
    JsonReport json(pathFromUtf8(dir.filePath("report.json").toStdString()), "a", "t");
    junit.add(sampleResults()[0]);
    json.add(sampleResults()[0]);
  } // never finished: the program stopped on the way
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"report.xml"});
  QVERIFY(old.open(QIODevice::ReadOnly));
  QCOMPARE(old.readAll(), QByteArray("earlier report"));
}

QTEST_GUILESS_MAIN(TestBatchReports)
#include "test_batch_reports.moc"
