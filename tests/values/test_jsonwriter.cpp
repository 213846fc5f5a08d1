/*
 * Checks the JSON text that writeJson gives for values built in code: floats and texts row by row,
 * then containers, keys and the size limit for integers. The data functions pair an input with its
 * exact output, and the matching test writes the input and compares bytes. NaN and the infinities,
 * which standard JSON lacks, are expected as bare words.
 */
#include "common/failure.h"
#include "values/jsonwriter.h"

#include <cmath>
#include <limits>
#include <QTest>

Q_DECLARE_METATYPE(WsValue)

class TestJsonWriter : public QObject {
  Q_OBJECT

private slots:
  void floats_data();
  void floats();

  void texts_data();
  void texts();

  void loneSurrogate();

  void containersAndKeys();

  void integerDigitLimit();
};

// Out of moc's sight: it misreads some of the raw string literals below.
#ifndef Q_MOC_RUN
void TestJsonWriter::floats_data() {
  QTest::addColumn<double>("value");
  QTest::addColumn<QByteArray>("json");
  // For non-zero values the plain decimal form runs from 1e-4 up to just below 1e16 and keeps a .0
  // on whole numbers; outside that range an exponent with a sign and at least two digits is used,
  // with no .0 added.
  QTest::newRow("whole number") << 1.0 << QByteArray("1.0");
  QTest::newRow("ten") << 10.0 << QByteArray("10.0");
  QTest::newRow("smallest without exponent") << 0.0001 << QByteArray("0.0001");
  QTest::newRow("below 1e-4") << 0.00001 << QByteArray("1e-05");
  QTest::newRow("digits and exponent") << 1.5e-7 << QByteArray("1.5e-07");
  QTest::newRow("shortest round trip") << 0.1 << QByteArray("0.1");
  QTest::newRow("fraction") << 123.456 << QByteArray("123.456");
  // Doubles are 2 apart here, so this is the last one below 1e16.
  QTest::newRow("largest without exponent") << 9999999999999998.0 << QByteArray("9999999999999998.0");
  QTest::newRow("1e16") << 1e16 << QByteArray("1e+16");
  QTest::newRow("three-digit exponent") << 1.7976931348623157e308 << QByteArray("1.7976931348623157e+308");
  QTest::newRow("denormal") << 5e-324 << QByteArray("5e-324");
  QTest::newRow("zero") << 0.0 << QByteArray("0.0");
  QTest::newRow("negative zero") << -0.0 << QByteArray("-0.0");
  QTest::newRow("negative") << -2.5e20 << QByteArray("-2.5e+20");
  QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << QByteArray("NaN");
  QTest::newRow("infinity") << HUGE_VAL << QByteArray("Infinity");
  QTest::newRow("minus infinity") << -HUGE_VAL << QByteArray("-Infinity");
}

void TestJsonWriter::floats() {
  QFETCH(double, value);
  QFETCH(QByteArray, json);
  QCOMPARE(QByteArray::fromStdString(writeJson(WsValue::floating(value))), json);
}

void TestJsonWriter::texts_data() {
  QTest::addColumn<QString>("text"); // code points given as UTF-16 where possible
  QTest::addColumn<QByteArray>("json");
  QTest::newRow("quote, backslash, slash") << QString(R"(a"b\c/d)") << QByteArray(R"("a\"b\\c/d")");
  QTest::newRow("named controls") << QString("\n\r\t\b\f") << QByteArray(R"("\n\r\t\b\f")");
  QTest::newRow("other controls and DEL") << QString("\x01\x1f\x7f") << QByteArray(R"("\u0001\u001f\u007f")");
  QTest::newRow("Turkish letters") << QString("şİ") << QByteArray(R"("\u015f\u0130")");
  // U+1F600 lies above FFFF and is written as two escapes, d83d and de00.
  QTest::newRow("surrogate pair") << QString("😀") << QByteArray(R"("\ud83d\ude00")");
}

void TestJsonWriter::texts() {
  QFETCH(QString, text);
  QFETCH(QByteArray, json);
  QCOMPARE(QByteArray::fromStdString(writeJson(WsValue::textUtf8(text.toStdString()))), json);
}

void TestJsonWriter::loneSurrogate() {
  // Built from a code point, since valid UTF-8 cannot carry a lone surrogate.
  QCOMPARE(writeJson(WsValue::text(std::u32string(1, char32_t(0xDC00)))), std::string(R"("\udc00")"));
}

void TestJsonWriter::containersAndKeys() {
  WsValue o = WsValue::object();
  // Members are written in the order they were set, and keys that are not texts come out quoted,
  // here a big integer and NaN.
  o.setMember(WsValue::textUtf8("list"), WsValue::list({WsValue::integer(-5), WsValue::null(), WsValue::list()}));
  o.setMember(WsValue::integer(mpz_class("-123456789012345678901234567890")), WsValue::boolean(true));
  o.setMember(WsValue::floating(NAN), WsValue::object());
  QCOMPARE(writeJson(o),
           std::string(R"({"list": [-5, null, []], "-123456789012345678901234567890": true, "NaN": {}})"));
}

void TestJsonWriter::integerDigitLimit() {
  mpz_class limit;
  // The limit counts digits, not the sign: 1 - limit has 4300 digits and is written, while limit
  // has one more and throws.
  mpz_ui_pow_ui(limit.get_mpz_t(), 10, 4300);                                       // 4301 digits
  QCOMPARE(writeJson(WsValue::integer(mpz_class(1 - limit))).size(), size_t(4301)); // minus and 4300 nines
  QVERIFY_THROWS_EXCEPTION(WsFailure, writeJson(WsValue::integer(limit)));
}

#endif

QTEST_APPLESS_MAIN(TestJsonWriter)
#include "test_jsonwriter.moc"
