/*
 * Checks the reader for the Python-like notation of requests. Texts that should read are passed
 * through asJson, which reads and then writes JSON, so the rows compare with JSON text. Texts that
 * should not read go to failureLine, which also holds the English and Turkish messages to the same
 * line number. Values that read well but have no JSON form, such as sets and bytes, must fail in
 * the writer. A few tests look at the values directly, for instance where JSON would hide a
 * difference.
 */
#include "common/failure.h"
#include "values/jsonwriter.h"
#include "values/notation.h"

#include <QTest>

namespace {

QByteArray asJson(const QByteArray &notation, NotationOptions options = {}) {
  return QByteArray::fromStdString(writeJson(readRequestNotation(notation.toStdString(), options)));
}

// The line number named by a failure description ("line 3: ..."), which the Turkish text the window
// shows must name as well ("İstek metni okunamadı, satır 3: ..."); -1 when they differ.
int failureLine(const QByteArray &notation) {
  // Gives 0 when the text is read without a failure; no row expects that, so a text wrongly
  // accepted fails its row.
  try {
    readRequestNotation(notation.toStdString());
  } catch (const WsFailure &e) {
    QString what = QString::fromUtf8(e.what());
    if (!what.startsWith("line ") || what.contains('\n'))
      return -1;
    const int line = what.mid(5).section(':', 0, 0).toInt();
    const QString shown = QString::fromStdString(e.userText());
    if (!shown.startsWith(QStringLiteral("İstek metni okunamadı, satır %1: ").arg(line)) || shown.contains('\n'))
      return -1;
    return line;
  }
  return 0;
}

} // namespace

class TestNotation : public QObject {
  Q_OBJECT

private slots:
  void reads_data();
  void reads();

  void failuresNameTheLine_data();
  void failuresNameTheLine();

  void writingFails_data();
  void writingFails();

  void surrogateEscapesStayApart();

  void jsonWordsOutsideStringsOnly();
  void bytesEscapes();
  void largeContainersKeepTheRepeatRules();
};

