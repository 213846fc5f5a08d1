// Sample client texts against hand-written golden files, and the service endpoint.
#include "samples/endpoint.h"
#include "samples/samplecode.h"

#include <QFile>
#include <QTest>

namespace {
// Reads a golden file from the source tree named by ORVWS_SOURCE_DIR. A file that cannot be opened
// ends the whole run through qFatal, so a wrong path does not show up as a sample that differs.
std::string golden(const QString &name) {
  QFile file(qEnvironmentVariable("ORVWS_SOURCE_DIR") + QStringLiteral("/tests/samples/golden/") + name);
  // Opened without QIODevice::Text, so no line endings are translated and the comparison is byte
  // for byte.
  if (!file.open(QIODevice::ReadOnly))
    qFatal("missing golden file %s", qPrintable(file.fileName()));
  return file.readAll().toStdString();
}

SampleInput goldenInput() {
  SampleInput input;
  input.request = golden(QStringLiteral("request.json"));
  input.endpoint = serviceEndpoint("http://127.0.0.1:8420/", "scf_modul/scf_carikart/scf_carikart_listele.json");
  input.firmCode = "3";
  input.periodCode = "5";
  return input;
}
} // namespace

class TestSampleCode : public QObject {
  Q_OBJECT

private slots:
  void goldenSamples_data() {
    // Both columns are QString because a plain literal streamed into a row is stored as a QString;
    // another column type would not match it.
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("goldenFile");
    QTest::newRow("Python") << "Python"
                            << "python.txt";
    QTest::newRow("C#") << "C#"
                        << "csharp.txt";
    QTest::newRow("PHP") << "PHP"
                         << "php.txt";
  }
  void goldenSamples() {
    QFETCH(QString, language);
    QFETCH(QString, goldenFile);
    const std::string actual = buildSampleCode(language.toStdString(), goldenInput());
    const std::string expected = golden(goldenFile);
    // Going through QByteArray keeps the comparison exact, including line ends and the encoding of
    // non-ASCII letters.
    QCOMPARE(QByteArray::fromStdString(actual), QByteArray::fromStdString(expected));
  }

  // Language names are matched exactly. A difference in case or one trailing space gives an empty
  // string, not a sample in some default language.
  void otherLanguageGivesNothing_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("lower case") << "python";
    QTest::newRow("trailing space") << "PHP ";
    QTest::newRow("empty") << "";
    QTest::newRow("other") << "Java";
  }
  void otherLanguageGivesNothing() {
    QFETCH(QString, language);
    QVERIFY(buildSampleCode(language.toStdString(), goldenInput()).empty());
  }

  // Codes go in exactly as typed: unquoted, and in C# after the quote doubling, not through it.
  void codesAsTyped_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("firmCode");
    QTest::addColumn<QString>("expectedPart");
    // With no firm code, nothing follows the equals sign; the period code 5 still comes from
    // goldenInput.
    QTest::newRow("empty firm code, Python") << "Python"
                                             << ""
                                             << "\nfirma_kodu = \ndonem_kodu = 5\n";
    QTest::newRow("empty firm code, PHP") << "PHP"
                                          << ""
                                          << "\n$firma_kodu = ;\n";
    // The doubled quotes around firma_kodu come from the request, the single ones around 7 from
    // the typed code. This holds only if the code is put in after the doubling.
    QTest::newRow("quoted firm code, C#") << "C#"
                                          << "\"7\""
                                          << "\"\"firma_kodu\"\": \"7\",";
    // Fixes the order of the replacements: {firma_kodu} first becomes the typed {donem_kodu}, and
    // the period replacement that follows turns that into 5.
    QTest::newRow("firm code with a placeholder, C#") << "C#"
                                                      << "{donem_kodu}"
                                                      << "\"\"firma_kodu\"\": 5,";
  }
  void codesAsTyped() {
    QFETCH(QString, language);
    QFETCH(QString, firmCode);
    QFETCH(QString, expectedPart);
    SampleInput input = goldenInput();
    input.firmCode = firmCode.toStdString();
    const std::string sample = buildSampleCode(language.toStdString(), input);
    // Looks for the one part only, and prints the whole sample when it is not there.
    QVERIFY2(sample.find(expectedPart.toStdString()) != std::string::npos, sample.c_str());
  }

  void requestTransforms() {
    // Every occurrence is replaced; nothing else is touched.
    const std::string request = "[{session_id},{session_id},{firma_kodu},'x',\"y\",true,null]";
    QCOMPARE(pythonRequest(request), std::string("[%(session_id)s,%(session_id)s,%(firma_kodu)s,'x',\"y\",true,null]"));
    QCOMPARE(phpRequest(request), std::string("[$session_id,$session_id,$firma_kodu,'x',\"y\",true,null]"));
    // C# gets the values themselves instead of variables: both {session_id} vanish, leaving the
    // two commas, {firma_kodu} becomes 3 and double quotes are doubled. The period code 5 has no
    // placeholder in this request.
    QCOMPARE(csharpRequest(request, "3", "5"), std::string("[,,3,'x',\"\"y\"\",true,null]"));
  }

  // The endpoint is the address as typed, the first three characters of the path and "/json".
  // Nothing is trimmed or inserted, so the slash after the host has to be part of the address.
  void endpoint_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<QString>("expected");
    QTest::newRow("slash paths") << "http://h:1/"
                                 << "scf_modul/scf_x/scf_x.json"
                                 << "http://h:1/scf/json";
    QTest::newRow("backslash paths") << "http://h:1/"
                                     << "fin\\fin_a\\fin_a.json"
                                     << "http://h:1/fin/json";
    QTest::newRow("no separator added") << "http://h:1"
                                        << "sis/sis_a/b.json"
                                        << "http://h:1sis/json";
    QTest::newRow("address as typed") << " http://h/ws/ "
                                      << "stk/a/b.json"
                                      << " http://h/ws/ stk/json";
    // A path shorter than three characters is taken whole, and an empty one leaves two slashes
    // next to each other.
    QTest::newRow("short path") << "http://h/"
                                << "ab"
                                << "http://h/ab/json";
    QTest::newRow("empty path") << "http://h/"
                                << ""
                                << "http://h//json";
    // The first three characters of this path take five bytes in UTF-8; a cut after three bytes
    // would give "ça" instead of "çağ".
    QTest::newRow("characters, not bytes") << "http://h/"
                                           << "çağ_modul/x/y.json"
                                           << "http://h/çağ/json";
  }
  void endpoint() {
    QFETCH(QString, address);
    QFETCH(QString, relativePath);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(serviceEndpoint(address.toStdString(), relativePath.toStdString())), expected);
  }
};

QTEST_APPLESS_MAIN(TestSampleCode)
#include "tst_samplecode.moc"
