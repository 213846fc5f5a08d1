// LargeReplyView on a reply of some thousands of lines: scrolling, selection with the mouse and the
// keyboard, select all, copy, and the cursor position it reports. Positions and copied texts are checked
// against the UTF-16 form of the whole text, worked out here independently of the view.
#include "app/replyview/largereplyview.h"
#include "search/pgsqlhighlighter.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

#include <memory>
#include <string>

namespace {

using Position = LargeReplyView::Position;

// Lines of the reply layout's kind, with Turkish letters and a character outside the BMP, and one line
// far wider than the view.
std::string sampleReply() {
  // These three lines have 16, 20 and 13 UTF-16 units without their line breaks, so the first
  // record begins at character 17 + 21 + 14 = 52. The expected columns in the tests below are
  // counted on this text, so a change here means recounting them.
  std::string text = "{'code' : '200',\n 'msg' : 'Başarılı',\n 'result' : [\n";
  for (int i = 0; i < 3000; ++i)
    text += "   {'ad' : 'Çağrı " + std::to_string(i) + " 😀', 'kod' : " + std::to_string(i * 7) + "},\n";
  text += "   '" + std::string(500, 'x') + "'\n ]}\n";
  return text;
}

// A shown view together with the independent model it is checked against: the same text in UTF-16
// and the character at which each line starts. The members are initialised in the order they are
// declared, so text has to stay before utf16, which is decoded from it.
class ViewFixture {
public:
  ViewFixture() : text(sampleReply()), utf16(QString::fromUtf8(text)) {
    view.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view.resize(400, 240);
    view.setReplyText(std::make_shared<const ReplyText>(text));
    view.show();
    lineStarts.append(0);
    // Each line break opens a line, also the one that ends the text, so the sample gives 3006
    // starts for 3005 breaks and the last start equals utf16.size().
    for (qsizetype i = 0; i < utf16.size(); ++i) {
      if (utf16.at(i) == u'\n')
        lineStarts.append(i + 1);
    }
  }
  // Columns count UTF-16 units, so {3, 17} is character 52 + 17 = 69, although it lies at byte 75
  // of the UTF-8 text. The line must exist in lineStarts; the column is not checked against the
  // line's length.
  qsizetype characterPosition(Position p) const { return lineStarts.at(p.line) + p.column; }
  // Takes the two ends in either order, so a selection made backwards has the same expected text
  // as one made forwards. The end position itself is not included.
  QString textBetween(Position a, Position b) const {
    const qsizetype from = characterPosition(std::min(a, b));
    return utf16.mid(from, characterPosition(std::max(a, b)) - from);
  }
  // Depends on how far the view is scrolled at the time of the call, so a position off the screen
  // has to be brought into view before its point is used for a mouse event.
  QPoint pointOf(Position p) const { return view.cursorRect(p).center(); }

  std::string text;
  QString utf16;
  QList<qsizetype> lineStarts;
  LargeReplyView view;
};

} // namespace

// Needed for Position to be a column type in addColumn and QFETCH. It specialises a Qt template,
// so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(LargeReplyView::Position)

class TestLargeReplyView : public QObject {
  Q_OBJECT

private slots:
  // Qt Test runs a slot whose name ends in _data before the test of the same name, then runs that
  // test once for each row. The two names have to be changed together.
  void scrollToEnd_data();
  void scrollToEnd();
  void mouseSelection_data();
  void mouseSelection();
  void dragBelowTheViewScrolls();
  void dragHeldBelowTheViewKeepsScrolling();
  void verticalMovesKeepTheColumn();
  void longLineLaidOutAroundTheScreen();
  void keyboardSelection_data();
  void keyboardSelection();
  void selectAllCopiesTheWholeText();
  void positionSignal_data();
  void positionSignal();
  void newTextStartsAtTheTop();
  void coloursAsTheReplyPaneHasThem();
  void clicksSelectWordsAndLines();
  void contextMenu();
};

