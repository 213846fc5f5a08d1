/*
 * Checks how raw reply bytes become a WsValue tree or a WsFailure. Accepted input is compared
 * mostly through oneLineForm, which writes the tree in Python notation; rejected input is compared
 * by its English description and by the place named in the Turkish text. The last two tests read a
 * reply of 60000 records, one watching the offsets the reader reports as it lets go of its input,
 * the other keeping copies of texts after the tree is gone.
 */
#include "common/failure.h"
#include "values/replyformat.h"
#include "values/replyreader.h"

#include <algorithm>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTest>
#include <vector>

namespace {

// The size is passed explicitly because UTF-16 and UTF-32 input contains zero bytes, at which a
// plain C string would end.
QByteArray oneLine(const QByteArray &bytes) {
  return QByteArray::fromStdString(oneLineForm(readJsonReply(std::string_view(bytes.data(), bytes.size()))));
}

// encode() gives a lazy result that refers to the encoder; turning it into the returned QByteArray
// does the work while the encoder still exists.
QByteArray encoded(QStringConverter::Encoding encoding, const QString &text, bool bom) {
  QStringEncoder encoder(encoding, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
  return encoder.encode(text);
}

} // namespace

class TestReplyReader : public QObject {
  Q_OBJECT

private slots:
  void encodings_data();
  void encodings();

  void values_data();
  void values();

  void repeatedKeyKeepsFirstPosition();

  void manyRepeatedKeys();

  void failures_data();
  void failures();

  void limitsAccepted();

  void readInPlaceAsItLetsGo();
  void textsOutliveTheReader();
};

// Out of moc's sight: it misreads some of the raw string literals below.
#ifndef Q_MOC_RUN
void TestReplyReader::encodings_data() {
  QTest::addColumn<QByteArray>("bytes");
  // ş and ü lie outside ASCII, so a wrong guess of the encoding cannot give the expected text by
  // chance.
  const QString text = R"({"ad": "şü"})";
  QTest::newRow("UTF-8") << text.toUtf8();
  QTest::newRow("UTF-8 with mark") << "\xEF\xBB\xBF" + text.toUtf8();
  QTest::newRow("UTF-16 BE with mark") << encoded(QStringConverter::Utf16BE, text, true);
  QTest::newRow("UTF-16 LE with mark") << encoded(QStringConverter::Utf16LE, text, true);
  // Without a mark, the zero bytes around the opening brace (0x7B) tell the encodings apart: 00 7B
  // is UTF-16 BE, 7B 00 is UTF-16 LE, 00 00 00 7B is UTF-32 BE and 7B 00 00 00 is UTF-32 LE.
  QTest::newRow("UTF-16 BE by zero bytes") << encoded(QStringConverter::Utf16BE, text, false);
  QTest::newRow("UTF-16 LE by zero bytes") << encoded(QStringConverter::Utf16LE, text, false);
  QTest::newRow("UTF-32 BE with mark") << encoded(QStringConverter::Utf32BE, text, true);
  // This mark, FF FE 00 00, begins with the UTF-16 LE mark FF FE, so the longer one has to be
  // recognised first.
  QTest::newRow("UTF-32 LE with mark") << encoded(QStringConverter::Utf32LE, text, true);
  QTest::newRow("UTF-32 BE by zero bytes") << encoded(QStringConverter::Utf32BE, text, false);
  QTest::newRow("UTF-32 LE by zero bytes") << encoded(QStringConverter::Utf32LE, text, false);
}

void TestReplyReader::encodings() {
  QFETCH(QByteArray, bytes);
  QCOMPARE(oneLine(bytes), QByteArray("{'ad': 'şü'}"));
}

void TestReplyReader::values_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QByteArray>("form");
  // Two bytes are enough to detect UTF-16; the explicit length keeps the zero byte in the input.
  QTest::newRow("two bytes, zero second: UTF-16 LE") << QByteArray("7\0", 2) << QByteArray("7");
  QTest::newRow("literals") << QByteArray("[true, false, null]") << QByteArray("[True, False, None]");
  // The three words are not standard JSON but are accepted, and 1E400 is too large for a double
  // and becomes infinity.
  QTest::newRow("NaN and infinities") << QByteArray("[NaN, Infinity, -Infinity, 1E400]")
                                      << QByteArray("[nan, inf, -inf, inf]");
  QTest::newRow("integers and floats") << QByteArray("[10, 10.0, -0, -0.0, 1234567890123456789012345]")
                                       << QByteArray("[10, 10.0, 0, -0.0, 1234567890123456789012345]");
  // 0x10000 + (0x3D << 10) + 0x200 gives 0x1F600, a single character.
  QTest::newRow("escaped pair combines") << QByteArray(R"("\ud83d\ude00")") << QByteArray("'😀'");
  // A surrogate without its partner is kept as it is and shows up as an escape in the output.
  QTest::newRow("escaped lone surrogate") << QByteArray(R"("\ud800x")") << QByteArray(R"('\ud800x')");
  // ED A0 80 is U+D800 in three-byte form. Strict UTF-8 forbids it, yet here it reads like the
  // escaped surrogate.
  QTest::newRow("encoded surrogate in UTF-8") << QByteArray("\"\xED\xA0\x80\"") << QByteArray(R"('\ud800')");
  QTest::newRow("repeated key takes last value")
      << QByteArray(R"({"a": 1, "b": 2, "a": 3})") << QByteArray("{'a': 3, 'b': 2}");
  QTest::newRow("whitespace around") << QByteArray(" \r\n\t[ ]\n ") << QByteArray("[]");
  // The limits of 64 bits, 2^63 - 1 and -2^63, each with the neighbour just outside, which must
  // not wrap around. The replacement turns "-000" into "-0" before the reader sees it.
  QTest::newRow("integers at the 64-bit edges")
      << QByteArray("[9223372036854775807, 9223372036854775808, -9223372036854775808, -9223372036854775809, "
                    "-000]")
             .replace("-000", "-0")
      << QByteArray("[9223372036854775807, 9223372036854775808, -9223372036854775808, -9223372036854775809, 0]");
  // 2^63 - 1 has nineteen digits as well, so the number of digits alone does not tell whether an
  // integer fits.
  QTest::newRow("nineteen digits that fit") << QByteArray("[1000000000000000000, -1000000000000000000]")
                                            << QByteArray("[1000000000000000000, -1000000000000000000]");
}

