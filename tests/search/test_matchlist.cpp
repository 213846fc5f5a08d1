/*
 * Checks the functions behind stepping through search results, without any window. findMatches
 * turns an expression and a text into ranges of start and end position; the other functions write
 * the count and position texts, step an index round the list and turn the match at that index into
 * a cursor's anchor and position. They share no state, so index, count and end of text are passed
 * in on each call, and the rows include values that no longer fit the list or the text.
 */
#include "search/matchlist.h"

#include <QtTest>

// Lets addColumn and QFETCH carry a MatchList; it has to come before their first use with that
// type.
Q_DECLARE_METATYPE(MatchList)

class TestMatchList : public QObject {
  Q_OBJECT

private slots:
  void findMatches_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("text");
    QTest::addColumn<MatchList>("expected");
    // An empty query is no error: the result is there but holds no matches, unlike the missing
    // result for an invalid expression.
    QTest::newRow("empty query") << QString() << QStringLiteral("abc") << MatchList{};
    QTest::newRow("plain word") << QStringLiteral("foo") << QStringLiteral("foo bar foo") << MatchList{{0, 3}, {8, 11}};
    QTest::newRow("no match") << QStringLiteral("zzz") << QStringLiteral("foo") << MatchList{};
    // The dot does not match a line feed, so the "a\nc" at the end is not listed.
    QTest::newRow("expression") << QStringLiteral("a.c") << QStringLiteral("abc adc a\nc") << MatchList{{0, 3}, {4, 7}};
    // Each search goes on at the end of the last match: 0 to 2, 2 to 4, and the fifth letter is
    // left over.
    QTest::newRow("non-overlapping") << QStringLiteral("aa") << QStringLiteral("aaaaa") << MatchList{{0, 2}, {2, 4}};
    // After an empty match the same position is tried for a non-empty one; an empty match right after
    // a non-empty one is listed.
    QTest::newRow("empty matches") << QStringLiteral("x*") << QStringLiteral("axxb")
                                   << MatchList{{0, 0}, {1, 3}, {3, 3}, {4, 4}};
    // Even an empty text has one place where an empty match fits.
    QTest::newRow("empty text") << QStringLiteral("x*") << QString() << MatchList{{0, 0}};
    // Positions count UTF-16 units, as text cursors do; a surrogate pair is stepped over whole.
    QTest::newRow("surrogate pair") << QStringLiteral("x*") << QStringLiteral("\U0001F600x")
                                    << MatchList{{0, 0}, {2, 3}, {3, 3}};
    // 'unvan' takes seven units with its apostrophes; colon, space and apostrophe bring the name
    // to 10, and its six letters end at 16.
    QTest::newRow("turkish letters") << QStringLiteral("Yılmaz") << QStringLiteral("'unvan': 'Yılmaz'")
                                     << MatchList{{10, 16}};
    QTest::newRow("case sensitive") << QStringLiteral("code") << QStringLiteral("Code code") << MatchList{{5, 9}};
  }

  void findMatches() {
    QFETCH(QString, query);
    QFETCH(QString, text);
    QFETCH(MatchList, expected);
    // The leading :: is needed because the test slot of the same name hides the function.
    const std::optional<PaneMatches> found = ::findMatches(query, text);
    QVERIFY(found);
    QCOMPARE(found->matches, expected);
    // The count is a value of its own since it can exceed the number of matches kept; for lists
    // this short the two agree.
    QCOMPARE(found->count, expected.size());
    QVERIFY(!found->stopped);
  }

  // The text is the same as the query, so a search for the literal characters would have found it.
  // An invalid expression gives no result and fills in the error text instead.
  void invalidExpressionGivesNothing() {
    QString error;
    QVERIFY(!::findMatches(QStringLiteral("a(b"), QStringLiteral("a(b"), &error));
    QVERIFY(!error.isEmpty());
  }

  // The search runs on the window's thread: once its time is spent it stops, and says so.
  void spentTimeStopsTheSearch() {
    const std::optional<PaneMatches> found =
        ::findMatches(QStringLiteral("a"), QStringLiteral("aaa"), nullptr, std::chrono::milliseconds(0));
    QVERIFY(found);
    // Running out of time still gives a result, marked as stopped; with a limit of zero it ends
    // before the first match is counted.
    QVERIFY(found->stopped);
    QCOMPARE(found->count, 0);
  }

  void countText_data() {
    QTest::addColumn<qsizetype>("count");
    QTest::addColumn<qsizetype>("kept");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("current"); // the selected match, from 1; 0 for none
    QTest::addColumn<QString>("positionText");
    // The casts are needed because the type of each value must be exactly that of its column, and
    // a bare 3 is an int.
    QTest::newRow("all kept") << qsizetype(3) << qsizetype(3) << QStringLiteral("3 eşleşme") << qsizetype(3)
                              << QStringLiteral("3 / 3 eşleşme");
    // Digits are grouped with dots only when some matches are not kept. At exactly the limit the
    // plain form is still used.
    QTest::newRow("as many as are kept") << qsizetype(1000000) << qsizetype(1000000)
                                         << QStringLiteral("1000000 eşleşme") << qsizetype(12721)
                                         << QStringLiteral("12721 / 1000000 eşleşme");
    QTest::newRow("more than are kept") << qsizetype(62914551) << qsizetype(1000000)
                                        << QStringLiteral("62.914.551 eşleşme (ilk 1.000.000 gösteriliyor)")
                                        << qsizetype(12721)
                                        << QStringLiteral("12.721 / 62.914.551 eşleşme (ilk 1.000.000 gösteriliyor)");
  }

  void countText() {
    QFETCH(qsizetype, count);
    QFETCH(qsizetype, kept);
    QFETCH(QString, text);
    QFETCH(qsizetype, current);
    QFETCH(QString, positionText);
    QCOMPARE(matchCountText(count, kept), text);
    QCOMPARE(matchPositionText(current, count, kept), positionText);
  }

  void indexSteps_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("next");
    QTest::addColumn<int>("previous");
    // -1 means that nothing is selected yet, and from there stepping back also goes to the first
    // match, not the last.
    QTest::newRow("from -1 both go to the first") << -1 << 3 << 0 << 0;
    QTest::newRow("from the first") << 0 << 3 << 1 << 2;
    QTest::newRow("from the last") << 2 << 3 << 0 << 1;
    QTest::newRow("two matches alternate") << 1 << 2 << 0 << 0;
    QTest::newRow("one match") << 0 << 1 << 0 << 0;
    // With an empty list the results are 0 and -1, neither of which is a valid index;
    // selectionForMatch gives nothing for an index outside its list.
    QTest::newRow("no matches") << 0 << 0 << 0 << -1;
    // Forward, 6 is past the end and wraps to 0. Backward the index only drops by one, to 4, which
    // is still outside a list of two.
    QTest::newRow("beyond a shrunk list") << 5 << 2 << 0 << 4;
  }

  void indexSteps() {
    QFETCH(int, index);
    QFETCH(int, count);
    QFETCH(int, next);
    QFETCH(int, previous);
    QCOMPARE(nextMatchIndex(index, count), next);
    QCOMPARE(previousMatchIndex(index, count), previous);
  }

  // textEnd is the last position a cursor can take, which may lie before a match if the text has
  // become shorter since the search.
  void selection_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("textEnd");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    // matches: (2, 5), (8, 12)
    QTest::newRow("first") << 0 << 20 << true << 2 << 5;
    QTest::newRow("second") << 1 << 20 << true << 8 << 12;
    QTest::newRow("index -1") << -1 << 20 << false << 0 << 0;
    QTest::newRow("index past the list") << 2 << 20 << false << 0 << 0;
    QTest::newRow("end at the end of the text") << 1 << 12 << true << 8 << 12;
    // An end beyond the text is not cut back to 10: the position stays at the anchor, giving an
    // empty selection at 8.
    QTest::newRow("end beyond the text") << 1 << 10 << true << 8 << 8;
    QTest::newRow("start at the end of the text") << 1 << 8 << true << 8 << 8;
    // Once the start itself is out of reach there is no selection at all.
    QTest::newRow("start beyond the text") << 1 << 7 << false << 0 << 0;
  }

  void selection() {
    QFETCH(int, index);
    QFETCH(int, textEnd);
    QFETCH(bool, applied);
    QFETCH(int, anchor);
    QFETCH(int, position);
    const std::optional<MatchSelection> selection = selectionForMatch({{2, 5}, {8, 12}}, index, textEnd);
    QCOMPARE(selection.has_value(), applied);
    // Without a selection there is nothing to dereference, and the zeros in those rows are only
    // fillers.
    if (applied)
      QCOMPARE(*selection, (MatchSelection{anchor, position}));
  }

  // The emoji is two UTF-16 units but one character, so a string of size 3 counts as 2.
  void characterCountCountsPairsOnce() {
    QCOMPARE(characterCount(u"ab"), 2);
    QCOMPARE(characterCount(QStringLiteral("a\U0001F600")), 2);
    QCOMPARE(characterCount(QStringLiteral("ığü")), 3);
  }
};

QTEST_APPLESS_MAIN(TestMatchList)
#include "test_matchlist.moc"
