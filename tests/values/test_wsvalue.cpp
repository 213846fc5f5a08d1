/*
 * Exercises WsValue as a key, as a container and as a holder of text. Each slot with a _data
 * partner runs once per row of that partner's table, with QFETCH reading the columns by name. One
 * rule runs through the key tests: values that keyEquals calls equal, whatever their kinds, must
 * also give the same keyHash. The later slots build containers, copy, grow, erase and move out of
 * them, then read the contents back. The class has no fields, so the slots do not depend on each
 * other's order.
 */
#include "values/wsvalue.h"

#include <QTest>

using Kind = WsValue::Kind;
// QTest::addColumn and QFETCH identify a column's type through Qt's meta-type system, so WsValue
// is made known to it here, at namespace scope and ahead of the first use.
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
    // 9007199254740993 is 2^53 + 1, which no double holds. Converting the integer to a double
    // would round it to 9007199254740992 and make the two look equal, so the comparison has to be
    // exact.
    QTest::newRow("big integer exactly") << WsValue::integer(mpz_class("9007199254740993"))
                                         << WsValue::floating(9007199254740992.0) << false;
    QTest::newRow("complex with zero imaginary part") << WsValue::complex(3, 0) << WsValue::integer(3) << true;
    QTest::newRow("complex with imaginary part") << WsValue::complex(3, 1) << WsValue::integer(3) << false;
    QTest::newRow("text never equals a number") << WsValue::textUtf8("1") << WsValue::integer(1) << false;
    // The key rule follows IEEE here: NaN differs even from itself, so two NaN keys stay two keys.
    QTest::newRow("NaN equals nothing") << WsValue::floating(NAN) << WsValue::floating(NAN) << false;
    // The number rule also holds inside lists: the first elements are 1 and true, which match as
    // keys although their kinds differ.
    QTest::newRow("lists element by element")
        << WsValue::list({WsValue::integer(1), WsValue::textUtf8("a")})
        << WsValue::list({WsValue::boolean(true), WsValue::textUtf8("a")}) << true;
    // 10^20 is 5^20 times 2^20, and 5^20 needs fewer than 53 bits, so 1e20 holds it exactly and
    // the expected answer is true.
    QTest::newRow("big integer equals its float")
        << WsValue::integer(mpz_class("100000000000000000000")) << WsValue::floating(1e20) << true;
    // -0.0 and 0.0 have different bits but compare equal. As the row is marked equal, the hashes
    // are compared too, so a hash of the raw bits would fail here.
    QTest::newRow("float equals complex") << WsValue::floating(-0.0) << WsValue::complex(0, 0) << true;
    QTest::newRow("complex parts") << WsValue::complex(1.5, -2) << WsValue::complex(1.5, -2) << true;
    QTest::newRow("bytes are not text") << WsValue::bytes("a") << WsValue::textUtf8("a") << false;
  }
  void keyEquality() {
    QFETCH(WsValue, a);
    QFETCH(WsValue, b);
    QFETCH(bool, equal);
    QCOMPARE(WsValue::keyEquals(a, b), equal);
    // Asked both ways round, because the two operands are often of different kinds and the answer
    // must not depend on which comes first.
    QCOMPARE(WsValue::keyEquals(b, a), equal);
    // Repeated keys are found by hash: equal keys must hash alike.
    if (equal)
      QCOMPARE(WsValue::keyHash(a), WsValue::keyHash(b));
  }

  // Integers that fit 64 bits are kept inline, others as big numbers: one value must have one form,
  // whichever way it was made, or equal keys would be told apart.
  void integersAtTheInt64Boundaries_data() {
    QTest::addColumn<QString>("digits");
    QTest::addColumn<bool>("fits");
    QTest::newRow("zero") << "0" << true;
    // GMP has no negative zero, so "-0" must end as the same value as "0".
    QTest::newRow("minus zero") << "-0" << true;
    QTest::newRow("largest") << "9223372036854775807" << true;
    QTest::newRow("one beyond the largest") << "9223372036854775808" << false;
    QTest::newRow("smallest") << "-9223372036854775808" << true;
    QTest::newRow("one below the smallest") << "-9223372036854775809" << false;
    // The low 64 bits of 2^64 are all zero, so a check that looked only at those bits would take
    // it for 0.
    QTest::newRow("2^64") << "18446744073709551616" << false;
    QTest::newRow("big negative") << "-123456789012345678901234567890" << false;
  }
  void integersAtTheInt64Boundaries() {
    QFETCH(QString, digits);
    QFETCH(bool, fits);
    // Without a base argument GMP reads the base from the prefix, so a new row must not start with
    // a padding zero: "010" would be 8.
    const mpz_class z(digits.toStdString());
    const WsValue v = WsValue::integer(z);
    QCOMPARE(v.fitsInt64(), fits);
    QCOMPARE(v.asInteger(), z);
    QCOMPARE(WsValue(v).asInteger(), z);
    QCOMPARE(v.isEmptyValue(), z == 0);
    if (fits) {
      // Makes the same number through the long long overload, to compare with the one made from a
      // big number. This stays under the fits check because get_si drops the high bits of a number
      // too large for it.
      const WsValue inline64 = WsValue::integer(static_cast<long long>(z.get_si()));
      QCOMPARE(v.asInt64(), static_cast<long long>(z.get_si()));
      QVERIFY(v == inline64);
      QVERIFY(WsValue::keyEquals(v, inline64));
      QCOMPARE(WsValue::keyHash(v), WsValue::keyHash(inline64));
    }
    // Equal to the float only where the float holds the value exactly.
    const double d = z.get_d();
    // get_d cuts off towards zero and mpz_class(d) is exact, so the round trip tells whether the
    // float lost anything. 9223372036854775807 becomes 9223372036854774784, so false is expected;
    // 2^64 comes back unchanged, so true is expected.
    QCOMPARE(WsValue::keyEquals(v, WsValue::floating(d)), mpz_class(d) == z);
    if (mpz_class(d) == z)
      QCOMPARE(WsValue::keyHash(v), WsValue::keyHash(WsValue::floating(d)));
  }

  void int64AgainstFloatsNearTheEdge_data() {
    QTest::addColumn<WsValue>("integer");
    QTest::addColumn<double>("d");
    QTest::addColumn<bool>("equal");
    // 2^63 is a double; the largest int64 is not, and rounds up to it.
    QTest::newRow("largest against 2^63") << WsValue::integer(9223372036854775807LL) << 9223372036854775808.0 << false;
    // Written as a subtraction because the minus sign is not part of a literal, and
    // 9223372036854775808 alone does not fit a long long.
    QTest::newRow("smallest against -2^63")
        << WsValue::integer(-9223372036854775807LL - 1) << -9223372036854775808.0 << true;
    QTest::newRow("2^63 against 2^63") << WsValue::integer(mpz_class("9223372036854775808")) << 9223372036854775808.0
                                       << true;
    QTest::newRow("2^53 + 1 against 2^53") << WsValue::integer(9007199254740993LL) << 9007199254740992.0 << false;
    QTest::newRow("against a fraction") << WsValue::integer(1) << 1.5 << false;
    // Infinity and NaN have no integer value, and casting them to one is undefined in C++, so
    // these rows cannot be answered by converting the float.
    QTest::newRow("against infinity") << WsValue::integer(1) << double(INFINITY) << false;
    QTest::newRow("against NaN") << WsValue::integer(0) << double(NAN) << false;
    QTest::newRow("zero against -0.0") << WsValue::integer(0) << -0.0 << true;
  }
  void int64AgainstFloatsNearTheEdge() {
    QFETCH(WsValue, integer);
    QFETCH(double, d);
    QFETCH(bool, equal);
    QCOMPARE(WsValue::keyEquals(integer, WsValue::floating(d)), equal);
    // A complex number with a zero imaginary part must answer exactly as its real part does, also
    // for infinity and NaN. The operands are swapped as well, so this covers the other direction.
    QCOMPARE(WsValue::keyEquals(WsValue::complex(d, 0), integer), equal);
    if (equal)
      QCOMPARE(WsValue::keyHash(integer), WsValue::keyHash(WsValue::floating(d)));
  }

  // The key true equals the key 1, so the third setMember adds nothing: it replaces "x" by "y" in
  // the first member. Two members remain, and the first still has the Integer key.
  void repeatedKeyKeepsFirstKeyAndPosition() {
    WsValue o = WsValue::object();
    o.setMember(WsValue::integer(1), WsValue::textUtf8("x"));
    o.setMember(WsValue::textUtf8("b"), WsValue::null());
    o.setMember(WsValue::boolean(true), WsValue::textUtf8("y"));
    QCOMPARE(o.members().size(), size_t(2));
    // Only the kind shows which key survived, since keyEquals treats 1 and true as the same.
    QCOMPARE(o.members()[0].first.kind(), Kind::Integer);
    QVERIFY(o.members()[0].second == WsValue::textUtf8("y"));
    QVERIFY(o.findMember(std::string_view("b")) != nullptr);
    QVERIFY(o.findMember(std::u32string_view(U"1")) == nullptr); // text keys only
  }

  void emptyValues_data() {
    QTest::addColumn<WsValue>("value");
    QTest::addColumn<bool>("empty");
    // The count is separate from emptiness: a big integer and the ellipsis are not empty, yet
    // count 0 elements.
    QTest::addColumn<int>("count");
    QTest::newRow("null") << WsValue::null() << true << 0;
    QTest::newRow("false") << WsValue::boolean(false) << true << 0;
    QTest::newRow("zero") << WsValue::integer(0) << true << 0;
    QTest::newRow("big integer") << WsValue::integer(mpz_class("100000000000000000000")) << false << 0;
    QTest::newRow("0.0") << WsValue::floating(-0.0) << true << 0;
    QTest::newRow("empty text") << WsValue::text(U"") << true << 0;
    // The text takes 2 + 2 + 4 = 8 bytes in UTF-8 but has 3 code points, and 3 is the count
    // expected.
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
    // QCOMPARE wants both sides of one type, hence the cast to the column's int.
    QCOMPARE(int(value.countElements()), count);
  }

  // append on a set drops a member equal to one already there: true is refused because of 1, while
  // 1.5 is new, which leaves two elements.
  void setKeepsFirstEqualMember() {
    WsValue s = WsValue::set();
    s.append(WsValue::integer(1));
    s.append(WsValue::boolean(true));
    s.append(WsValue::floating(1.5));
    QCOMPARE(s.elements().size(), size_t(2));
    QCOMPARE(s.elements()[0].kind(), Kind::Integer);
  }

  void loneSurrogatesInUtf8() {
    // U+D800 is half of a surrogate pair and has no place in strict UTF-8. It is still written in
    // the ordinary three-byte pattern, ED A0 80, instead of being replaced or dropped.
    QCOMPARE(toUtf8(std::u32string(1, char32_t(0xD800))), std::string("\xED\xA0\x80"));
    QCOMPARE(toUtf8(U"ş😀"), std::string("ş😀"));
  }

  void copiesAreDeepAndTextsShared() {
    WsValue o = WsValue::object();
    o.setMember(WsValue::textUtf8("k"), WsValue::list({WsValue::integer(mpz_class("123456789012345678901234"))}));
    // The copy is taken before the member is overwritten, so it must still hold the list and its
    // big integer afterwards.
    WsValue copy = o;
    o.setMember(WsValue::textUtf8("k"), WsValue::null());
    QCOMPARE(copy.members()[0].second.elements()[0].asInteger(), mpz_class("123456789012345678901234"));
    QVERIFY(o.members()[0].second.isNull());
  }

  // A short reply text is kept in the value itself; it must behave as the same text on the heap,
  // also once copied and moved about as its container grows.
  void shortTextsInTheValueAgreeWithHeapTexts_data() {
    QTest::addColumn<QByteArray>("utf8");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("one byte") << QByteArray("a");
    QTest::newRow("ten bytes, the most kept inline") << QByteArray("STK-000001");
    QTest::newRow("letters of two bytes") << QByteArray("\xC4\xB0zmir");
    QTest::newRow("emoji, eight bytes") << QByteArray("\xF0\x9F\x98\x80\xF0\x9F\x98\x80");
    QTest::newRow("lone surrogate") << QByteArray("\xED\xA0\x80");
    // The length is given because the constructor would otherwise stop at the zero byte and keep
    // only "a".
    QTest::newRow("zero byte") << QByteArray("a\0b", 3);
  }
  void shortTextsInTheValueAgreeWithHeapTexts() {
    QFETCH(QByteArray, utf8);
    // The view borrows the bytes of utf8, which stays alive to the end of the slot. Taking the
    // length from size() keeps an embedded zero byte.
    const std::string_view bytes(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    const WsValue heap = WsValue::textUtf8Trusted(bytes);
    const WsValue inlined = WsValue::textUtf8Inline(bytes);
    QCOMPARE(inlined.utf8View(), bytes);
    QVERIFY(inlined == heap);
    QVERIFY(WsValue::keyEquals(inlined, heap));
    QCOMPARE(WsValue::keyHash(inlined), WsValue::keyHash(heap));
    QVERIFY(inlined.asText() == heap.asText());
    QCOMPARE(inlined.countElements(), heap.countElements());
    QCOMPARE(inlined.isEmptyValue(), heap.isEmptyValue());

    WsValue list = WsValue::list();
    for (int i = 0; i < 100; ++i) // regrows the list's block several times
      list.append(i % 2 ? inlined : WsValue(heap));
    WsValue copy = list;
    WsValue assigned = WsValue::null();
    // Assignment over an existing value is checked apart from the copy construction above.
    assigned = copy;
    for (const WsValue *each : {&list, &copy, &assigned})
      for (const WsValue &e : each->elements())
        QCOMPARE(e.utf8View(), bytes);
  }

  // Items lie in one block after the container's count; growing, erasing and copying keep them.
  void containersGrowEraseAndCopy() {
    WsValue list = WsValue::list();
    WsValue object = WsValue::object();
    for (int i = 0; i < 1000; ++i) {
      // The remainder picks the kind, and the checks below rely on it: 9 gives an integer, 499 an
      // inline text and 998 a nested list.
      WsValue item = i % 3 == 0   ? WsValue::integer(i)
                     : i % 3 == 1 ? WsValue::textUtf8Inline(std::to_string(i))
                                  : WsValue::list({WsValue::textUtf8(std::string(20, 'x') + std::to_string(i))});
      list.append(item);
      // The list has already taken its copy, so the item can be moved here. Swapping the two
      // appends would leave the list a moved-from value.
      object.appendMember(WsValue::textUtf8("k" + std::to_string(i)), std::move(item));
    }
    object.setMember(WsValue::textUtf8("k7"), WsValue::textUtf8("last")); // after many regrowths
    QCOMPARE(object.members().size(), size_t(1000));
    QVERIFY(object.members()[7].second == WsValue::textUtf8("last"));
    QVERIFY(object.members()[998].second == list.elements()[998]);
    QVERIFY(list.elements()[998].elements()[0] == WsValue::textUtf8(std::string(20, 'x') + "998"));

    // Reserving raises the capacity only; the elements must survive the move to a larger block.
    list.reserve(5000);
    QVERIFY(list.capacity() >= 5000);
    QCOMPARE(list.elements()[499].utf8View(), std::string_view("499"));
    list.eraseFrom(10);
    QCOMPARE(list.elements().size(), size_t(10));
    QVERIFY(list.elements()[9] == WsValue::integer(9));
    list.append(WsValue::null());
    QCOMPARE(list.elements().size(), size_t(11));

    WsValue copy = object;
    QVERIFY(copy == object);
    // Takes the last ten members, 990 to 999, out of the copy by moving. The copy keeps its slots,
    // but their keys are left null.
    WsValue moved = WsValue::object(copy.mutableMembers().subspan(990));
    QCOMPARE(moved.members().size(), size_t(10));
    QVERIFY(moved.members()[9].first == WsValue::textUtf8("k999"));
    QVERIFY(copy.members()[999].first.isNull()); // moved out
  }

  // A million nested lists are copied, compared and destroyed without recursion.
  void deepTreesNeedNoRecursion() {
    WsValue root = WsValue::list();
    for (int i = 0; i < 1000000; ++i) {
      WsValue outer = WsValue::list();
      // Moved, not copied: copying the growing tree on each turn would make the loop quadratic.
      outer.append(std::move(root));
      root = std::move(outer);
    }
    WsValue copy = root;
    // One call per level would need a million stack frames, for this comparison as for the copy
    // above and the destruction at the end of the slot.
    QVERIFY(copy == root);
    WsValue moved = std::move(copy);
    QVERIFY(copy.isNull());
  }
};

// Runs the slots without creating an application object, as nothing here needs an event loop.
QTEST_APPLESS_MAIN(TestWsValue)
#include "test_wsvalue.moc"