void TestReplyReader::values() {
  QFETCH(QByteArray, bytes);
  QFETCH(QByteArray, form);
  QCOMPARE(oneLine(bytes), form);
}

// The key b keeps its place before a but takes the later value 3.
void TestReplyReader::repeatedKeyKeepsFirstPosition() {
  WsValue v = readJsonReply(R"({"b": 1, "a": 2, "b": 3})");
  QCOMPARE(v.members().size(), size_t(2));
  QCOMPARE(v.members()[0].first.asText(), std::u32string(U"b"));
  QCOMPARE(v.members()[0].second.asInteger(), mpz_class(3));
}

// 100 members share 40 keys: k0 is written for i = 0, 40 and 80, so 80 is what remains.
void TestReplyReader::manyRepeatedKeys() {
  std::string body = "{";
  for (int i = 0; i < 100; ++i)
    body += "\"k" + std::to_string(i % 40) + "\": " + std::to_string(i) + ",";
  // Overwrites the comma after the last member, which would otherwise make the object malformed.
  body.back() = '}';
  WsValue v = readJsonReply(body);
  QCOMPARE(v.members().size(), size_t(40));
  QCOMPARE(v.findMember(std::string_view("k0"))->asInteger(), mpz_class(80));
}

// Lines and columns count from 1, characters from 0. Undecodable input is described by a byte and
// its position instead.
void TestReplyReader::failures_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("description");
  QTest::newRow("empty") << QByteArray() << "expecting value: line 1 column 1 (char 0)";
  QTest::newRow("extra data") << QByteArray("[1]\n [2]") << "extra data: line 2 column 2 (char 5)";
  // The 0 is a complete number by itself, so the 1 after it is surplus.
  QTest::newRow("leading zero") << QByteArray("01") << "extra data: line 1 column 2 (char 1)";
  QTest::newRow("trailing comma") << QByteArray("[1,\n]") << "expecting value: line 2 column 1 (char 4)";
  // The 1 is character 6 but byte 8, as each ş takes two bytes in UTF-8.
  QTest::newRow("offset counts characters")
      << QByteArray(R"(["şş" 1])") << "expecting ',' delimiter: line 1 column 7 (char 6)";
  QTest::newRow("control character in string")
      << QByteArray("\"a\tb\"") << "invalid control character at: line 1 column 3 (char 2)";
  QTest::newRow("key without quotes") << QByteArray("{a: 1}")
                                      << "expecting property name enclosed in double quotes: line 1 column 2 (char 1)";
  QTest::newRow("missing colon") << QByteArray(R"({"a" 1})") << "expecting ':' delimiter: line 1 column 6 (char 5)";
  // The place named is that of the backslash, not of the character after it.
  QTest::newRow("bad escape") << QByteArray(R"("\x")") << "invalid \\escape: line 1 column 2 (char 1)";
  QTest::newRow("bad unicode escape") << QByteArray(R"("\u12g4")")
                                      << "invalid \\uXXXX escape: line 1 column 2 (char 1)";
  // The opening quote is named, since the end of the input would say little about which text was
  // left open.
  QTest::newRow("unterminated string") << QByteArray(R"(["abc)")
                                       << "unterminated string starting at: line 1 column 2 (char 1)";
  QTest::newRow("word") << QByteArray("nan") << "expecting value: line 1 column 1 (char 0)";
  // One digit over the limit; limitsAccepted reads a number of exactly 4300.
  QTest::newRow("integer over 4300 digits") << "[" + QByteArray(4301, '7') + "]"
                                            << "more than 4300 digits";
  QTest::newRow("undecodable UTF-8") << QByteArray("[\"a\xFF\"]") << "byte 0xff at position 3";
  // The stray bracket at character 3 comes earlier, yet the byte that does not decode is what gets
  // reported.
  QTest::newRow("undecodable byte named before malformed JSON") << QByteArray("[1,] \xFF") << "byte 0xff at position 5";
  QTest::newRow("truncated UTF-8") << QByteArray("\"\xC5") << "byte 0xc5 at position 1";
  // C0 could begin only an overlong form, so it is refused as a start byte whatever follows.
  QTest::newRow("reason: start byte") << QByteArray("\"\xC0\x80\"") << "invalid start byte";
  QTest::newRow("reason: end of data") << QByteArray("\"\xE2\x82") << "unexpected end of data";
  QTest::newRow("reason: continuation") << QByteArray("\"\xE2\x28\xA1\"") << "invalid continuation byte";
  // After E0 the second byte must be at least A0; 80 would encode a character that fits in fewer
  // bytes.
  QTest::newRow("reason: overlong three bytes") << QByteArray("\"\xE0\x80\x80\"") << "invalid continuation byte";
  // Five bytes: the mark, a complete "1" and half a character at position 4. The literal is split
  // because "\02" would be read as one octal escape.
  QTest::newRow("odd UTF-16") << QByteArray("\xFF\xFE"
                                            "1\0"
                                            "2",
                                            5)
                              << "byte 0x32 at position 4";
  // After the mark come the bytes of 0x110000, one above the highest code point; the position is
  // that of its first byte.
  QTest::newRow("UTF-32 beyond 10FFFF") << QByteArray("\0\0\xFE\xFF\0\x11\0\0", 8) << "byte 0x00 at position 4";
  // The depth is refused before the missing closing brackets matter.
  QTest::newRow("too deep") << QByteArray(kReplyReaderMaxDepth + 1, '[') << "nesting deeper than 10000 levels";
  QTest::newRow("a million brackets") << QByteArray(1000000, '[') << "nesting deeper than 10000 levels";
}

