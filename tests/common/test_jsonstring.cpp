// The one JSON string writer of the jq child, the text handed to jq and the demo server: what a
// reader on the other side gets back depends on every escape being right.
#include "common/jsonstring.h"

#include <QTest>

#include <string>

class TestJsonString : public QObject {
  Q_OBJECT
private slots:
  void escapes_data();
  void escapes();
  void appendsToWhatIsThere();
};

// Expected texts include the surrounding quotes, so empty input gives two quote characters and not
// an empty string.
void TestJsonString::escapes_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QByteArray>("json");
  QTest::newRow("empty") << QByteArray() << QByteArray(R"("")");
  QTest::newRow("plain") << QByteArray("kod C001") << QByteArray(R"("kod C001")");
  QTest::newRow("quote and backslash") << QByteArray(R"(a"b\c)") << QByteArray(R"("a\"b\\c")");
  QTest::newRow("short escapes") << QByteArray("\n\t\r") << QByteArray(R"("\n\t\r")");
  QTest::newRow("other controls in lowercase hex")
      << QByteArray("\x01\x08\x0b\x0c\x1f", 5) << QByteArray(R"("\u0001\u0008\u000b\u000c\u001f")");
  // The explicit length 3 is needed; without it QByteArray would stop at the zero byte and hold
  // only "a".
  QTest::newRow("a zero byte inside") << QByteArray("a\0b", 3) << QByteArray(R"("a\u0000b")");
  QTest::newRow("slash, delete and UTF-8 stay as they are")
      << QByteArray("/\x7f Çağrı 😀") << QByteArray("\"/\x7f Çağrı 😀\"");
  // An encoded surrogate and a lone 0xff pass through byte for byte, neither replaced nor
  // rejected.
  QTest::newRow("bytes that are no UTF-8 stay as they are")
      << QByteArray("\xed\xa0\x80\xff") << QByteArray("\"\xed\xa0\x80\xff\"");
  QTest::newRow("escapes at both ends") << QByteArray("\"x\n") << QByteArray(R"("\"x\n")");
}

void TestJsonString::escapes() {
  QFETCH(QByteArray, text);
  QFETCH(QByteArray, json);
  std::string out;
  // Passing the size keeps a zero byte from ending the text early.
  appendJsonString(out, std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
  QCOMPARE(QByteArray::fromStdString(out), json);
}

// The writer must add to the string without clearing it, so callers can build a list piece by
// piece.
void TestJsonString::appendsToWhatIsThere() {
  std::string out = "[";
  appendJsonString(out, "a");
  out += ',';
  appendJsonString(out, "b\n");
  QCOMPARE(out, std::string(R"(["a","b\n")"));
}

QTEST_GUILESS_MAIN(TestJsonString)
#include "test_jsonstring.moc"