void TestLargeReplyView::scrollToEnd_data() {
  QTest::addColumn<bool>("byKeys");
  QTest::newRow("scroll bar") << false;
  QTest::newRow("Ctrl+End") << true;
}

void TestLargeReplyView::scrollToEnd() {
  QFETCH(bool, byKeys);
  ViewFixture f;
  QVERIFY(QTest::qWaitForWindowExposed(&f.view));
  QScrollBar *bar = f.view.verticalScrollBar();
  if (byKeys)
    QTest::keyClick(&f.view, Qt::Key_End, Qt::ControlModifier);
  else
    bar->setValue(bar->maximum());
  // The last line is the empty one after the final line break, 3005 in the sample.
  const qsizetype lastLine = f.lineStarts.size() - 1;
  // Integer division leaves out a line that is only partly visible. With room for 13 full lines,
  // for example, the first visible line at the end must be 3005 - 13 + 1 = 2993.
  const int fullLines = f.view.viewport()->height() / f.view.fontMetrics().lineSpacing();
  QCOMPARE(bar->value(), bar->maximum());
  QCOMPARE(qsizetype(f.view.firstVisibleLine()), lastLine - fullLines + 1);
  // The last line lies inside the viewport, the one before the first visible line above it.
  QVERIFY(f.view.viewport()->rect().contains(f.view.cursorRect({lastLine, 0})));
  QVERIFY(f.view.cursorRect({f.view.firstVisibleLine() - 1, 0}).bottom() < 0);
  // Only the key moves the cursor as well; the scroll bar changes nothing but the part of the text
  // on screen. The last line is empty, so its column 0 is the character count of the whole text.
  if (byKeys)
    QCOMPARE(f.view.cursorCharacterPosition(), qint64(f.utf16.size()));
}

void TestLargeReplyView::mouseSelection_data() {
  QTest::addColumn<Position>("from");
  QTest::addColumn<Position>("to");

  QTest::newRow("within a line") << Position{0, 1} << Position{0, 5};
  QTest::newRow("across lines") << Position{1, 9} << Position{4, 12};
  QTest::newRow("dragged backwards") << Position{4, 12} << Position{1, 9};
  // Line 3: "   {'ad' : 'Çağrı 0 😀', ..." with the pair at columns 20 and 21.
  QTest::newRow("Turkish letters and a surrogate pair") << Position{3, 12} << Position{3, 22};
  QTest::newRow("to a line's end") << Position{2, 2} << Position{2, 13};
}

void TestLargeReplyView::mouseSelection() {
  QFETCH(Position, from);
  QFETCH(Position, to);
  ViewFixture f;
  QVERIFY(QTest::qWaitForWindowExposed(&f.view));
  QTest::mousePress(f.view.viewport(), Qt::LeftButton, {}, f.pointOf(from));
  QTest::mouseMove(f.view.viewport(), f.pointOf(to));
  QTest::mouseRelease(f.view.viewport(), Qt::LeftButton, {}, f.pointOf(to));
  // The anchor stays where the button went down and the cursor goes where it was released, also
  // when the drag runs backwards; the two are not sorted.
  QCOMPARE(f.view.anchorPosition(), from);
  QCOMPARE(f.view.cursorPosition(), to);
  const QString expected = f.textBetween(from, to);
  QVERIFY(!expected.isEmpty());
  QCOMPARE(f.view.selectedText(), expected);
  // Cleared first, so that text left by an earlier row or test cannot pass for what Ctrl+C copied.
  QGuiApplication::clipboard()->clear();
  QTest::keyClick(&f.view, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QGuiApplication::clipboard()->text(), expected);
}

