// Templates, codes and addresses made to break out of the string or here-document that carries them
// in a sample: every sample keeps them as data. Each sample is run as a user runs it, against the
// demo server; no marker file may appear, and the server must receive exactly the text the sample
// carries. A language whose runner is not installed is skipped with a message.
#include "samples/samplecode.h"
#include "tests/samples/samplerunners.h"
#include "tests/support/core/demoserverprocess.h"
#include "values/jsonwriter.h"
#include "values/notation.h"
#include "wsclient/endpoint.h"
#include "wsclient/requestrun.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <string>

using namespace std::string_literals;

namespace {
const QString marker = QStringLiteral("MARKER");

// What the samples send: the run's body when the template reads as notation, else its text with the
// codes put in. The templates here have no session id placeholder.
std::string sentText(const std::string &request, const std::string &firmCode, const std::string &periodCode) {
  const std::string filled = fillPlaceholders(request, "", firmCode, periodCode);
  try {
    return writeJson(readRequestNotation(filled, NotationOptions{true}));
  } catch (const std::exception &) {
    return filled;
  }
}

// One row per language: the text, the codes and the path after the demo server's address (ending
// with "/"); refusedByCurl when the curl sample must be refused.
void addCase(const char *name, const QByteArray &request, const QByteArray &firmCode = "3",
             const QByteArray &periodCode = "5", const QByteArray &addressPath = {}, bool refusedByCurl = false) {
  for (const std::string_view language : kSampleLanguages)
    QTest::addRow("%s, %s", language.data(), name)
        << QString::fromUtf8(language.data(), language.size()) << request << firmCode << periodCode << addressPath
        << (refusedByCurl && language == "curl");
}

// The shells that run the curl sample: bash, and sh where it is another shell (dash on Debian).
QList<QStringList> shellRuns(const SampleRunner &runner) {
  QList<QStringList> runs{runner.run};
  const QString sh = QStandardPaths::findExecutable(QStringLiteral("sh"));
  if (!sh.isEmpty() && QFileInfo(sh).canonicalFilePath() != QFileInfo(runner.run[0]).canonicalFilePath())
    runs.append(QStringList{sh} + runner.run.mid(1));
  return runs;
}
} // namespace

class TestSampleBreakout : public QObject {
  Q_OBJECT

  DemoServerProcess demo;
  int rowsRun = 0; // each row posts to a module of its own, so that it reads back its own body

private slots:
  void initTestCase() { QVERIFY2(demo.start(), qPrintable(demo.errorText())); }

  void staysData_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("firmCode");
    QTest::addColumn<QByteArray>("periodCode");
    QTest::addColumn<QByteArray>("addressPath"); // after the demo server's address, ending with "/"
    QTest::addColumn<bool>("refused");

