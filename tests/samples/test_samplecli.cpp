// orvws sample: the window's sample for a template, its options, the settings file and the exit codes.
#include "samples/samplecode.h"
#include "tests/samples/samplerunners.h"
#include "tests/support/core/orvwsprocess.h"
#include "wsclient/endpoint.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Nothing here listens on this address: it only has to appear in the sample's text, the same for
// the program and for windowSample().
const QString address = QStringLiteral("http://127.0.0.1:8420/");
const QString listing = QStringLiteral("scf_carikart_listele.json");

// ORVWS_SOURCE_DIR must name the source folder. Unset, it reads as empty and the path starts at
// the root folder.
QString sourceFile(const QString &relative) { return qEnvironmentVariable("ORVWS_SOURCE_DIR") + '/' + relative; }

std::string fileText(const QString &path) {
  QFile file(path);
  // Ends the whole test program, not just one row: QVERIFY returns without a value, so it does not
  // fit a function that returns a string.
  if (!file.open(QIODevice::ReadOnly))
    qFatal("cannot read %s", qPrintable(path));
  return file.readAll().toStdString();
}

// The sample the window shows for the shipped listing template.
QByteArray windowSample(const QString &language, const std::string &firmCode, const std::string &periodCode) {
  // Calls the sample builder directly, with no settings file or command line in between, which
  // makes it the measure for the program's output. The endpoint's path repeats the template's
  // place below json_files.
  SampleInput input;
  input.request = fileText(sourceFile("json_files/scf/scf_cari/scf_carikart_listele.json"));
  input.endpoint = serviceEndpoint(address.toStdString(), "scf/scf_cari/scf_carikart_listele.json");
  input.firmCode = firmCode;
  input.periodCode = periodCode;
  return QByteArray::fromStdString(buildSampleCode(language.toStdString(), input).text);
}
} // namespace

// Each test starts orvws through sample() and looks at its exit code and outputs. HOME points to a
// temporary folder, so the settings of whoever runs the tests play no part; a test that wants
// settings writes them there itself.
class TestSampleCli : public QObject {
  Q_OBJECT

  QTemporaryDir home;
  QTemporaryDir templates; // templates made by the test

  // Only HOME is replaced; the rest of the environment is passed on.
  ProcessOutcome sample(const QStringList &arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    return runOrvws(QStringList{"sample"} + arguments, environment);
  }

  // Gives the path only; initTestCase() writes the file before the first row uses it.
  QString nulTemplate() const { return templates.filePath(QStringLiteral("scf_nul.json")); }

private slots:
  void initTestCase() {
    // A NUL in a text that does not read as notation reaches the sample as it is.
    QFile file(nulTemplate());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The length is given because the text holds a NUL: without it QByteArray would stop after the
    // x, at 37 bytes instead of 41.
    file.write(QByteArray("{\"session_id\": \"{session_id}\", \"a\": x\0y}\n", 41));
  }
  // Runs after every row, so settings written by one test cannot supply an address or code to the
  // next. Where no file was written, the failed removal is ignored.
  void cleanup() { QFile::remove(home.filePath(".orvwstester.conf")); }