void TestLargeReplyView::dragBelowTheViewScrolls() {
  ViewFixture f;
  QVERIFY(QTest::qWaitForWindowExposed(&f.view));
  QTest::mousePress(f.view.viewport(), Qt::LeftButton, {}, f.pointOf({0, 0}));
  // Five pixels under the viewport's lower edge, where no line is visible. Which line the cursor
  // reaches depends on the font, so the checks below take the cursor from the view and compare the
  // text up to it.
  const QPoint below(20, f.view.viewport()->height() + 5);
  QTest::mouseMove(f.view.viewport(), below);
  QTest::mouseRelease(f.view.viewport(), Qt::LeftButton, {}, below);
  QVERIFY(f.view.firstVisibleLine() > 0);
  QVERIFY(f.view.viewport()->rect().intersects(f.view.cursorRect(f.view.cursorPosition())));
  QCOMPARE(f.view.selectedText(), f.textBetween({0, 0}, f.view.cursorPosition()));
}

void TestLargeReplyView::dragHeldBelowTheViewKeepsScrolling() {
  ViewFixture f;
  QVERIFY(QTest::qWaitForWindowExposed(&f.view));
  QTest::mousePress(f.view.viewport(), Qt::LeftButton, {}, f.pointOf({0, 0}));
  QTest::mouseMove(f.view.viewport(), QPoint(20, f.view.viewport()->height() + 40));
  // The move itself may already scroll, so its result is the starting point. More than five
  // further lines have to come while the test sends no event and QTRY_VERIFY only keeps the event
  // loop running.
  const int afterMove = f.view.firstVisibleLine();
  // The mouse stays where it is; the selection goes on down.
  QTRY_VERIFY(f.view.firstVisibleLine() > afterMove + 5);
  QTest::mouseRelease(f.view.viewport(), Qt::LeftButton, {}, QPoint(20, f.view.viewport()->height() + 40));
  const int released = f.view.firstVisibleLine();
  // Gives scrolling that outlived the release time to show itself; the first visible line must
  // still be the same afterwards.
  QTest::qWait(200);
  QCOMPARE(f.view.firstVisibleLine(), released);
  QCOMPARE(f.view.selectedText(), f.textBetween({0, 0}, f.view.cursorPosition()));
}

// Down and Up over a shorter line come back to the column they started from, as in a text editor.
void TestLargeReplyView::verticalMovesKeepTheColumn() {
  ViewFixture f;
  QVERIFY(QTest::qWaitForWindowExposed(&f.view));
  // Lines 3002 and 3003 are long, 3004 is " ]}".
  f.view.setSelection({3002, 30}, {3002, 30});
  const int keys[] = {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Up};
  const Position expected[] = {{3003, 30}, {3004, 3}, {3003, 30}, {3002, 30}};
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    QTest::keyClick(&f.view, Qt::Key(keys[i]));
    QCOMPARE(f.view.cursorPosition(), expected[i]);
  }
  // A move along the line forgets the column.
  QTest::keyClick(&f.view, Qt::Key_Down);
  QTest::keyClick(&f.view, Qt::Key_Down);
  QTest::keyClick(&f.view, Qt::Key_Left);
  QTest::keyClick(&f.view, Qt::Key_Up);
  // Down twice gives {3003, 30} and {3004, 3}, Left gives {3004, 2}, and Up now keeps column 2
  // instead of going back to 30.
  QCOMPARE(f.view.cursorPosition(), (Position{3003, 2}));
}

