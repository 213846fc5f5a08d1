#include "wsclient/values/wsvalue.h"

#include <QTest>

using Kind = WsValue::Kind;
Q_DECLARE_METATYPE(WsValue)

class TestWsValue : public QObject {
  Q_OBJECT

private slots:
  void keyEquality_data() {
    QTest::addColumn<WsValue>("a");
    QTest::addColumn<WsValue>("b");
    QTest::addColumn<bool>("equal");
    QTest::newRow("boolean equals its number") << WsValue::boolean(true) << WsValue::integer(1) << true;
    QTest::newRow("false equals 0.0") << WsValue::boolean(false) << WsValue::floating(0.0) << true;
    QTest::newRow("integer equals float") << WsValue::integer(2) << WsValue::floating(2.0) << true;
    QTest::newRow("big integer exactly") << WsValue::integer(mpz_class("9007199254740993"))
                                         << WsValue::floating(9007199254740992.0) << false;
    QTest::newRow("complex with zero imaginary part") << WsValue::complex(3, 0) << WsValue::integer(3) << true;
    QTest::newRow("complex with imaginary part") << WsValue::complex(3, 1) << WsValue::integer(3) << false;
    QTest::newRow("text never equals a number") << WsValue::textUtf8("1") << WsValue::integer(1) << false;
    QTest::newRow("NaN equals nothing") << WsValue::floating(NAN) << WsValue::floating(NAN) << false;
    QTest::newRow("lists element by element")
        << WsValue::list({WsValue::integer(1), WsValue::textUtf8("a")})
        << WsValue::list({WsValue::boolean(true), WsValue::textUtf8("a")}) << true;
    QTest::newRow("big integer equals its float")
        << WsValue::integer(mpz_class("100000000000000000000")) << WsValue::floating(1e20) << true;
    QTest::newRow("float equals complex") << WsValue::floating(-0.0) << WsValue::complex(0, 0) << true;
    QTest::newRow("complex parts") << WsValue::complex(1.5, -2) << WsValue::complex(1.5, -2) << true;
    QTest::newRow("bytes are not text") << WsValue::bytes("a") << WsValue::textUtf8("a") << false;
  }
  void keyEquality() {
    QFETCH(WsValue, a);
    QFETCH(WsValue, b);
    QFETCH(bool, equal);
    QCOMPARE(WsValue::keyEquals(a, b), equal);
    QCOMPARE(WsValue::keyEquals(b, a), equal);
    // Repeated keys are found by hash: equal keys must hash alike.
    if (equal)
      QCOMPARE(WsValue::keyHash(a), WsValue::keyHash(b));
  }

  void repeatedKeyKeepsFirstKeyAndPosition() {
    WsValue o = WsValue::object();
    o.setMember(WsValue::integer(1), WsValue::textUtf8("x"));
    o.setMember(WsValue::textUtf8("b"), WsValue::null());
    o.setMember(WsValue::boolean(true), WsValue::textUtf8("y"));
    QCOMPARE(o.members().size(), size_t(2));
    QCOMPARE(o.members()[0].first.kind(), Kind::Integer);
    QVERIFY(o.members()[0].second == WsValue::textUtf8("y"));
    QVERIFY(o.findMember(std::string_view("b")) != nullptr);
    QVERIFY(o.findMember(std::u32string_view(U"1")) == nullptr); // text keys only
  }

  void emptyValues_data() {
    QTest::addColumn<WsValue>("value");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<int>("count");
    QTest::newRow("null") << WsValue::null() << true << 0;
    QTest::newRow("false") << WsValue::boolean(false) << true << 0;
    QTest::newRow("zero") << WsValue::integer(0) << true << 0;
    QTest::newRow("big integer") << WsValue::integer(mpz_class("100000000000000000000")) << false << 0;
    QTest::newRow("0.0") << WsValue::floating(-0.0) << true << 0;
    QTest::newRow("empty text") << WsValue::text(U"") << true << 0;
    QTest::newRow("text counts code points") << WsValue::textUtf8("şü😀") << false << 3;
    QTest::newRow("empty list") << WsValue::list() << true << 0;
    QTest::newRow("list") << WsValue::list({WsValue::null()}) << false << 1;
    QTest::newRow("empty object") << WsValue::object() << true << 0;
    QTest::newRow("empty set") << WsValue::set() << true << 0;
    QTest::newRow("empty bytes") << WsValue::bytes("") << true << 0;
    QTest::newRow("ellipsis") << WsValue::ellipsis() << false << 0;
  }
  void emptyValues() {
    QFETCH(WsValue, value);
    QFETCH(bool, empty);
    QFETCH(int, count);
    QCOMPARE(value.isEmptyValue(), empty);
    QCOMPARE(int(value.countElements()), count);
  }

  void setKeepsFirstEqualMember() {
    WsValue s = WsValue::set();
    s.append(WsValue::integer(1));
    s.append(WsValue::boolean(true));
    s.append(WsValue::floating(1.5));
    QCOMPARE(s.elements().size(), size_t(2));
    QCOMPARE(s.elements()[0].kind(), Kind::Integer);
  }

  void loneSurrogatesInUtf8() {
    QCOMPARE(toUtf8(std::u32string(1, char32_t(0xD800))), std::string("\xED\xA0\x80"));
    QCOMPARE(toUtf8(U"ş😀"), std::string("ş😀"));
  }

  void copiesAreDeepAndTextsShared() {
    WsValue o = WsValue::object();
    o.setMember(WsValue::textUtf8("k"), WsValue::list({WsValue::integer(mpz_class("123456789012345678901234"))}));
    WsValue copy = o;
    o.setMember(WsValue::textUtf8("k"), WsValue::null());
    QCOMPARE(copy.members()[0].second.elements()[0].asInteger(), mpz_class("123456789012345678901234"));
    QVERIFY(o.members()[0].second.isNull());
  }

  // A million nested lists are copied, compared and destroyed without recursion.
  void deepTreesNeedNoRecursion() {
    WsValue root = WsValue::list();
    for (int i = 0; i < 1000000; ++i) {
      WsValue outer = WsValue::list();
      outer.append(std::move(root));
      root = std::move(outer);
    }
    WsValue copy = root;
    QVERIFY(copy == root);
    WsValue moved = std::move(copy);
    QVERIFY(copy.isNull());
  }
};

QTEST_APPLESS_MAIN(TestWsValue)
#include "test_wsvalue.moc"