// Out of moc's sight: it misreads some of the raw string literals below.
#ifndef Q_MOC_RUN
void TestNotation::reads_data() {
  QTest::addColumn<QByteArray>("notation");
  QTest::addColumn<QByteArray>("json");
  QTest::newRow("apostrophe key, trailing comma") << QByteArray("{'a': 1,}") << QByteArray(R"({"a": 1})");
  // The notation has no escape \/, so both characters stay in the text and the writer then doubles
  // the backslash.
  QTest::newRow("backslash slash stays") << QByteArray(R"({"p": "a\/b"})") << QByteArray(R"({"p": "a\\/b"})");
  // 1e400 is beyond a double and becomes Infinity. Leading zeros are accepted in 007.5 because it
  // is a float; the integer 007 is among the failures.
  QTest::newRow("number forms") << QByteArray("[1e400, 10.0, 123456789012345678901, 007.5, 1., .5, 1_000]")
                                << QByteArray("[Infinity, 10.0, 123456789012345678901, 7.5, 1.0, 0.5, 1000]");
  // An underscore may follow the prefix, and zeros alone may repeat: 0X_ff is 255, and 00 and 0_0
  // are 0.
  QTest::newRow("prefixed integers") << QByteArray("[0x1F, 0X_ff, 0o17, 0b101, 00, 0_0]")
                                     << QByteArray("[31, 255, 15, 5, 0, 0]");
  QTest::newRow("signs") << QByteArray("[-1, +2, -(3), - 4.5, -0.0]") << QByteArray("[-1, 2, -3, -4.5, -0.0]");
  QTest::newRow("Turkish letter") << QByteArray("'ş'") << QByteArray(R"("\u015f")");
  // True equals 1, so the second pair replaces the value, while the key written first stays.
  QTest::newRow("True merges into key 1") << QByteArray("{1: 'x', True: 'y'}") << QByteArray(R"({"1": "y"})");
  // Same rule across number kinds: 1 meets 1.0 and 2+0j meets 2, so the keys stay 1.0 and 2 with
  // the later values c and d.
  QTest::newRow("float and complex keys merge")
      << QByteArray("{1.0: 'a', 2: 'b', 1: 'c', 2+0j: 'd'}") << QByteArray(R"({"1.0": "c", "2": "d"})");
  QTest::newRow("text key never merges with number")
      << QByteArray("{1: 'x', '1': 'y'}") << QByteArray(R"({"1": "x", "1": "y"})");
  QTest::newRow("scalar keys written as texts") << QByteArray("{None: 1, False: 2, 1.5: 3, 1e400: 4}")
                                                << QByteArray(R"({"null": 1, "false": 2, "1.5": 3, "Infinity": 4})");
  QTest::newRow("top-level sequence is a list") << QByteArray("1, 'a'") << QByteArray(R"([1, "a"])");
  QTest::newRow("single element and comma") << QByteArray("1,") << QByteArray("[1]");
  QTest::newRow("parentheses") << QByteArray("[(1), (), (1,), (1, 2,)]") << QByteArray("[1, [], [1], [1, 2]]");
  QTest::newRow("words") << QByteArray("[True, False, None, {}]") << QByteArray("[true, false, null, {}]");
  QTest::newRow("string prefixes") << QByteArray(R"([r'\d', u'x', R"\n", U'y'])")
                                   << QByteArray(R"(["\\d", "x", "\\n", "y"])");
  // In a raw string the backslash keeps the quote from ending the text but also stays in it.
  QTest::newRow("raw string keeps escaped quote") << QByteArray(R"(r'a\'b')") << QByteArray(R"("a\\'b")");
  QTest::newRow("escapes") << QByteArray(R"('\a\b\f\n\r\t\v\\\'\"\101\0\x41\u0041\U00000041\q\/')")
                           << QByteArray(R"("\u0007\b\f\n\r\t\u000b\\'\"A\u0000AAA\\q\\/")");
  // Names are taken in lower case, as the alias LF, and for characters whose names follow a rule,
  // such as Hangul syllables and CJK ideographs.
  QTest::newRow("named escapes")
      << QByteArray(
             R"('\N{latin small letter s with cedilla}\N{LF}\N{HANGUL SYLLABLE GA}\N{CJK UNIFIED IDEOGRAPH-4E00}')")
      << QByteArray(R"("\u015f\n\uac00\u4e00")");
  QTest::newRow("character above FFFF") << QByteArray(R"('\U0001F600')") << QByteArray(R"("\ud83d\ude00")");
  QTest::newRow("adjacent strings join") << QByteArray("'a' \"b\" '''c''' # x") << QByteArray(R"("abc")");
  QTest::newRow("joining across lines in brackets") << QByteArray("('a'\n 'b')") << QByteArray(R"("ab")");
  QTest::newRow("joining after line continuation") << QByteArray("'a' \\\n 'b'") << QByteArray(R"("ab")");
  QTest::newRow("triple quotes keep line breaks") << QByteArray("'''a\r\nb'''") << QByteArray(R"("a\nb")");
  QTest::newRow("escaped line break gives nothing") << QByteArray("'a\\\nb'") << QByteArray(R"("ab")");
  QTest::newRow("comments and line breaks in brackets") << QByteArray("[1, # one\n\n 2,\n]") << QByteArray("[1, 2]");
  QTest::newRow("spaces before first token") << QByteArray("  \t1") << QByteArray("1");
  QTest::newRow("comment line, value at line start") << QByteArray("# c\n\n1\n\n# end\n  # x\n") << QByteArray("1");
  // The deepest nesting that is accepted; 201 levels are among the failures.
  QTest::newRow("200 levels") << QByteArray(200, '[') + QByteArray(200, ']')
                              << QByteArray(200, '[') + QByteArray(200, ']');
}

void TestNotation::reads() {
  QFETCH(QByteArray, notation);
  QFETCH(QByteArray, json);
  QCOMPARE(asJson(notation), json);
}

void TestNotation::failuresNameTheLine_data() {
  QTest::addColumn<QByteArray>("notation");
  QTest::addColumn<int>("line");
  QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF{}") << 1;
  // Indentation before the value is accepted on the first line, as in the reading row with leading
  // spaces, but not after a comment or an empty line.
  QTest::newRow("comment line, then indented value") << QByteArray("# c\n  1") << 2;
  QTest::newRow("line break, then indented value") << QByteArray("\n  1") << 2;
  QTest::newRow("second value on its own line") << QByteArray("1\n2") << 2;
  QTest::newRow("leading zeros") << QByteArray("007") << 1;
  QTest::newRow("too many digits") << QByteArray(4301, '1') << 1;
  QTest::newRow("two signs") << QByteArray("--1") << 1;
  // One level of recursion per sign could exhaust the stack here; the text has to end in an
  // ordinary failure.
  QTest::newRow("a long run of signs") << QByteArray(100000, '+') + "1" << 1;
  QTest::newRow("sign before a word") << QByteArray("-True") << 1;
  QTest::newRow("operator") << QByteArray("1 + 2") << 1;
  QTest::newRow("imaginary on the left") << QByteArray("2j + 1") << 1;
  QTest::newRow("stray underscore") << QByteArray("1__0") << 1;
  QTest::newRow("formatted string") << QByteArray("f'x'") << 1;
  QTest::newRow("text and bytes joined") << QByteArray("'a' b'b'") << 1;
  QTest::newRow("non-ASCII bytes") << QByteArray("b'ş'") << 1;
  QTest::newRow("malformed x escape") << QByteArray("[\n'\\x4']") << 2;
  QTest::newRow("U escape beyond 10FFFF") << QByteArray("'\\U00110000'") << 1;
  QTest::newRow("unknown character name") << QByteArray("'\\N{NO SUCH NAME}'") << 1;
  QTest::newRow("line break in a string") << QByteArray("'a\nb'") << 1;
  QTest::newRow("unterminated string") << QByteArray("[1,\n'abc") << 2;
  QTest::newRow("unknown word") << QByteArray("[1,\n foo]") << 2;
  QTest::newRow("JSON words without the option") << QByteArray("true") << 1;
  // The length is given because the text holds a NUL, at which the constructor would otherwise
  // stop.
  QTest::newRow("NUL character") << QByteArray("'a\0b'", 5) << 1;
  // The literal is split because 1 is a hex digit and would be read as part of \xA0.
  QTest::newRow("no-break space outside strings") << QByteArray("\xC2\xA0"
                                                                "1")
                                                  << 1;
  QTest::newRow("invalid UTF-8") << QByteArray("[\n'\xFF']") << 2;
  QTest::newRow("list as key") << QByteArray("{[1]: 2}") << 1;
  QTest::newRow("list inside a parenthesised key") << QByteArray("{(1, [2]): 3}") << 1;
  QTest::newRow("set as set member") << QByteArray("{1, {2}}") << 1;
  QTest::newRow("object and set mixed") << QByteArray("{1: 2, 3}") << 1;
  QTest::newRow("201 levels") << QByteArray(201, '[') + QByteArray(201, ']') << 1;
  QTest::newRow("bracket never closed") << QByteArray("[1,\n2") << 1;
  QTest::newRow("line continuation followed by text") << QByteArray("1 \\ 2") << 1;
  QTest::newRow("empty text") << QByteArray("") << 1;
  QTest::newRow("fault on line 3") << QByteArray("[\n1,\n2 3]") << 3;
}

void TestNotation::failuresNameTheLine() {
  QFETCH(QByteArray, notation);
  QFETCH(int, line);
  QCOMPARE(failureLine(notation), line);
}

void TestNotation::writingFails_data() {
  QTest::addColumn<QByteArray>("notation");
  QTest::addColumn<QString>("kind");
  QTest::newRow("set") << QByteArray("{1, 2}") << "a set";
  QTest::newRow("empty set") << QByteArray("set()") << "a set";
  QTest::newRow("bytes") << QByteArray("[b'a']") << "bytes";
  QTest::newRow("complex") << QByteArray("1+2j") << "a complex number";
  QTest::newRow("ellipsis") << QByteArray("...") << "the ellipsis";
  QTest::newRow("parenthesised key") << QByteArray("{(1, 2): 3}") << "a list";
  QTest::newRow("bytes key") << QByteArray("{b'a': 1}") << "bytes";
  // In hexadecimal the number gets past the reader's limit on decimal digits: 3600 digits of 4
  // bits are 14400 bits, about 4335 decimal digits.
  QTest::newRow("integer over 4300 digits") << "0x" + QByteArray(3600, 'f') << "4300 digits";
}

void TestNotation::writingFails() {
  QFETCH(QByteArray, notation);
  QFETCH(QString, kind);
  // Read outside the try block, so that a failure of the reader is not taken for the writer's.
  WsValue value = readRequestNotation(notation.toStdString());
  try {
    writeJson(value);
    QFAIL("written");
  } catch (const WsFailure &e) {
    QVERIFY2(QString::fromUtf8(e.what()).contains(kind), e.what());
  }
}

void TestNotation::surrogateEscapesStayApart() {
  WsValue v = readRequestNotation(R"('\ud83d\ude00')");
  // Compared as code points, because the JSON text would be the same for U+1F600 as a single
  // character.
  QCOMPARE(v.asText(), (std::u32string{0xD83D, 0xDE00}));
}

void TestNotation::jsonWordsOutsideStringsOnly() {
  NotationOptions options;
  options.jsonWords = true;
  QCOMPARE(asJson("{'a': true, 'b': [false, null], 'c': 'true null'}", options),
           QByteArray(R"({"a": true, "b": [false, null], "c": "true null"})"));
  QVERIFY_THROWS_EXCEPTION(WsFailure, readRequestNotation("True1", options));
  QVERIFY_THROWS_EXCEPTION(WsFailure, readRequestNotation("nulls", options));
}

#endif

void TestNotation::bytesEscapes() {
  const WsValue value = readRequestNotation(R"(b'\a\b\f\n\r\t\v\x41\101\q' rb'\n')");
  QCOMPARE(value.kind(), WsValue::Kind::Bytes);
  QCOMPARE(QByteArray::fromStdString(value.asBytes()), QByteArray("\a\b\f\n\r\t\vAA\\q\\n"));
}

// Repeats are found by hash in large containers; the rules stay those of the small ones.
void TestNotation::largeContainersKeepTheRepeatRules() {
  std::string object = "{";
  std::string set = "{";
  // Each pass adds two members, so the key k7 sits at index 14 and the integer 7 at 15, with
  // 100000 members after the loop.
  for (int i = 0; i < 50000; ++i) {
    object += "'k" + std::to_string(i) + "': " + std::to_string(i) + ", " + std::to_string(i) + ": 0, ";
    set += std::to_string(i) + ", ";
  }
  // Four of these repeat earlier keys and change the value in place: k7 at 14, 3.0 as 3 at 7, True
  // as 1 at 3, and 40000+0j at 80001. 1e20 is new, which makes 100001.
  object += "'k7': 'last', 3.0: 'float', True: 'bool', 40000+0j: 'complex', 1e20: 'big'}";
  // 1.0, True and 2+0j repeat numbers already present, the second 'k' repeats the first, and 1e20
  // equals the integer before it exactly. Two elements are new, so 50002 remain and the integer is
  // the one kept.
  set += "1.0, True, 2+0j, 'k', 'k', 100000000000000000000, 1e20}";
  const WsValue o = readRequestNotation(object);
  QCOMPARE(o.members().size(), size_t(100001));
  QVERIFY(o.members()[14].first == WsValue::textUtf8("k7"));
  QVERIFY(o.members()[14].second == WsValue::textUtf8("last"));
  QVERIFY(o.members()[7].first == WsValue::integer(3));
  QVERIFY(o.members()[7].second == WsValue::textUtf8("float"));
  QVERIFY(o.members()[3].second == WsValue::textUtf8("bool"));
  QVERIFY(o.members()[80001].second == WsValue::textUtf8("complex"));
  QVERIFY(o.members().back().second == WsValue::textUtf8("big"));
  const WsValue s = readRequestNotation(set);
  QCOMPARE(s.elements().size(), size_t(50002));
  QVERIFY(s.elements()[50000] == WsValue::textUtf8("k"));
  QVERIFY(s.elements()[50001] == WsValue::integer(mpz_class("100000000000000000000")));
}

QTEST_APPLESS_MAIN(TestNotation)
#include "test_notation.moc"
