// Putting a text into a pane with setHighlightedText leaves the same document, colouring and reported
// changes as setPlainText with Qt's highlighter doing the colouring block by block.
#include "search/highlightedtext.h"
#include "search/pgsqlhighlighter.h"

#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTextBlock>
#include <QtTest>

namespace {

// The edit has to stay declared before the highlighter, whose initialiser already uses the edit's
// document.
struct Pane {
  QPlainTextEdit edit;
  PgSqlHighlighter *highlighter = new PgSqlHighlighter(edit.document());
};

// Writes a block's ranges as [start+length colour weight]; [7+6 #0000ff 700] is six bold blue
// characters from offset 7. They are read from the block's layout because a syntax highlighter
// puts its formats there and not into the document's own character formats.
QString describeFormats(const QTextBlock &block) {
  QString out;
  for (const QTextLayout::FormatRange &range : block.layout()->formats())
    out += QStringLiteral("[%1+%2 %3 %4]")
               .arg(range.start)
               .arg(range.length)
               .arg(range.format.foreground().color().name())
               .arg(range.format.fontWeight());
  return out;
}

// Every block's text, state and colouring, one line per block.
QStringList describe(const QTextDocument &document) {
  QStringList lines;
  // One line per block means that a text split into a different number of blocks also fails the
  // comparison.
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    lines << QStringLiteral("%1|%2|%3").arg(block.text()).arg(block.userState()).arg(describeFormats(block));
  return lines;
}

} // namespace

class TestHighlightedText : public QObject {
  Q_OBJECT
private slots:
  void sameAsQtHighlighter_data();
  void sameAsQtHighlighter();
  void replacesAColouredText();
  void editsAfterwardsAreColouredByQt();
};

void TestHighlightedText::sameAsQtHighlighter_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QStringList>("words");
  const QString reply = QStringLiteral("{'code': '200',\n 'msg': 'İşlem başarılı',\n 'result': [{'kodu': 'C1',\n"
                                       "             'unvan': 'Yılmaz code Ltd.'}]}");
  QTest::newRow("reply keys") << reply << QStringList();
  // "od" lies inside 'code', so the red range cuts the blue one into pieces.
  QTest::newRow("red over blue") << reply << QStringList{QStringLiteral("od")};
  QTest::newRow("expression") << reply << QStringList{QStringLiteral("Y.lmaz|'C\\d'")};
  // The reply holds no small x or y, so this expression matches only empty stretches; the search
  // has to move on by itself and colour nothing.
  QTest::newRow("empty matches") << reply << QStringList{QStringLiteral("x*y*")};
  QTest::newRow("invalid word") << reply << QStringList{QStringLiteral("(ab")};
  // Qt's highlighter reports touching stretches of equal format as one range: here 0+11 for the
  // first two keys and 12+11 for the last two. Separate ranges would look the same on screen but
  // fail here.
  QTest::newRow("neighbouring keys join") << QStringLiteral("'code''msg' \"key\"\"kart\"") << QStringList();
  // The two words overlap in 'msg': the first covers offsets 1 to 3, the second 0 to 2, which
  // leaves only the closing apostrophe blue.
  QTest::newRow("two words") << reply << QStringList{QStringLiteral("msg"), QStringLiteral("'ms")};
  QTest::newRow("request keys") << QStringLiteral("{\"session_id\": \"\",\n \"params\": {\"limit\": 5}}")
                                << QStringList();
  QTest::newRow("empty text") << QString() << QStringList();
  // The final line feed opens a second, empty block, which must exist in both panes.
  QTest::newRow("ends with a line feed") << QStringLiteral("'code'\n") << QStringList();
  // Carriage returns and U+2029 end a block just as a line feed does, with \r\n counting once,
  // while U+2028 is a line break inside a block.
  QTest::newRow("other block breaks") << QStringLiteral(
                                             "'code'\r\n'msg'\r'result'\u2029\"key\"\ufdd0x\ufdd1\n\n'code'\u2028'msg'")
                                      << QStringList();
  // Offsets count UTF-16 units, so the emoji takes two and 'code' starts at 5.
  QTest::newRow("surrogate pairs") << QStringLiteral("a\U0001F600b 'code'\U0001F600")
                                   << QStringList{QStringLiteral("x*")};
}

// Fills two panes with the same words and text, one through Qt's own path as the reference and one
// through setHighlightedText, then compares what is left in them.
void TestHighlightedText::sameAsQtHighlighter() {
  QFETCH(QString, text);
  QFETCH(QStringList, words);
  Pane qt;
  Pane ours;
  qt.highlighter->setHiglihList(words);
  ours.highlighter->setHiglihList(words);
  // The spies are set up just before the text goes in, so they count only the changes reported for
  // it.
  QSignalSpy qtChanges(&qt.edit, &QPlainTextEdit::textChanged);
  QSignalSpy ourChanges(&ours.edit, &QPlainTextEdit::textChanged);

  qt.edit.setPlainText(text);
  QVERIFY(setHighlightedText(&ours.edit, ours.highlighter, text));

  QCOMPARE(ours.edit.toPlainText(), qt.edit.toPlainText());
  QCOMPARE(describe(*ours.edit.document()), describe(*qt.edit.document()));
  QCOMPARE(ourChanges.size(), qtChanges.size());
  // setPlainText leaves the cursor at the start and no undo history, and the replacement has to do
  // the same.
  QCOMPARE(ours.edit.textCursor().position(), 0);
  QVERIFY(!ours.edit.document()->isUndoAvailable());
}

// The blocks of an earlier text must not leave their colouring behind.
void TestHighlightedText::replacesAColouredText() {
  Pane pane;
  pane.highlighter->setHiglihList({QStringLiteral("abc")});
  // Both blocks start with a red "abc" here, and the next text puts "xyz" and 'msg' in the same
  // places, so any range left over would show up in the description.
  setHighlightedText(&pane.edit, pane.highlighter, QStringLiteral("abc 'code'\nabc"));
  setHighlightedText(&pane.edit, pane.highlighter, QStringLiteral("xyz\n'msg'"));
  Pane qt;
  qt.highlighter->setHiglihList({QStringLiteral("abc")});
  qt.edit.setPlainText(QStringLiteral("xyz\n'msg'"));
  QCOMPARE(describe(*pane.edit.document()), describe(*qt.edit.document()));
}

// Qt's highlighter is attached again afterwards: typing and rehighlighting colour as before.
void TestHighlightedText::editsAfterwardsAreColouredByQt() {
  Pane pane;
  setHighlightedText(&pane.edit, pane.highlighter, QStringLiteral("first\nsecond"));
  QTextCursor cursor(pane.edit.document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(QStringLiteral(" 'code'"));
  // "second" and the typed space fill offsets 0 to 6, so the key starts at 7.
  QCOMPARE(describeFormats(pane.edit.document()->lastBlock()), QStringLiteral("[7+6 #0000ff 700]"));

  pane.highlighter->setHiglihList({QStringLiteral("fir")});
  // Changing the words does not recolour the text that is already there; this call does.
  pane.highlighter->rehighlight();
  QCOMPARE(describeFormats(pane.edit.document()->firstBlock()), QStringLiteral("[0+3 #ff0000 700]"));
}

// The panes are widgets, so the tests need the QApplication that this macro creates.
QTEST_MAIN(TestHighlightedText)
#include "test_highlightedtext.moc"