// A line of 300 KB (a document in base64 would be one) is laid out only around what is on screen; far
// along it, clicks, drags, double clicks and word moves still land where the text is.
void TestLargeReplyView::longLineLaidOutAroundTheScreen() {
  // Each word carries the length of the line before it was added: kelime12, then kelime21, and so
  // on. No two words are alike, so a selection that lands on the wrong word cannot compare equal.
  std::string longLine = " 'belge' : '";
  while (longLine.size() < 300 * 1024)
    longLine += "kelime" + std::to_string(longLine.size()) + " ";
  const std::string text = "{'code' : '200',\n" + longLine + "',\n 'n' : 1}\n";
  const QString line = QString::fromStdString(longLine + "',");
  LargeReplyView view;
  view.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  view.resize(400, 240);
  view.setReplyText(std::make_shared<const ReplyText>(text));
  view.show();
  QVERIFY(QTest::qWaitForWindowExposed(&view));

  view.setSelection({1, 0}, {1, 0});
  QTest::keyClick(&view, Qt::Key_End);
  QCOMPARE(view.cursorPosition(), (Position{1, line.size()}));
  QVERIFY(view.horizontalScrollBar()->value() > 0);
  QVERIFY(view.viewport()->rect().contains(view.cursorRect(view.cursorPosition()).center()));

  // Points on screen and positions map onto each other.
  for (const qsizetype back : {qsizetype(3), qsizetype(40)}) {
    const Position at{1, line.size() - back};
    // The centre of a cursor rectangle has to map back to the very same column, so an error in the
    // offset of the laid-out part shows up as a shifted position.
    QCOMPARE(view.positionAt(view.cursorRect(at).center()), at);
  }
  // A drag near the end selects that text.
  const Position from{1, line.size() - 30}, to{1, line.size() - 5};
  QTest::mousePress(view.viewport(), Qt::LeftButton, {}, view.cursorRect(from).center());
  QTest::mouseMove(view.viewport(), view.cursorRect(to).center());
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, view.cursorRect(to).center());
  QCOMPARE(view.selectedText(), line.mid(from.column, to.column - from.column));
  // A double click selects the word under it.
  const qsizetype wordStart = line.lastIndexOf(QStringLiteral("kelime"), line.size() - 20);
  // The word ends before the space, so the double click must not select the space, while
  // Ctrl+Right below goes past it to wordEnd + 1, the start of the next word.
  const qsizetype wordEnd = line.indexOf(u' ', wordStart);
  const QPoint inWord = view.cursorRect({1, wordStart + 2}).center();
  QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, inWord);
  QCOMPARE(view.selectedText(), line.mid(wordStart, wordEnd - wordStart));
  // Word moves deep in the line, then a jump back to its start and forth to the middle.
  view.setSelection({1, wordStart}, {1, wordStart});
  QTest::keyClick(&view, Qt::Key_Right, Qt::ControlModifier);
  QCOMPARE(view.cursorPosition(), (Position{1, wordEnd + 1}));
  QTest::keyClick(&view, Qt::Key_Home);
  QCOMPARE(view.horizontalScrollBar()->value(), 0);
  const Position middle{1, line.size() / 2};
  // Nothing scrolls the view explicitly after Home took it back to the left edge: setting the
  // selection must itself bring the cursor on screen.
  view.setSelection(middle, middle);
  QVERIFY(view.viewport()->rect().contains(view.cursorRect(middle).center()));
  QCOMPARE(view.positionAt(view.cursorRect(middle).center()), middle);
}

void TestLargeReplyView::keyboardSelection_data() {
  QTest::addColumn<Position>("start");
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("times");
  QTest::addColumn<Position>("cursor");

  QTest::newRow("right by characters") << Position{1, 0} << int(Qt::Key_Right) << 3 << Position{1, 3};
  QTest::newRow("right over the line break") << Position{0, 15} << int(Qt::Key_Right) << 3 << Position{1, 1};
  QTest::newRow("left over the line break") << Position{1, 1} << int(Qt::Key_Left) << 2 << Position{0, 16};
  // The pair takes columns 20 and 21, and the cursor must not stop between its halves.
  QTest::newRow("a surrogate pair is one step") << Position{3, 20} << int(Qt::Key_Right) << 1 << Position{3, 22};
  QTest::newRow("down keeps the column") << Position{3, 5} << int(Qt::Key_Down) << 2 << Position{5, 5};
  QTest::newRow("up to a shorter line") << Position{3, 30} << int(Qt::Key_Up) << 1 << Position{2, 13};
  QTest::newRow("end of line") << Position{3, 4} << int(Qt::Key_End) << 1 << Position{3, 36};
  // The cursor keeps column 3 and does not jump to the start of the line; the expected selection
  // is empty.
  QTest::newRow("up from the first line stays") << Position{0, 3} << int(Qt::Key_Up) << 1 << Position{0, 3};
}

