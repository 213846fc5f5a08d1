/*
 * Checks which characters PgSqlHighlighter colours: its fixed quoted keys in blue, the searched
 * words in red over them. Most tests attach a highlighter to a laid-out document without any
 * widget, put a text in and read the result back from the block layouts, where colourAt finds the
 * colour of one position and colourMap turns the whole text into one letter per character. The
 * order of calls matters: words set before the text are used at once, words set later only after
 * rehighlight. The list of rules is also checked directly, since its order decides which colour
 * wins.
 */
#include "search/pgsqlhighlighter.h"

#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

namespace {

// None also stands for any other format, such as blue that is not bold, so an unexpected colour
// shows up as '.' in the map.
enum class Colour { None, Blue, Red };

// Colour of the character at `position` of the document, read from the block layout's formats; the last
// range covering it wins, as when the layout draws them. Blue and red count only when bold.
Colour colourAt(const QTextDocument &document, int position) {
  const QTextBlock block = document.findBlock(position);
  // Layout ranges count from the start of their block, not of the document.
  const int offset = position - block.position();
  Colour colour = Colour::None;
  for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
    // A range is half open: start 1 with length 6 covers offsets 1 to 6.
    if (offset < range.start || offset >= range.start + range.length)
      continue;
    const bool bold = range.format.fontWeight() == QFont::Bold;
    const QColor foreground = range.format.foreground().color();
    if (bold && foreground == QColor(0x00, 0x00, 0xFF))
      colour = Colour::Blue;
    else if (bold && foreground == QColor(0xFF, 0x00, 0x00) && range.format.foreground().style() == Qt::SolidPattern)
      colour = Colour::Red;
    else
      colour = Colour::None;
  }
  return colour;
}

// One letter per character of the text: '.' uncoloured, 'b' blue, 'r' red. Line breaks are kept.
QString colourMap(const QTextDocument &document) {
  const QString text = document.toPlainText();
  QString map;
  // The index into the plain text serves as document position, as a block break takes one place in
  // both. A surrogate pair therefore gives two letters.
  for (int i = 0; i < text.size(); ++i) {
    if (text.at(i) == QLatin1Char('\n')) {
      map += QLatin1Char('\n');
      continue;
    }
    switch (colourAt(document, i)) {
    case Colour::None:
      map += QLatin1Char('.');
      break;
    case Colour::Blue:
      map += QLatin1Char('b');
      break;
    case Colour::Red:
      map += QLatin1Char('r');
      break;
    }
  }
  return map;
}

// A document laid out as the panes lay theirs out; without a layout it reports no changes to highlight.
struct PaneDocument {
  QTextDocument document;
  // The document takes ownership of the layout, so nothing here deletes it.
  PaneDocument() { document.setDocumentLayout(new QPlainTextDocumentLayout(&document)); }
};

} // namespace

