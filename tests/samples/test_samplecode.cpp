// Sample client texts against hand-written golden files, the request they send, the service endpoint,
// and the filling of the samples' template slots.
#include "samples/samplecode.h"
#include "samples/sampletemplate.h"
#include "tests/samples/goldenrows.h"
#include "values/jsonwriter.h"
#include "values/notation.h"
#include "wsclient/endpoint.h"
#include "wsclient/requestrun.h"

#include <QFile>
#include <QTest>

#include <optional>

namespace {
// Reads in binary, without QIODevice::Text, so line ends reach the comparison exactly as they are
// on disk. The path hangs on ORVWS_SOURCE_DIR: when the variable is unset it begins with
// "/tests/samples/golden/". A file that can't be opened ends the whole test program through
// qFatal, so the return is reached only with an open file.
std::string golden(const QString &name) {
  QFile file(qEnvironmentVariable("ORVWS_SOURCE_DIR") + QStringLiteral("/tests/samples/golden/") + name);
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

// What the run button sends, or nothing when it stops before sending.
std::optional<std::string> runBody(const std::string &request, const std::string &sessionId,
                                   const std::string &firmCode, const std::string &periodCode) {
  try {
    // The order matters: the placeholders are filled while the request is still text, so a code
    // takes part in the parsing. The code '7' thus becomes the JSON string "7", and 03 makes the
    // whole request unreadable.
    return writeJson(
        readRequestNotation(fillPlaceholders(request, sessionId, firmCode, periodCode), NotationOptions{true}));
  } catch (const std::exception &) {
    // A failure to read the notation and a value that has no JSON form end up the same here: there
    // is no body to compare with.
    return std::nullopt;
  }
}

// Puts the parts back together in their order, with the given values in the places kept open.
// Callers pass real values to get a body, or the placeholder names themselves to get the editor's
// text back.
std::string join(const SampleRequest &request, const std::string &sessionId, const std::string &firmCode,
                 const std::string &periodCode) {
  std::string text;
  for (const RequestPart &part : request.parts) {
    switch (part.kind) {
    case RequestPart::Kind::Text:
      text += part.text;
      break;
    case RequestPart::Kind::SessionId:
      text += sessionId;
      break;
    case RequestPart::Kind::FirmCode:
      text += firmCode;
      break;
    case RequestPart::Kind::PeriodCode:
      text += periodCode;
      break;
    }
  }
  return text;
}

// A session id part does not count, because this answers one question: were the codes kept apart
// from the text, or written into it?
bool hasCodeParts(const SampleRequest &request) {
  for (const RequestPart &part : request.parts)
    if (part.kind == RequestPart::Kind::FirmCode || part.kind == RequestPart::Kind::PeriodCode)
      return true;
  return false;
}
} // namespace

// Qt Test calls each slot once for every row that the slot of the same name ending in _data adds.
// The class has no fields, and every row builds its own input, so rows can be added, removed or
// run singly without affecting one another.
class TestSampleCode : public QObject {
  Q_OBJECT

private slots:
  // The shared row builder has to supply the columns "language" and "goldenFile" under exactly
  // these names, since QFETCH looks them up by name at run time.
  void goldenSamples_data() { addGoldenRows(); }
  void goldenSamples() {
    QFETCH(QString, language);
    QFETCH(QString, goldenFile);
    const std::string actual = buildSampleCode(language.toStdString(), goldenInput()).text;
    const std::string expected = golden(goldenFile);
    // Compared as bytes rather than as QString, so no decoding can hide a difference in encoding
    // between the sample and the golden file.
    QCOMPARE(QByteArray::fromStdString(actual), QByteArray::fromStdString(expected));
  }

  // Language names match exactly, including case and spaces: "Python 3" is a language and
  // "Python3" is not. An unknown name is answered with an empty text, not with an exception.
  void otherLanguageGivesNothing_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("lower case") << "python";
    QTest::newRow("trailing space") << "PHP ";
    QTest::newRow("without the space") << "Python3";
    QTest::newRow("command-line name") << "javascript";
    QTest::newRow("empty") << "";
    QTest::newRow("other") << "Java";
  }
  void otherLanguageGivesNothing() {
    QFETCH(QString, language);
    QVERIFY(buildSampleCode(language.toStdString(), goldenInput()).text.empty());
  }