void TestLargeReplyView::keyboardSelection() {
  QFETCH(Position, start);
  QFETCH(int, key);
  QFETCH(int, times);
  QFETCH(Position, cursor);
  ViewFixture f;
  QVERIFY(QTest::qWaitForWindowExposed(&f.view));
  f.view.setSelection(start, start);
  for (int i = 0; i < times; ++i)
    QTest::keyClick(&f.view, Qt::Key(key), Qt::ShiftModifier);
  QCOMPARE(f.view.anchorPosition(), start);
  QCOMPARE(f.view.cursorPosition(), cursor);
  // For the rows that move left or up the cursor lies before the anchor; textBetween puts the two
  // in order.
  QCOMPARE(f.view.selectedText(), f.textBetween(start, cursor));
  // Without Shift the same keys move the cursor and select nothing.
  f.view.setSelection(start, start);
  for (int i = 0; i < times; ++i)
    QTest::keyClick(&f.view, Qt::Key(key));
  QCOMPARE(f.view.cursorPosition(), cursor);
  QVERIFY(!f.view.hasSelection());
}

void TestLargeReplyView::selectAllCopiesTheWholeText() {
  ViewFixture f;
  QVERIFY(QTest::qWaitForWindowExposed(&f.view));
  QSignalSpy selectionChanged(&f.view, &LargeReplyView::selectionChanged);
  QTest::keyClick(&f.view, Qt::Key_A, Qt::ControlModifier);
  // Selecting everything is one change, so a listener hears of it once and not once for each end
  // or line.
  QCOMPARE(selectionChanged.count(), 1);
  // Compared byte for byte in UTF-8, including the final line break; the clipboard check below
  // covers the conversion to UTF-16.
  QCOMPARE(f.view.selectedUtf8(), std::string_view(f.text));
  f.view.copy();
  QCOMPARE(QGuiApplication::clipboard()->text(), f.utf16);
}

void TestLargeReplyView::positionSignal_data() {
  QTest::addColumn<Position>("position");
  QTest::newRow("first line") << Position{0, 7};
  QTest::newRow("after Turkish letters") << Position{3, 17};
  QTest::newRow("after a surrogate pair") << Position{3, 22};
  QTest::newRow("far down") << Position{2500, 4};
}

void TestLargeReplyView::positionSignal() {
  QFETCH(Position, position);
  ViewFixture f;
  QVERIFY(QTest::qWaitForWindowExposed(&f.view));
  f.view.ensureVisible(position);
  QSignalSpy moved(&f.view, &LargeReplyView::cursorPositionChanged);
  QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, f.pointOf(position));
  QCOMPARE(moved.count(), 1);
  QCOMPARE(moved.at(0).at(0).value<qsizetype>(), position.line);
  QCOMPARE(moved.at(0).at(1).value<qsizetype>(), position.column);
  // The third argument counts UTF-16 units from the start of the text: {3, 22} is 52 + 22 = 74,
  // where the byte offset would be 82.
  QCOMPARE(moved.at(0).at(2).value<qint64>(), qint64(f.characterPosition(position)));
  QVERIFY(!f.view.hasSelection());
}