class TestHighlighter : public QObject {
  Q_OBJECT

private slots:
  void colours_data() {
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QStringList none;
    QTest::newRow("envelope keys in apostrophes")
        << none << QStringLiteral("{'code': '200',\n 'msg': 'x',\n 'result': []}")
        << QStringLiteral(".bbbbbb........\n.bbbbb......\n.bbbbbbbb.....");
    // The kind of quote is part of a key: 'code' needs apostrophes and "session_id" double quotes,
    // so neither the swapped forms nor the bare word are coloured.
    QTest::newRow("bare words and other quotes stay plain")
        << none << QStringLiteral("code \"code\" msg 'session_id'") << QStringLiteral("............................");
    // The value stays plain although it contains the name, because braces stand between the name
    // and its quotes.
    QTest::newRow("request keys in double quotes") << none << QStringLiteral("{\"session_id\": \"{session_id}\"}")
                                                   << QStringLiteral(".bbbbbbbbbbbb.................");
    // Each number is the length of a key with its two quotes, such as 10 + 2 for firma_kodu. The
    // keys touch, so one missing colour would leave a gap in the 74 letters.
    QTest::newRow("every request key")
        << none
        << QStringLiteral(
               "\"firma_kodu\"\"donem_kodu\"\"filters\"\"sorts\"\"params\"\"limit\"\"offset\"\"key\"\"kart\"")
        << QString(12 + 12 + 9 + 7 + 8 + 7 + 8 + 5 + 6, QLatin1Char('b'));
    QTest::newRow("searched word is an expression")
        << QStringList{QStringLiteral("a.c")} << QStringLiteral("abc adc abd") << QStringLiteral("rrr.rrr....");
    // The expression matches nothing at 'a' and at 'b', and the search still has to reach "xxy"
    // and "yy". The empty line in the middle must get through as well.
    QTest::newRow("empty matches do not stall")
        << QStringList{QStringLiteral("x*y*")} << QStringLiteral("axxyb yy\n\nq") << QStringLiteral(".rrr..rr\n\n.");
    // The emoji fills two UTF-16 units, hence two dots before the red x.
    QTest::newRow("empty match steps over a surrogate pair")
        << QStringList{QStringLiteral("x*")} << QStringLiteral("\U0001F600x") << QStringLiteral("..r");
    // Only the four letters turn red; the apostrophes of the key keep their blue.
    QTest::newRow("red overwrites blue") << QStringList{QStringLiteral("code")} << QStringLiteral("'code' code")
                                         << QStringLiteral("brrrrb.rrrr");
    QTest::newRow("later words overwrite earlier ones") << QStringList{QStringLiteral("abc"), QStringLiteral("'code'")}
                                                        << QStringLiteral("'code' abc") << QStringLiteral("rrrrrr.rrr");
    // The dotted i of the second name is a different letter from ı, so that name stays plain.
    QTest::newRow("words with letters beyond ASCII")
        << QStringList{QStringLiteral("Yılmaz")} << QStringLiteral("'unvan': 'Yılmaz Yilmaz'")
        << QStringLiteral("..........rrrrrr........");
    // The unclosed parenthesis makes the expression invalid. It is not searched as literal text
    // instead, though the text contains it, and the fixed keys are still coloured.
    QTest::newRow("invalid word colours nothing")
        << QStringList{QStringLiteral("co(de")} << QStringLiteral("'code' co(de") << QStringLiteral("bbbbbb......");
    // The lines are coloured on the window's thread: a word that proves too complex in one line stops
    // there and is not tried in the lines after it.
    QTest::newRow("too complex word stops colouring")
        << QStringList{QStringLiteral("x\\d|(a|a)+b")}
        << QStringLiteral("x1\n") + QString(40, QLatin1Char('a')) + QStringLiteral("\nx2")
        << QStringLiteral("rr\n") + QString(40, QLatin1Char('.')) + QStringLiteral("\n..");
    // A highlighter is given one block at a time, so an expression never sees the line break.
    QTest::newRow("word spanning a line break matches nothing")
        << QStringList{QStringLiteral("a\\nb")} << QStringLiteral("a\nb") << QStringLiteral(".\n.");
  }

  void colours() {
    QFETCH(QStringList, words);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    PaneDocument pane;
    QTextDocument &document = pane.document;
    PgSqlHighlighter highlighter(&document);
    QCOMPARE(highlighter.parent, &document);
    // Set before the text, so that the colouring done while the text goes in already knows the
    // words.
    highlighter.setHiglihList(words);
    // An invalid word would otherwise warn once per block.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    // The blocks are coloured during this call, which is why the map can be read right after it
    // without an event loop.
    document.setPlainText(text);
    QCOMPARE(colourMap(document), expected);
  }

  // The 13 fixed rules run from 'code' to "kart", and searched words are added behind them. Later
  // rules overwrite earlier ones, so this order is what lets red win over blue.
  void ruleListOrder() {
    PaneDocument pane;
    QTextDocument &document = pane.document;
    PgSqlHighlighter highlighter(&document);
    QCOMPARE(highlighter.highlightingRules.size(), 13);
    QCOMPARE(highlighter.highlightingRules.first().pattern.pattern(), QStringLiteral("'code'"));
    QCOMPARE(highlighter.highlightingRules.last().pattern.pattern(), QStringLiteral("\"kart\""));
    highlighter.setHiglihList({QStringLiteral("a.c")});
    QCOMPARE(highlighter.highlightingRules.size(), 14);
    QCOMPARE(highlighter.highlightingRules.last().pattern.pattern(), QStringLiteral("a.c"));
    // Called without words, it takes the earlier ones out again and leaves the fixed rules.
    highlighter.setHiglihList();
    QCOMPARE(highlighter.highlightingRules.size(), 13);
  }

  // A change of words touches only the rules. "abc" stays plain until rehighlight, and after the
  // words are cleared it takes another rehighlight to remove the red.
  void newWordsNeedARehighlight() {
    PaneDocument pane;
    QTextDocument &document = pane.document;
    PgSqlHighlighter highlighter(&document);
    document.setPlainText(QStringLiteral("abc 'msg'"));
    highlighter.setHiglihList({QStringLiteral("abc")});
    QCOMPARE(colourMap(document), QStringLiteral("....bbbbb"));
    highlighter.rehighlight();
    QCOMPARE(colourMap(document), QStringLiteral("rrr.bbbbb"));
    highlighter.setHiglihList();
    highlighter.rehighlight();
    QCOMPARE(colourMap(document), QStringLiteral("....bbbbb"));
  }
};

QTEST_MAIN(TestHighlighter)
#include "test_highlighter.moc"