  // Python and PHP keep the codes in their variables: a plain integer as it stands, anything else as
  // a string of the language, so that the sample reads and puts the code in as typed. Where a sample
  // writes the codes into the request itself (C#), they go in as the run puts them in: a quoted code
  // is a JSON string, and its quotes are doubled like every other quote of the verbatim string.
  void codesAsTyped_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("firmCode");
    QTest::addColumn<QString>("expectedPart");
    // The line break at the start of the expected part pins the assignment to the beginning of a
    // line, and the one at the end shows that nothing follows the value.
    QTest::newRow("plain integer, Python") << "Python"
                                           << "3"
                                           << "\nfirma_kodu = 3\ndonem_kodu = 5\n";
    QTest::newRow("negative integer, PHP") << "PHP"
                                           << "-12"
                                           << "\n$firma_kodu = -12;\n$donem_kodu = 5;\n";
    QTest::newRow("empty firm code, Python") << "Python"
                                             << ""
                                             << "\nfirma_kodu = \"\"\ndonem_kodu = 5\n";
    QTest::newRow("empty firm code, PHP") << "PHP"
                                          << ""
                                          << "\n$firma_kodu = \"\";\n";
    // As a bare number 08 is a syntax error in Python 3, and in PHP the 010 of the next row would
    // be read as octal 8. Quoting keeps the digits that were typed.
    QTest::newRow("leading zero, Python") << "Python"
                                          << "08"
                                          << "\nfirma_kodu = \"08\"\n";
    QTest::newRow("leading zero, PHP") << "PHP"
                                       << "010"
                                       << "\n$firma_kodu = \"010\";\n";
    QTest::newRow("letters, Python") << "Python"
                                     << "A01"
                                     << "\nfirma_kodu = \"A01\"\n";
    // An integer would lose the minus sign, as -0 equals 0, so this counts as text although it
    // looks like a number.
    QTest::newRow("minus zero, PHP") << "PHP"
                                     << "-0"
                                     << "\n$firma_kodu = \"-0\";\n";
    // This value would still fit a signed 64-bit integer, whose largest value is
    // 9223372036854775807, yet it is expected as a string. Fitting into 64 bits is therefore not
    // the test for a plain integer.
    QTest::newRow("19 digits, Python") << "Python"
                                       << "1234567890123456789"
                                       << "\nfirma_kodu = \"1234567890123456789\"\n";
    QTest::newRow("quotes, backslash and dollar, Python") << "Python"
                                                          << "a\"b\\$c'"
                                                          << "\nfirma_kodu = \"a\\\"b\\\\$c'\"\n";
    // PHP replaces variables inside double quotes, so the dollar sign needs a backslash here that
    // Python does without. With it, "{$d}" stays text as well, and the braces themselves need no
    // escape.
    QTest::newRow("quotes, backslash and dollar, PHP") << "PHP"
                                                       << "a\"b\\$c{$d}'"
                                                       << "\n$firma_kodu = \"a\\\"b\\\\\\$c{\\$d}'\";\n";
    // Inside a PHP string "?>" does not leave PHP mode, so it stays as it is. The line break, the
    // tab and the control character become escapes, which keeps the assignment on one line.
    QTest::newRow("line break and close tag, PHP") << "PHP"
                                                   << "1;\n?>x\t\x01"
                                                   << "\n$firma_kodu = \"1;\\n?>x\\t\\x01\";\n";
    QTest::newRow("quoted firm code, C#") << "C#"
                                          << "\"7\""
                                          << "\"\"firma_kodu\"\": \"\"7\"\",";
    // The firm code is itself the text {donem_kodu} and comes out as 5: what the firm code brings
    // in is still open to the filling of the period code. The sample has to follow the run in
    // this.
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
    const std::string sample = buildSampleCode(language.toStdString(), input).text;
    QVERIFY2(sample.find(expectedPart.toStdString()) != std::string::npos, sample.c_str());
  }

  // A code's line is there only when the request has the code's placeholder.
  void codeLinesFollowThePlaceholders_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("request");
    QTest::addColumn<bool>("firmLine");
    QTest::addColumn<bool>("periodLine");
    const QString both = QStringLiteral("{\"a\": {firma_kodu}, \"b\": {donem_kodu}}");
    // The empty braces after "sis_versiyon" are an ordinary empty object and must not be taken for
    // a placeholder.
    const QString none = QStringLiteral("{\"session_id\": \"{session_id}\", \"sis_versiyon\": {}}");
    const QString period = QStringLiteral("{\"b\": \"{donem_kodu}\"}");
    for (const QString &language : {QStringLiteral("Python"), QStringLiteral("PHP")}) {
      QTest::addRow("both, %s", qPrintable(language)) << language << both << true << true;
      QTest::addRow("none, %s", qPrintable(language)) << language << none << false << false;
      QTest::addRow("period only, %s", qPrintable(language)) << language << period << false << true;
    }
  }
  void codeLinesFollowThePlaceholders() {
    QFETCH(QString, language);
    QFETCH(QString, request);
    QFETCH(bool, firmLine);
    QFETCH(bool, periodLine);
    SampleInput input = goldenInput();
    input.request = request.toStdString();
    const std::string sample = buildSampleCode(language.toStdString(), input).text;
    const bool php = language == QLatin1String("PHP");
    // The expected text runs without a gap from the line before the codes to the line after them.
    // A code line that is missing, superfluous or out of order breaks the match, so no separate
    // check for absence is needed.
    std::string expected = php ? "\n$session_id = \"\";\n" : "# SESSION ID MANUEL YAZILMALI\n";
    if (firmLine)
      expected += php ? "$firma_kodu = 3;\n" : "firma_kodu = 3\n";
    if (periodLine)
      expected += php ? "$donem_kodu = 5;\n" : "donem_kodu = 5\n";
    expected += php ? "\n$data = <<<EOT\n" : "\nwsAdres = ";
    QVERIFY2(sample.find(expected) != std::string::npos, sample.c_str());
  }

  // The here-documents end with the first of EOT, EOT_1, … that no line of the text could be read as
  // their end: in PHP a line that starts, after spaces and tabs, with the name and goes on with no
  // name character; in the shell any line that starts with it.
  void hereDocumentNames_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("name");
    QTest::newRow("ordinary, PHP") << "PHP" << golden(QStringLiteral("request.json")).c_str() << "EOT";
    QTest::newRow("ordinary, curl") << "curl" << golden(QStringLiteral("request.json")).c_str() << "EOT";
    QTest::newRow("EOT inside a line, PHP") << "PHP"
                                            << "{\"a\": \"EOT;\"} EOT"
                                            << "EOT";
    QTest::newRow("EOT inside a line, curl") << "curl"
                                             << "{\"a\": \"EOT\"} EOT"
                                             << "EOT";
    QTest::newRow("a line EOT;, PHP") << "PHP"
                                      << "x\nEOT;\ny"
                                      << "EOT_1";
    QTest::newRow("indented, PHP") << "PHP"
                                   << "x\n \t EOT)\ny"
                                   << "EOT_1";
    // PHP lets letters, digits, underscores and bytes from 0x80 up continue a name. That covers
    // the first byte of "ç", so none of these lines could end the text and EOT stays free.
    QTest::newRow("name character after it, PHP") << "PHP"
                                                  << "x\nEOTA\nEOT_\nEOT_1x\nEOTç\ny"
                                                  << "EOT";
    QTest::newRow("name character after it, curl") << "curl"
                                                   << "x\nEOTA\ny"
                                                   << "EOT_1";
    // EOT is taken by the first line, EOT_1 by "EOT_1;" and EOT_2 by the indented line, where a
    // space follows the name. "EOT_3x" goes on with a name character, so EOT_3 is free and the
    // later EOT_4 no longer matters.
    QTest::newRow("every name up to two, PHP") << "PHP"
                                               << "EOT\nEOT_1;\n  EOT_2 \nEOT_3x\nEOT_4"
                                               << "EOT_3";
    // In the shell a name is taken as soon as a line starts with it. EOT begins all three lines,
    // EOT_1 begins "EOT_12", EOT_2 has its own line and EOT_3 begins "EOT_30", which leaves EOT_4.
    QTest::newRow("longer numbers, curl") << "curl"
                                          << "EOT_12\nEOT_2\nEOT_30"
                                          << "EOT_4";
    // "EOT_01" starts with EOT but not with EOT_1, so the first numbered name is free. Comparing
    // the numbers by value would wrongly rule it out.
    QTest::newRow("leading zero, curl") << "curl"
                                        << "EOT\nEOT_01"
                                        << "EOT_1";
    QTest::newRow("a line EOT, curl") << "curl"
                                      << "x\nEOT\ny"
                                      << "EOT_1";
    // A lone carriage return also counts as a line break for PHP, so splitting the text at "\n"
    // alone would miss this line.
    QTest::newRow("after a carriage return, PHP") << "PHP"
                                                  << "x\rEOT;"
                                                  << "EOT_1";
  }
  void hereDocumentNames() {
    QFETCH(QString, language);
    QFETCH(QString, request);
    QFETCH(QString, name);
    SampleInput input = goldenInput();
    input.request = request.toStdString();
    const std::string sample = buildSampleCode(language.toStdString(), input).text;
    const std::string end = name.toStdString();
    const bool php = language == QLatin1String("PHP");
    // The line break after the name makes the match exact: a search for "<<EOT" alone would also
    // succeed on "<<EOT_1".
    QVERIFY2(sample.find((php ? "<<<" : "<<") + end + "\n") != std::string::npos, sample.c_str());
    // PHP ends the statement with a semicolon right after the name. In the shell the name must
    // stand alone on its line, so the closing parenthesis follows on the next one.
    QVERIFY2(sample.find("\n" + end + (php ? ";\n" : "\n)\n")) != std::string::npos, sample.c_str());
  }

  // The endpoint is user input: each language's string keeps every byte of it as data.
  void endpointStaysData_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QByteArray>("expectedLine");
    QTest::newRow("Python") << "Python"
                            << QByteArray("wsAdres = \"http://h/a\\\"b'c$d`e\\\\f\\n?>*/\\x01\u2028/scf/json\"\n");
    QTest::newRow("Python 3") << "Python 3"
                              << QByteArray("wsAdres = \"http://h/a\\\"b'c$d`e\\\\f\\n?>*/\\x01\u2028/scf/json\"\n");
    QTest::newRow("C#") << "C#"
                        << QByteArray("string sURL = \"http://h/a\\\"b'c$d`e\\\\f\\n?>*/\\u0001\\u2028/scf/json\";\n");
    QTest::newRow("PHP") << "PHP"
                         << QByteArray("$url = \"http://h/a\\\"b'c\\$d`e\\\\f\\n?>*/\\x01\u2028/scf/json\";\n");
    QTest::newRow("JavaScript") << "JavaScript"
                                << QByteArray(
                                       "const wsAdres = \"http://h/a\\\"b'c$d`e\\\\f\\n?>*/\\x01\u2028/scf/json\";\n");
    // Nothing is special inside the shell's single quotes except the quote itself. It is written
    // as '\'', which closes the string, adds an escaped quote and opens the string again. The line
    // break and the control character stay raw.
    QTest::newRow("curl") << "curl" << QByteArray("wsAdres='http://h/a\"b'\\''c$d`e\\f\n?>*/\x01\u2028/scf/json'\n");
  }
  void endpointStaysData() {
    QFETCH(QString, language);
    QFETCH(QByteArray, expectedLine);
    SampleInput input = goldenInput();
    // Set directly instead of through serviceEndpoint, so the text holds in one value the
    // characters that one or another of the languages treats specially.
    input.endpoint = "http://h/a\"b'c$d`e\\f\n?>*/\x01\u2028/scf/json";
    const std::string sample = buildSampleCode(language.toStdString(), input).text;
    QVERIFY2(sample.find(expectedLine.toStdString()) != std::string::npos, sample.c_str());
  }

  // Whenever the run sends a body, the request of a sample is that body once the session id and the
  // codes are put into their places; when it sends none, the sample keeps the editor's text.
  void requestIsTheRunsBody_data() {
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("firmCode");
    QTest::addColumn<QString>("periodCode");
    // codesAsParts is what the caller asks for; asRun and codeParts are what is expected back.
    // They are separate because a request for parts can be turned down, as with 3.10, while the
    // sample still equals the run's body.
    QTest::addColumn<bool>("codesAsParts");
    QTest::addColumn<bool>("asRun");
    QTest::addColumn<bool>("codeParts");
    const QString plain = QStringLiteral(
        "{\"session_id\": \"{session_id}\", \"firma_kodu\": {firma_kodu}, \"donem_kodu\": {donem_kodu}}");
    QTest::newRow("codes kept apart") << plain << "3"
                                      << "5" << true << true << true;
    QTest::newRow("codes filled in") << plain << "3"
                                     << "5" << false << true << false;
    QTest::newRow("negative code") << plain << "-3"
                                   << "0" << true << true << true;
    // The run writes the number in its own form, so putting "3.10" back as typed would give a
    // different body. The code is therefore written into the text, and no code part is left.
    QTest::newRow("decimal code written otherwise by the run") << plain << "3.10"
                                                               << "5" << true << true << false;
    QTest::newRow("quoted code") << plain << "'7'"
                                 << "5" << true << true << false;
    QTest::newRow("code with spaces inside a string") << "{\"session_id\": \"{session_id}\", \"kod\": \"{firma_kodu}\"}"
                                                      << " 3"
                                                      << "5" << true << true << false;
    // The two codes and the digits around them form one number, 1350, yet each code keeps its own
    // part within it.
    QTest::newRow("code beside digits") << "{\"session_id\": \"{session_id}\", \"a\": 1{firma_kodu}{donem_kodu}0}"
                                        << "3"
                                        << "5" << true << true << true;
    // Filling in gives "--3", which can't be read, so there is no body. The editor's text is kept,
    // with the placeholder still a place for the code.
    QTest::newRow("negative code after a minus sign") << "{\"session_id\": \"{session_id}\", \"a\": -{firma_kodu}}"
                                                      << "-3"
                                                      << "5" << true << false << true;
    QTest::newRow("placeholder inside a code") << plain << "'{session_id}'"
                                               << "5" << true << true << false;
    QTest::newRow("the marking digits in the request")
        << "{\"session_id\": \"{session_id}\", \"a\": [90817263541, 908172635415, 80716253421, \"90817263542\"], "
           "\"firma_kodu\": {firma_kodu}}"
        << "3"
        << "5" << true << true << true;
    // 0x15252177b5 is 90817263541 in decimal, the first number of the row above. Those digits
    // appear only once the run has written the value, so looking for them in the request's text
    // alone would not find them. They must stay text and not become a place for a code.
    QTest::newRow("a number the run writes as the marking digits")
        << "{\"session_id\": \"{session_id}\", \"a\": 0x15252177b5, \"firma_kodu\": {firma_kodu}}"
        << "3"
        << "5" << true << true << true;
    QTest::newRow("JSON words and notation forms")
        << "{'session_id': '{session_id}', \"a\": [true, false, null, None], 'b': 'x\"y', \"c\": 1,}"
        << "3"
        << "5" << true << true << false;
    // Outside a string an empty code leaves nothing between the colon and the comma, which is
    // unreadable. The placeholder stays in the kept text, hence code parts without a body.
    QTest::newRow("empty code, placeholder outside strings") << plain << ""
                                                             << "5" << true << false << true;
    QTest::newRow("leading zero") << plain << "03"
                                  << "5" << false << false << false;
    QTest::newRow("unreadable") << "{\"session_id\": \"{session_id}\", \"a\": }"
                                << "3"
                                << "5" << false << false << false;
    // Braces around bare values are a set in the notation, and JSON has no such value, so the run
    // stops here too and the text is kept.
    QTest::newRow("no JSON for a set") << "{\"session_id\": \"{session_id}\", \"a\": {1, 2}}"
                                       << "3"
                                       << "5" << true << false << false;
  }
  void requestIsTheRunsBody() {
    QFETCH(QString, request);
    QFETCH(QString, firmCode);
    QFETCH(QString, periodCode);
    QFETCH(bool, codesAsParts);
    QFETCH(bool, asRun);
    QFETCH(bool, codeParts);
    const std::string text = request.toStdString(), firm = firmCode.toStdString(), period = periodCode.toStdString();
    // The sample is built without the session id, which comes in only when the parts are joined.
    // The comparison thus shows that its place was kept open correctly.
    const SampleRequest sample = sampleRequest(text, firm, period, codesAsParts);
    QCOMPARE(sample.asRun, asRun);
    QCOMPARE(hasCodeParts(sample), codeParts);
    const std::string sessionId = "d3b64f52e98160b84d324efb408ee328";
    const std::optional<std::string> body = runBody(text, sessionId, firm, period);
    if (asRun) {
      QVERIFY(body.has_value());
      QCOMPARE(QString::fromStdString(join(sample, sessionId, firm, period)), QString::fromStdString(*body));
    } else {
      QVERIFY(!body.has_value());
      // The editor's text, its placeholders where the sample puts its values in.
      const std::string expected = codesAsParts ? text : fillPlaceholders(text, "{session_id}", firm, period);
      // Joining with the placeholder names turns each part back into the text it came from. When
      // the codes are not kept as parts they are already filled in, while {session_id} is replaced
      // by itself and so survives: "leading zero" is expected to read "firma_kodu": 03.
      QCOMPARE(QString::fromStdString(join(sample, "{session_id}", "{firma_kodu}", "{donem_kodu}")),
               QString::fromStdString(expected));
    }
  }

  void endpoint_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<QString>("expected");
    // The module is the first three characters of the path, followed by "/json"; where the first
    // folder name ends plays no part.
    QTest::newRow("slash paths") << "http://h:1/"
                                 << "scf_modul/scf_x/scf_x.json"
                                 << "http://h:1/scf/json";
    QTest::newRow("backslash paths") << "http://h:1/"
                                     << "fin\\fin_a\\fin_a.json"
                                     << "http://h:1/fin/json";
    // The address is joined as it stands, so a missing slash at its end stays missing.
    QTest::newRow("no separator added") << "http://h:1"
                                        << "sis/sis_a/b.json"
                                        << "http://h:1sis/json";
    QTest::newRow("address as typed") << " http://h/ws/ "
                                      << "stk/a/b.json"
                                      << " http://h/ws/ stk/json";
    QTest::newRow("short path") << "http://h/"
                                << "ab"
                                << "http://h/ab/json";
    // With no characters to take, the address's own slash and the one of "/json" meet.
    QTest::newRow("empty path") << "http://h/"
                                << ""
                                << "http://h//json";
    // "çağ" is three characters but five bytes in UTF-8. Cutting after three bytes would leave
    // "ça".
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

  // The slots of a template are filled in one pass: what a value brings in is never read as a slot.
  void templateSlots_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("expected");
    QTest::newRow("slots") << "a = \"{{endpoint}}\"\n{{body}}\n"
                           << "http://h/"
                           << "{}"
                           << "a = \"http://h/\"\n{}\n";
    QTest::newRow("a slot twice") << "{{body}}-{{body}}"
                                  << ""
                                  << "x"
                                  << "x-x";
    QTest::newRow("value naming its own slot") << "<{{body}}>"
                                               << ""
                                               << "{{body}}"
                                               << "<{{body}}>";
    QTest::newRow("value naming a later slot") << "{{body}} {{endpoint}}"
                                               << "e"
                                               << "{{endpoint}}"
                                               << "{{endpoint}} e";
    // The value "{{" and the text after it form "{{body}}" in the output. Filling one slot after
    // another over the whole text would replace that as well and give "x".
    QTest::newRow("value opening a slot with the text after it") << "{{endpoint}}body}}"
                                                                 << "{{"
                                                                 << "x"
                                                                 << "{{body}}";
    QTest::newRow("value closing a slot with the text before it") << "{{body{{endpoint}}"
                                                                  << "}}"
                                                                  << "x"
                                                                  << "{{body}}";
    QTest::newRow("empty value") << "a{{body}}b"
                                 << ""
                                 << ""
                                 << "ab";
    QTest::newRow("unknown name") << "{{session}} {{ body }}"
                                  << ""
                                  << "x"
                                  << "{{session}} {{ body }}";
    // The first brace is plain text and the slot begins at the second one. A scan that paired the
    // first two braces and moved on past them would miss the slot.
    QTest::newRow("slot inside more braces") << "{{{body}}}"
                                             << ""
                                             << "x"
                                             << "{x}";
    // An opening that leads to no known name must not use up the text up to the next "}}", or the
    // real slot inside it would be lost.
    QTest::newRow("unknown name around a slot") << "{{a {{body}}"
                                                << ""
                                                << "x"
                                                << "{{a x";
    QTest::newRow("not closed") << "{{body"
                                << ""
                                << "x"
                                << "{{body";
    QTest::newRow("single braces") << "${a} {b}}"
                                   << ""
                                   << "x"
                                   << "${a} {b}}";
    QTest::newRow("empty template") << ""
                                    << "e"
                                    << "x"
                                    << "";
  }
  void templateSlots() {
    QFETCH(QString, text);
    QFETCH(QString, endpoint);
    QFETCH(QString, body);
    QFETCH(QString, expected);
    const std::string endpointText = endpoint.toStdString(), bodyText = body.toStdString();
    const std::string filled = fillTemplate(text.toStdString(), {{"endpoint", endpointText}, {"body", bodyText}});
    QCOMPARE(QString::fromStdString(filled), expected);
  }
};

// No application object is created, so a test added here can't rely on an event loop or on
// anything else that needs QCoreApplication.
QTEST_APPLESS_MAIN(TestSampleCode)
#include "test_samplecode.moc"