    const QByteArray codes = R"({"firma_kodu": {firma_kodu}, "donem_kodu": {donem_kodu}})";
    addCase("PHP heredoc end", "{\"a\": 1}\nEOT;\nfile_put_contents(\"MARKER\", \"php\");\necho <<<EOT\n{\"b\": 2}");
    addCase("PHP heredoc end with text after it",
            "{\"a\": 1}\nEOT . file_put_contents(\"MARKER\", \"php\") . <<<EOT\n{\"b\": 2}");
    addCase("shell here-document end", "{\"a\": 1}\nEOT\ntouch MARKER\ncat <<EOT\n{\"b\": 2}");
    addCase("here-document ends of every candidate name",
            "{\"a\": 1}\nEOT\nEOT_1\n  EOT_2;\nEOT_3x\ntouch MARKER\nfile_put_contents(\"MARKER\", \"php\");\n"
            "cat <<EOT\necho <<<EOT\n{\"b\": 2}");
    addCase("shell here-document end with a NUL inside",
            QByteArray::fromStdString("{\"a\": 1}\nEO\0T\ntouch MARKER\ncat <<EOT\n{\"b\": 2}"s), "3", "5", {}, true);
    addCase("shell expansions", "{\"a\": \"$(touch MARKER) `touch MARKER` ${x:=1} \\$HOME \\\\\"}");
    addCase("Python triple quotes", "{\"a\": \"x\"\"\"\nopen(\"MARKER\", \"w\").write(\"py\")\ny = \"\"\"\"}");
    addCase("Python format and escapes", "{\"a\": \"%(session_id)s %s \\x41 \\\n\"}");
    addCase("Python 3 quote and line break",
            "{\"a\": 'x' + __import__(\"os\").system(\"touch MARKER\") + 'y'\n' + __import__(\"os\").system(\"touch "
            "MARKER\") + '}");
    addCase("C# verbatim string end",
            "{\"a\": \"x\"; System.IO.File.WriteAllText(\"MARKER\", \"cs\"); var y = @\"z\"}");
    addCase("JavaScript template literal end and substitution",
            "{\"a\": \"x`; require(\\\"fs\\\").writeFileSync(\\\"MARKER\\\", \\\"js\\\"); `${require(\"fs\")"
            ".writeFileSync(\"MARKER\", \"js\")}\"}");
    addCase("PHP close tag and comment ends", "{\"a\": \"?> */ <?php file_put_contents('MARKER', 'php'); ?>\"}");
    addCase("control characters", "{\"a\": \"\x01\x1b[2J\x7f\r\t\"}");
    addCase("ends with a backslash", "{\"a\": 1} \\");
    addCase("ends with a quote", "{\"a\": \"1\"");
    addCase("firm code as Python code", codes, "__import__(\"os\").system(\"touch MARKER\")");
    addCase("firm code as PHP code", codes, "file_put_contents(\"MARKER\", \"php\")");
    addCase("period code as a string's end in every language", codes, "3",
            "\"'`; $(touch MARKER) `touch MARKER` ${require(\"fs\").writeFileSync(\"MARKER\", \"js\")} \"); "
            "System.IO.File.WriteAllText(\"MARKER\", \"cs\"); //");
    addCase("codes with line breaks", codes, "1\nimport os; os.system(\"touch MARKER\")",
            "1;\nfile_put_contents(\"MARKER\", \"php\");\n");
    addCase("address with quotes and expansions", "{\"a\": 1}", "3", "5", "a'b$c(d)${e}*/f;g/");
  }
  void staysData() {
    QFETCH(QString, language);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, firmCode);
    QFETCH(QByteArray, periodCode);
    QFETCH(QByteArray, addressPath);
    QFETCH(bool, refused);

    const QString module = QStringLiteral("b%1").arg(rowsRun++, 2, 36, QLatin1Char('0'));
    SampleInput input;
    input.request = request.toStdString();
    input.firmCode = firmCode.toStdString();
    input.periodCode = periodCode.toStdString();
    input.endpoint = serviceEndpoint(demo.baseUrl() + addressPath.toStdString(), module.toStdString() + "/x/y.json");
    const SampleCode sample = buildSampleCode(language.toStdString(), input);
    if (refused) {
      QVERIFY(sample.refused());
      QVERIFY(sample.text.empty());
      QVERIFY(!sample.userWarning.empty());
      return;
    }
    QVERIFY2(!sample.refused(), sample.warning.c_str());

    const SampleRunner runner = sampleRunner(language);
    if (!runner.missing.isEmpty())
      QSKIP(qPrintable(runner.missing + QStringLiteral(": the ") + language + QStringLiteral(" sample is not run")));
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile file(folder.filePath(runner.fileName));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(sample.text));
    file.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("ORVWS_SESSION_ID"));
    if (!runner.compile.isEmpty()) {
      const ProcessOutcome compiled = runInFolder(runner.compile, folder.path(), environment);
      QVERIFY2(compiled.exitCode == 0, qPrintable(describe(compiled)));
    }
    const QList<QStringList> runs =
        language == QLatin1String("curl") ? shellRuns(runner) : QList<QStringList>{runner.run};
    const std::string path = "/" + addressPath.toStdString() + module.toStdString() + "/json";
    const std::string expected = sentText(input.request, input.firmCode, input.periodCode);
    for (const QStringList &run : runs) {
      const ProcessOutcome outcome = runInFolder(run, folder.path(), environment);
      QVERIFY2(!QFile::exists(folder.filePath(marker)),
               qPrintable(run[0] + QStringLiteral(" ran code of the text\n") + describe(outcome) + "\n--- sample\n" +
                          QString::fromStdString(sample.text)));
      const std::string received = demo.lastRequest(path);
      QVERIFY2(received == expected, qPrintable(run[0] + QStringLiteral(" sent\n") + QString::fromStdString(received) +
                                                QStringLiteral("\n--- expected\n") + QString::fromStdString(expected) +
                                                "\n" + describe(outcome)));
    }
  }
};

QTEST_GUILESS_MAIN(TestSampleBreakout)
#include "test_samplebreakout.moc"