  // name is the word the command line takes, language the window's name that buildSampleCode()
  // takes.
  void eachLanguage_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("language");
    QTest::newRow("python") << "python"
                            << "Python";
    QTest::newRow("csharp") << "csharp"
                            << "C#";
    QTest::newRow("php") << "php"
                         << "PHP";
    QTest::newRow("python3") << "python3"
                             << "Python 3";
    QTest::newRow("curl") << "curl"
                          << "curl";
    QTest::newRow("javascript") << "javascript"
                                << "JavaScript";
  }
  // Byte for byte the window's sample for the same template, address and codes.
  void eachLanguage() {
    QFETCH(QString, name);
    QFETCH(QString, language);
    const ProcessOutcome outcome = sample(
        {"--address", address, "--firm", "3", "--period", "5", "--catalogue", sourceFile("json_files"), name, listing});
    QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.err));
    QCOMPARE(outcome.err, QString());
    // Compares the raw bytes, so line ends and encoding count as well.
    QCOMPARE(outcome.outBytes, windowSample(language, "3", "5"));
  }

  // In these rows 64 stands for wrong arguments and 2 for an unknown template or a missing
  // address. 1 comes both with and without a sample, which is why writesSample is a column of its
  // own.
  void exitCodes_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("writesSample");
    const QString catalogue = sourceFile("json_files");
    // Holds neither language nor template, so that each row can add its own or leave them out.
    const QStringList given{"--address", address, "--firm", "3", "--period", "5", "--catalogue", catalogue};
    QTest::newRow("sample written") << given + QStringList{"php", listing} << 0 << true;
    QTest::newRow("values after an equals sign")
        << QStringList{"--address=" + address, "--firm=3", "--period=5", "--catalogue=" + catalogue, "php", listing}
        << 0 << true;
    QTest::newRow("module that is no module code")
        << given + QStringList{"--module", "scf/x", "php", listing} << 64 << false;
    // Leaves out --catalogue, so the template has to be found without being told where.
    QTest::newRow("catalogue beside the program")
        << QStringList{"--address", address, "--firm", "3", "--period", "5", "php", listing} << 0 << true;
    QTest::newRow("template path") << given + QStringList{"curl", sourceFile("tests/samples/fixtures/scf/scf_cari/"
                                                                             "scf_carikart_kaydet@tirnakli.json")}
                                   << 0 << true;
    QTest::newRow("template that does not read")
        << given +
               QStringList{"python3", sourceFile("tests/samples/fixtures/scf/scf_cari/scf_carikart_kaydet@bozuk.json")}
        << 1 << true;
    // The empty text is passed as a value here, which is not the same as leaving --firm out.
    QTest::newRow("empty code where a number belongs")
        << QStringList{"--address", address, "--firm", "", "--period", "5", "--catalogue", catalogue, "php", listing}
        << 1 << true;
    // This row and the next use the same template: curl refuses it and writes nothing, while php
    // writes its sample and still ends with 1, as the template does not read as notation.
    QTest::newRow("NUL that the curl sample cannot carry") << given + QStringList{"curl", nulTemplate()} << 1 << false;
    QTest::newRow("NUL that the php sample carries") << given + QStringList{"php", nulTemplate()} << 1 << true;
    QTest::newRow("unknown template") << given + QStringList{"php", "yok.json"} << 2 << false;
    // Holds only while no settings file supplies an address, which the temporary HOME and
    // cleanup() see to.
    QTest::newRow("no address") << QStringList{"--catalogue", catalogue, "php", listing} << 2 << false;
    QTest::newRow("nothing given") << QStringList{} << 64 << false;
    QTest::newRow("no service") << given + QStringList{"php"} << 64 << false;
    QTest::newRow("window's name of a language") << given + QStringList{"PHP", listing} << 64 << false;
    QTest::newRow("unknown language") << given + QStringList{"java", listing} << 64 << false;
    // This row and the next give no address either, yet expect 64 and not 2: wrong arguments are
    // reported ahead of missing values.
    QTest::newRow("unknown option") << QStringList{"--user", "demo", "php", listing} << 64 << false;
    QTest::newRow("option without its value") << QStringList{"php", listing, "--firm"} << 64 << false;
    QTest::newRow("two services") << given + QStringList{"php", listing, listing} << 64 << false;
  }
  void exitCodes() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(bool, writesSample);
    const ProcessOutcome outcome = sample(arguments);
    QVERIFY2(outcome.exitCode == exitCode, qPrintable(QString::number(outcome.exitCode) + ": " + outcome.err));
    QCOMPARE(!outcome.outBytes.isEmpty(), writesSample);
    // Standard error is empty exactly when the exit code is 0, so a sample written with exit code
    // 1 comes with a message.
    QCOMPARE(outcome.err.isEmpty(), exitCode == 0);
  }

  // The python and php samples keep a code in a variable only when the template has its
  // placeholder, as a number when it is a plain integer and as a string otherwise; every sample
  // reads without error, and the exit code says whether the run would send the template.
  void codesGiveSamplesThatRead_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("firmOption");
    QTest::addColumn<QString>("service");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("firmLine"); // empty: no firm code line at all
    const QString versionTemplate = QStringLiteral("sis_versiyon.json");
    for (const QString &name : {QStringLiteral("python"), QStringLiteral("php")}) {
      const bool php = name == QLatin1String("php");
      // The line breaks at both ends make the match cover a whole line: the line for 3 is not
      // found in one that says 30.
      auto line = [&](const QByteArray &value) {
        return php ? "\n$firma_kodu = " + value + ";\n" : "\nfirma_kodu = " + value + "\n";
      };
      QTest::addRow("%s, no firm code", qPrintable(name)) << name << QStringList{} << listing << 1 << line("\"\"");
      // The leading zero keeps 08 from being a plain integer, so it is written as a string.
      QTest::addRow("%s, 08", qPrintable(name))
          << name << QStringList{"--firm", "08"} << listing << 1 << line("\"08\"");
      QTest::addRow("%s, A01", qPrintable(name))
          << name << QStringList{"--firm", "A01"} << listing << 1 << line("\"A01\"");
      QTest::addRow("%s, 3", qPrintable(name)) << name << QStringList{"--firm", "3"} << listing << 0 << line("3");
      // The quotes belong to the code, so it reads as a string in the template and the exit code
      // is 0. PHP also needs the $ escaped, as it expands variables inside double quotes; Python
      // does not.
      QTest::addRow("%s, quoted code", qPrintable(name)) << name << QStringList{"--firm", "\"7$\""} << listing << 0
                                                         << line(php ? "\"\\\"7\\$\\\"\"" : "\"\\\"7$\\\"\"");
      // Without a placeholder a missing firm code does no harm: exit code 0 and no variable.
      QTest::addRow("%s, no code in the template", qPrintable(name))
          << name << QStringList{} << versionTemplate << 0 << QByteArray();
    }
  }
  void codesGiveSamplesThatRead() {
    QFETCH(QString, name);
    QFETCH(QStringList, firmOption);
    QFETCH(QString, service);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, firmLine);
    // firmOption comes after the template name, so this also relies on options being accepted
    // last.
    const ProcessOutcome outcome = sample(
        QStringList{"--address", address, "--period", "5", "--catalogue", sourceFile("json_files"), name, service} +
        firmOption);
    QVERIFY2(outcome.exitCode == exitCode, qPrintable(QString::number(outcome.exitCode) + ": " + outcome.err));
    if (firmLine.isEmpty())
      QVERIFY2(!outcome.outBytes.contains("firma_kodu"), outcome.outBytes.constData());
    else
      QVERIFY2(outcome.outBytes.contains(firmLine), outcome.outBytes.constData());

    // Python 3 reads the Python 2 sample's syntax too, where python2 is not installed.
    SampleRunner runner = sampleRunner(name == QLatin1String("php") ? "PHP" : "Python");
    if (!runner.missing.isEmpty() && name == QLatin1String("python"))
      runner = sampleRunner("Python 3");
    // The exit code and the firm code line are already tested by now, so a skip loses only the
    // syntax check.
    if (!runner.missing.isEmpty())
      QSKIP(qPrintable(runner.missing + QStringLiteral(": the sample is not read")));
    QTemporaryDir folder;
    QFile file(folder.filePath(runner.fileName));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(outcome.outBytes);
    // Closing flushes the text to disk before another process reads it.
    file.close();
    // Uses check, not run, so the sample sends nothing.
    const ProcessOutcome read = runInFolder(runner.check, folder.path());
    QVERIFY2(read.exitCode == 0, qPrintable(describe(read) + "\n--- sample\n" + outcome.out));
  }

  void help() {
    // --help wins although template and address are missing, which would otherwise be an error.
    const ProcessOutcome outcome = sample({"php", "--help"});
    QCOMPARE(outcome.exitCode, 0);
    QVERIFY(outcome.outBytes.startsWith("usage: orvws sample"));
    QVERIFY(outcome.outBytes.contains("Exit codes:"));
  }

  // What is not given comes from the settings file the window saves; what is given wins.
  void settingsFileGivesTheRest() {
    QFile file(home.filePath(".orvwstester.conf"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Supplies address, firm code 7 and period code 2, so the first call below needs only
    // catalogue, language and template.
    file.write(QStringLiteral("[Ayarlar]\nwsadres = %1\nkullaniciadi = demo\nfirmakodu = 7\ndonemkodu = 2\n"
                              "fontsize = 14\nlang = tr\n\n")
                   .arg(address)
                   .toUtf8());
    file.close();
    ProcessOutcome outcome = sample({"--catalogue", sourceFile("json_files"), "python", listing});
    QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.err));
    QCOMPARE(outcome.outBytes, windowSample("Python", "7", "2"));
    // Only the period is given: 9 replaces the file's 2, while firm code 7 and the address still
    // come from the file.
    outcome = sample({"--catalogue", sourceFile("json_files"), "--period", "9", "python", listing});
    QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.err));
    QCOMPARE(outcome.outBytes, windowSample("Python", "7", "9"));
  }
};

// Needs no display: the test runs without a GUI application object.
QTEST_GUILESS_MAIN(TestSampleCli)
#include "test_samplecli.moc"
