// The samples run as a new user runs them, against the demo server: each gets code "200", and the
// server receives byte for byte the body that the run button sends for the same template and codes.
// A language whose runner is not installed is skipped with a message.
#include "catalogue/scan.h"
#include "catalogue/templatefile.h"
#include "samples/samplecode.h"
#include "tests/samples/samplerunners.h"
#include "tests/support/core/demoserverprocess.h"
#include "tests/support/core/testfolders.h"
#include "values/jsonwriter.h"
#include "values/notation.h"
#include "wsclient/endpoint.h"
#include "wsclient/requestrun.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <QUrl>

namespace {
const std::string firmCode = "3";
const std::string periodCode = "5";
const QString sessionVariable = QStringLiteral("ORVWS_SESSION_ID");

// The code of the reply as each sample prints it: JSON text, Python's json.dumps or PHP's print_r.
QString replyCode(const QString &output) {
  static const QRegularExpression json(QStringLiteral(R"re("code":\s*"([^"]*)")re"));
  static const QRegularExpression printR(QStringLiteral(R"re(\[code\] => (\S*))re"));
  QRegularExpressionMatch match = json.match(output);
  if (!match.hasMatch())
    match = printR.match(output);
  return match.hasMatch() ? match.captured(1) : QString();
}

// What a user does with the line that the sample marks: writes the session id between its quotes.
// PHP marks the line below its comment; C# leaves the session id's place empty in the request.
QString fillMarkedLine(QString sample, const QString &language, const QString &sessionId) {
  QStringList lines = sample.split(QLatin1Char('\n'));
  int filled = 0;
  for (int i = 0; i < lines.size(); ++i) {
    QString &line = lines[i];
    if (language == QLatin1String("PHP") && line == QLatin1String("$session_id = \"\";")) {
      line = QStringLiteral("$session_id = \"%1\";").arg(sessionId);
      ++filled;
    } else if (language == QLatin1String("C#") && i > 0 && lines[i - 1].endsWith(QLatin1String("jsonWS = @\""))) {
      filled += line.count(QLatin1String("\"\"session_id\"\": \"\"\"\""));
      line.replace(QLatin1String("\"\"session_id\"\": \"\"\"\""),
                   QStringLiteral("\"\"session_id\"\": \"\"%1\"\"").arg(sessionId));
    } else if (line.contains(QLatin1String("SESSION ID MANUEL YAZILMALI")) && line.contains(QLatin1String("\"\""))) {
      line.replace(line.indexOf(QLatin1String("\"\"")), 2, QLatin1Char('"') + sessionId + QLatin1Char('"'));
      ++filled;
    }
  }
  return filled == 1 ? lines.join(QLatin1Char('\n')) : QString();
}

bool takesSessionFromEnvironment(const QString &language) {
  return language == QLatin1String("Python 3") || language == QLatin1String("curl") ||
         language == QLatin1String("JavaScript");
}
} // namespace

class TestSampleRun : public QObject {
  Q_OBJECT

  DemoServerProcess demo;
  QString sourceDir;

  void addRows(const QStringList &languages, const QStringList &templates) {
    for (const QString &file : templates)
      for (const QString &language : languages)
        QTest::addRow("%s, %s", qPrintable(language), qPrintable(QFileInfo(file).fileName())) << language << file;
  }

  // Writes the sample of the template, fills the session id in as the language asks, runs it, and
  // checks the reply code and the body the server received.
  void runSample(const QString &language, const QString &templateFile, bool throughEnvironment) {
    const SampleRunner runner = sampleRunner(language);
    if (!runner.missing.isEmpty())
      QSKIP(qPrintable(runner.missing + QStringLiteral(": the ") + language + QStringLiteral(" sample is not run")));

    const QString path = sourceDir + QLatin1Char('/') + templateFile;
    const QFileInfo info(path);
    SampleInput input;
    input.request = normaliseLineEnds(readFileBytes(path).toStdString());
    QVERIFY2(!input.request.empty(), qPrintable(path));
    const std::string relativePath =
        relativeTemplatePath(info.absoluteDir().filesystemAbsolutePath(), info.fileName().toStdString(), '/');
    input.endpoint = serviceEndpoint(demo.baseUrl(), relativePath);
    input.firmCode = firmCode;
    input.periodCode = periodCode;

    const std::string sessionId = demo.login();
    QVERIFY(!sessionId.empty());
    QString sample = QString::fromStdString(buildSampleCode(language.toStdString(), input).text);
    QVERIFY(!sample.isEmpty());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(sessionVariable);
    if (throughEnvironment) {
      environment.insert(sessionVariable, QString::fromStdString(sessionId));
    } else {
      sample = fillMarkedLine(sample, language, QString::fromStdString(sessionId));
      QVERIFY2(!sample.isEmpty(), "no single marked place for the session id");
    }

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile file(folder.filePath(runner.fileName));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(sample.toUtf8());
    file.close();
    if (!runner.compile.isEmpty()) {
      const ProcessOutcome compiled = runInFolder(runner.compile, folder.path(), environment);
      QVERIFY2(compiled.exitCode == 0, qPrintable(describe(compiled)));
    }
    const ProcessOutcome outcome = runInFolder(runner.run, folder.path(), environment);
    QVERIFY2(outcome.exitCode == 0, qPrintable(describe(outcome)));
    QVERIFY2(replyCode(outcome.out) == QLatin1String("200"), qPrintable(describe(outcome)));

    const std::string expected = writeJson(
        readRequestNotation(fillPlaceholders(input.request, sessionId, firmCode, periodCode), NotationOptions{true}));
    const std::string received = demo.lastRequest(QUrl(QString::fromStdString(input.endpoint)).path().toStdString());
    QCOMPARE(QString::fromStdString(received), QString::fromStdString(expected));
  }

private slots:
  void initTestCase() {
    sourceDir = qEnvironmentVariable("ORVWS_SOURCE_DIR");
    QVERIFY2(demo.start(), qPrintable(demo.errorText()));
  }

  void runsAgainstTheServer_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("templateFile");
    const QStringList all{"Python 3", "curl", "PHP", "C#", "JavaScript"};
    addRows(all, {
                     // "%" in a value
                     "json_files/bcs/bcs_banka/bcs_bankahareket_listele.json",
                     // Turkish letters, true
                     "json_files/scf/scf_cari/scf_carikart_listele.json",
                     // no codes
                     "json_files/sis/sis_genel/sis_versiyon.json",
                     // quotes, Turkish letters, \ $ { ` ' """, EOT and a lone parenthesis, in notation forms
                     "tests/samples/fixtures/scf/scf_cari/scf_carikart_kaydet@tirnakli.json",
                 });
    // The session id and the codes inside strings and beside braces, brackets, names and "->"; the C#
    // sample leaves more than one place to fill in by hand there.
    addRows({"Python 3", "curl", "PHP", "JavaScript"},
            {"tests/samples/fixtures/scf/scf_cari/scf_carikart_kaydet@yertutucu.json"});
  }
  // The first three languages take the session id on their marked line, the added ones from the
  // environment.
  void runsAgainstTheServer() {
    QFETCH(QString, language);
    QFETCH(QString, templateFile);
    runSample(language, templateFile, takesSessionFromEnvironment(language));
  }

  // The added languages run with the session id written on their marked line as well.
  void markedLineWithoutEnvironment_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("templateFile");
    addRows({"Python 3", "curl", "JavaScript"}, {"json_files/bcs/bcs_banka/bcs_bankahareket_listele.json"});
  }
  void markedLineWithoutEnvironment() {
    QFETCH(QString, language);
    QFETCH(QString, templateFile);
    runSample(language, templateFile, false);
  }
};

QTEST_GUILESS_MAIN(TestSampleRun)
#include "test_samplerun.moc"