void TestReplyReader::failures() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, description);
  try {
    readJsonReply(std::string_view(bytes.data(), bytes.size()));
    // Reached only if nothing was thrown: each row has to fail.
    QFAIL("read");
  } catch (const WsFailure &e) {
    QString what = QString::fromUtf8(e.what());
    QVERIFY2(what.contains(description), e.what());
    QVERIFY(!what.contains('\n'));
    // The Turkish text the window shows names the same place.
    const QString shown = QString::fromStdString(e.userText());
    QVERIFY(!shown.contains('\n'));
    // Also demands a place from rows that expect only a phrase, such as the one about 4300 digits.
    // The $ requires the position to end the message.
    const auto position = QRegularExpression(R"(line (\d+) column (\d+) \(char (\d+)\)$)").match(what);
    const auto byte = QRegularExpression(R"(byte (0x[0-9a-f]{2}) at position (\d+))").match(what);
    QVERIFY(position.hasMatch() || byte.hasMatch());
    // Built from the numbers captured in the English text, so the two texts cannot name different
    // places.
    const QString place = position.hasMatch()
                              ? QStringLiteral("satır %1, sütun %2 (karakter %3): ")
                                    .arg(position.captured(1), position.captured(2), position.captured(3))
                              : QStringLiteral("%1 baytı (konum %2) ").arg(byte.captured(1), byte.captured(2));
    QVERIFY2(shown.contains(place), qPrintable(shown));
  }
}