void TestLargeReplyView::newTextStartsAtTheTop() {
  ViewFixture f;
  QVERIFY(QTest::qWaitForWindowExposed(&f.view));
  QTest::keyClick(&f.view, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
  QSignalSpy moved(&f.view, &LargeReplyView::cursorPositionChanged);
  f.view.setReplyText(std::make_shared<const ReplyText>("'code' : '500'\n"));
  QCOMPARE(f.view.firstVisibleLine(), 0);
  QCOMPARE(f.view.verticalScrollBar()->maximum(), 0);
  QVERIFY(!f.view.hasSelection());
  QCOMPARE(moved.count(), 1);
  QCOMPARE(moved.at(0).at(2).value<qint64>(), qint64(0));
}

// Keywords in blue and the searched word in red, line for line as the highlighter colours the plain
// reply pane; a new search word recolours the lines on screen.
void TestLargeReplyView::coloursAsTheReplyPaneHasThem() {
  ViewFixture f;
  QTextDocument document(QString::fromUtf8(f.text));
  PgSqlHighlighter pane(&document);
  // This highlighter has no document; it only works out formats for a line handed to it, while the
  // other one colours a real document as the expected result.
  PgSqlHighlighter rules(nullptr);
  // The rules are captured by reference, so a word set later in the loop reaches the view through
  // this same function.
  f.view.setLineColours([&rules](QStringView line) { return rules.blockFormats(line); });
  const auto paneFormats = [&](int line) { return document.findBlockByNumber(line).layout()->formats(); };
  for (const QString &word : {QString(), QStringLiteral("Çağrı 1"), QStringLiteral("ad")}) {
    // No word means an empty list, not a list holding an empty string. Both highlighters must get
    // the same list, or the comparison says nothing about the view.
    pane.setHiglihList(word.isEmpty() ? QStringList{} : QStringList{word});
    pane.rehighlight();
    rules.setHiglihList(word.isEmpty() ? QStringList{} : QStringList{word});
    f.view.refreshColours();
    for (int line : {0, 1, 2, 4, 13}) {
      const QList<QTextLayout::FormatRange> expected = paneFormats(line);
      // Two empty lists would compare equal, so at least this line must have colours for the
      // comparison to mean something.
      QVERIFY(line != 0 || !expected.isEmpty()); // "code" is a keyword
      QCOMPARE(f.view.lineFormats(line), expected);
    }
  }
}

// A double click selects the word under the mouse, a third click the whole line.
void TestLargeReplyView::clicksSelectWordsAndLines() {
  ViewFixture f;
  QVERIFY(QTest::qWaitForWindowExposed(&f.view));
  // Line 3: "   {'ad' : 'Çağrı 0 😀', 'kod' : 0},"
  const QPoint inWord = f.pointOf({3, 14});
  QTest::mouseDClick(f.view.viewport(), Qt::LeftButton, {}, inWord);
  QCOMPARE(f.view.selectedText(), QStringLiteral("Çağrı"));
  // Follows the double click at the same point without a pause, so the view can take it for the
  // third click.
  QTest::mousePress(f.view.viewport(), Qt::LeftButton, {}, inWord);
  QTest::mouseRelease(f.view.viewport(), Qt::LeftButton, {}, inWord);
  // The text between the two line starts ends with the line break; chopped(1) takes it off, since
  // the third click selects the 36 characters of the line without it.
  QCOMPARE(f.view.selectedText(), f.textBetween({3, 0}, {4, 0}).chopped(1));
}

void TestLargeReplyView::contextMenu() {
  ViewFixture f;
  // The menu is created without a parent, so the unique_ptr is its owner.
  std::unique_ptr<QMenu> menu(f.view.createContextMenu(nullptr));
  const QList<QAction *> actions = menu->actions();
  QCOMPARE(actions.size(), 2);
  QCOMPARE(actions[0]->text(), QStringLiteral("Kopyala"));
  QVERIFY(!actions[0]->isEnabled()); // nothing selected yet
  actions[1]->trigger();
  QCOMPARE(f.view.selectedText(), f.utf16);
  // A new menu is built now that there is a selection, and its actions are fetched from it; the
  // list taken above belongs to the first menu and is not used again.
  menu.reset(f.view.createContextMenu(nullptr));
  QVERIFY(menu->actions()[0]->isEnabled());
  QGuiApplication::clipboard()->clear();
  menu->actions()[0]->trigger();
  QCOMPARE(QGuiApplication::clipboard()->text(), f.utf16);
}

QTEST_MAIN(TestLargeReplyView)
#include "test_largereplyview.moc"