void TestReplyReader::limitsAccepted() {
  QCOMPARE(readJsonReply(std::string(4300, '9')).asInteger(), mpz_class(std::string(4300, '9')));
  // Exactly the limit, with all brackets closed; one level more is refused in the failures table.
  std::string deep = std::string(kReplyReaderMaxDepth, '[') + std::string(kReplyReaderMaxDepth, ']');
  QCOMPARE(readJsonReply(deep).kind(), WsValue::Kind::List);
}

namespace {

// A reply of a few megabytes: large enough to be let go of in steps and to have its texts carved
// from blocks.
std::string largeReply() {
  std::string body = "{\"result\": [";
  // The \\n puts an escape into each name, so the stored text differs from the bytes of the input.
  for (int i = 0; i < 60000; ++i)
    body += (i ? ", " : "") + std::string("{\"kod\": \"K-") + std::to_string(i) + "\", \"ad\": \"şube " +
            std::to_string(i * 7) + " çarşı\\n\", \"n\": " + std::to_string(i - 30000) + "}";
  return body + "], \"code\": \"200\"}";
}

} // namespace

void TestReplyReader::readInPlaceAsItLetsGo() {
  const std::string body = largeReply();
  std::vector<std::size_t> released;
  // The offsets may repeat but not fall, and may not exceed the size of the input.
  WsValue v = readJsonReply(body, [&](std::size_t n) { released.push_back(n); });
  QVERIFY(v == readJsonReply(body));
  QVERIFY(!released.empty());
  QVERIFY(std::is_sorted(released.begin(), released.end()));
  QVERIFY(released.back() <= body.size());
  // A fault after the part let go of is described as without letting go.
  std::string broken = body;
  // Puts a comma before the last brace, so the fault lies at the very end, where the line and
  // column must still count the part already let go of.
  broken.insert(broken.size() - 1, ",");
  // Gives an empty string when nothing is thrown; the check that the description is not empty
  // keeps two successful reads from passing as equal.
  auto description = [&broken](bool releasing) -> std::string {
    try {
      if (releasing)
        readJsonReply(broken, [](std::size_t) {});
      else
        readJsonReply(broken);
    } catch (const WsFailure &e) {
      return e.what();
    }
    return {};
  };
  QVERIFY(!description(false).empty());
  QCOMPARE(description(true), description(false));
}

void TestReplyReader::textsOutliveTheReader() {
  // Texts of a large reply share blocks; a copy of one must stay whole when the tree is gone.
  WsValue kept, key;
  {
    // The input string is a temporary and gone after this statement, so the tree cannot lean on
    // it.
    WsValue v = readJsonReply(largeReply());
    // A reference into v, valid only inside this block; what is needed later is copied out below.
    const WsValue &record = v.members()[0].second.elements()[12345];
    kept = *record.findMember(std::string_view("ad"));
    key = record.members()[0].first;
  }
  // Record 12345 is named with 12345 * 7 = 86415, and the escape has become a real line break.
  QCOMPARE(kept.utf8View(), std::string_view("şube 86415 çarşı\n"));
  QCOMPARE(kept.asText(), std::u32string(U"şube 86415 çarşı\n"));
  QCOMPARE(key.utf8View(), std::string_view("kod"));
}

#endif

QTEST_APPLESS_MAIN(TestReplyReader)
#include "test_replyreader.moc"
