#include "app/search/panesearch.h"
#include "app/wstest.h"
#include "tests/support/gui/windowfixture.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

using Span = QPair<int, int>;

namespace {

Span selectionOf(const QPlainTextEdit *edit) {
  const QTextCursor cursor = edit->textCursor();
  return {cursor.anchor(), cursor.position()};
}

void focusIn(QWidget *field) {
  QFocusEvent event(QEvent::FocusIn, Qt::TabFocusReason);
  QCoreApplication::sendEvent(field, &event);
}

// Positions of the document that carry the red search colour.
QList<int> redPositions(const QTextDocument *document) {
  QList<int> red;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
      if (range.format.foreground().color() != QColor(0xFF, 0x00, 0x00))
        continue;
      for (int i = 0; i < range.length; ++i)
        red.append(block.position() + range.start + i);
    }
  }
  return red;
}

struct Pane {
  QPlainTextEdit *edit;
  QLineEdit *field;
  QPushButton *previous;
  QPushButton *next;
  PaneSearch *search;
  void (WsTest::*delayedRun)();
};

Pane paneOf(WindowUnderTest &w, const QString &name) {
  if (name == QLatin1String("input"))
    return {w.txe_Input,        w.txt_InputAra,  w.btn_InputOnceki,
            w.btn_InputSonraki, w.inputSearch(), &WsTest::inputIcindeAra};
  return {w.txe_Response,        w.txt_ResponseAra,  w.btn_ResponseOnceki,
          w.btn_ResponseSonraki, w.responseSearch(), &WsTest::responseIcindeAra};
}

const QString response = QStringLiteral("response");

} // namespace

class TestSearchWindow : public QObject {
  Q_OBJECT

  WindowFixture fixture;

private slots:
  void buttons_data() {
    QTest::addColumn<QString>("pane");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("startIndex");
    QTest::addColumn<QString>("presses");
    QTest::addColumn<Span>("selected");
    const QString three = QStringLiteral("foo bar foo baz foo");
    for (const QString &pane : {QStringLiteral("input"), response}) {
      const auto row = [&pane](const char *name) -> QTestData & {
        return QTest::addRow("%s %s", qPrintable(pane), name) << pane;
      };
      // A change of the text sets the index to 0 without selecting anything.
      row("next after a text change") << three << QStringLiteral("foo") << 0 << QStringLiteral("N") << Span{8, 11};
      row("previous after a text change") << three << QStringLiteral("foo") << 0 << QStringLiteral("P") << Span{16, 19};
      row("previous twice") << three << QStringLiteral("foo") << 0 << QStringLiteral("PP") << Span{8, 11};
      row("next from -1") << three << QStringLiteral("foo") << -1 << QStringLiteral("N") << Span{0, 3};
      row("previous from -1") << three << QStringLiteral("foo") << -1 << QStringLiteral("P") << Span{0, 3};
      row("next wraps") << three << QStringLiteral("foo") << 0 << QStringLiteral("NNN") << Span{0, 3};
      row("two matches alternate") << QStringLiteral("ab ab") << QStringLiteral("ab") << 0 << QStringLiteral("NNN")
                                   << Span{3, 5};
      row("two matches alternate back") << QStringLiteral("ab ab") << QStringLiteral("ab") << 0
                                        << QStringLiteral("NNNN") << Span{0, 2};
      row("query is an expression") << three << QStringLiteral("ba.") << 0 << QStringLiteral("N") << Span{12, 15};
      row("no match leaves the cursor") << three << QStringLiteral("zzz") << 0 << QStringLiteral("NP") << Span{0, 0};
      row("empty query leaves the cursor") << three << QStringLiteral("") << 0 << QStringLiteral("N") << Span{0, 0};
    }
  }

  void buttons() {
    QFETCH(QString, pane);
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(int, startIndex);
    QFETCH(QString, presses);
    QFETCH(Span, selected);
    auto w = fixture.makeWindow();
    const Pane p = paneOf(*w, pane);
    p.field->setText(query);
    p.edit->setPlainText(text);
    QCOMPARE(p.search->index, 0);
    QCOMPARE(selectionOf(p.edit), Span(0, 0));
    p.search->index = startIndex;
    for (const QChar press : presses)
      (press == QLatin1Char('N') ? p.next : p.previous)->click();
    QCOMPARE(w->searchTarget(), p.search);
    QCOMPARE(selectionOf(p.edit), selected);
  }

  // Beside the field: the count, "bulunamadı" or why the expression does not read; with nothing found
  // the earlier match's selection and colour go.
  void searchStates_data() {
    QTest::addColumn<QString>("pane");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("state"); // its start
    QTest::addColumn<bool>("keepsSelection");
    for (const QString &pane : {QStringLiteral("input"), response}) {
      const auto row = [&pane](const char *name) -> QTestData & {
        return QTest::addRow("%s %s", qPrintable(pane), name) << pane;
      };
      row("matches") << QStringLiteral("ba.") << QStringLiteral("2 eşleşme") << true;
      row("no match") << QStringLiteral("zzz") << QStringLiteral("bulunamadı") << false;
      row("invalid expression") << QStringLiteral("fo(o") << QStringLiteral("Geçersiz ifade (5. karakter)") << false;
      row("lone parenthesis") << QStringLiteral("(") << QStringLiteral("Geçersiz ifade") << false;
      row("emptied") << QString() << QString() << true;
    }
  }

  void searchStates() {
    QFETCH(QString, pane);
    QFETCH(QString, query);
    QFETCH(QString, state);
    QFETCH(bool, keepsSelection);
    auto w = fixture.makeWindow();
    const Pane p = paneOf(*w, pane);
    QLabel *label = pane == response ? w->lbl_ResponseAraDurum : w->lbl_InputAraDurum;
    p.edit->setPlainText(QStringLiteral("foo bar foo baz foo"));
    p.field->setText(QStringLiteral("foo"));
    (w.get()->*p.delayedRun)();
    QCOMPARE(label->text(), QStringLiteral("3 eşleşme"));
    QVERIFY(!redPositions(p.edit->document()).isEmpty());
    p.next->click();
    QVERIFY(p.edit->textCursor().hasSelection());

    p.field->setText(query);
    (w.get()->*p.delayedRun)();
    QVERIFY2(label->text().startsWith(state), qPrintable(label->text()));
    QCOMPARE(label->text().isEmpty(), state.isEmpty());
    if (!keepsSelection) {
      QVERIFY(!p.edit->textCursor().hasSelection());
      QVERIFY(redPositions(p.edit->document()).isEmpty());
    }
  }

  // Beside the field, always of what it holds now over the text the pane shows now: nothing once the
  // text is replaced or the field edited, the count after the delay without Enter, the selected match's
  // place once one is selected; the first Enter goes to the first match from the cursor. Steps: "text:"
  // replaces the pane's text, "query:" sets the field, "type:" types into it, "run" is the delayed run,
  // "cursor:" puts the editor's cursor, "wait" lets the window's timers fire, "focus", "enter", "f12" and
  // "next" as named.
  void stateBesideTheField_data() {
    QTest::addColumn<QString>("pane");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("state");
    QTest::addColumn<Span>("selected");
    const QStringList searched = {QStringLiteral("text:foo bar foo baz foo"), QStringLiteral("query:foo"),
                                  QStringLiteral("run")};
    const QString none;
    for (const QString &pane : {QStringLiteral("input"), response}) {
      const auto row = [&](const char *name, const QStringList &more) -> QTestData & {
        return QTest::addRow("%s %s", qPrintable(pane), name) << pane << searched + more;
      };
      row("after the run", {}) << QStringLiteral("3 eşleşme") << Span{0, 0};
      row("a new text clears it", {QStringLiteral("text:bar baz")}) << none << Span{0, 0};
      row("emptied for a run", {QStringLiteral("text:")}) << none << Span{0, 0};
      row("an edit clears the old word's count", {QStringLiteral("query:fo(o")}) << none << Span{0, 0};
      const auto typed = [&](const char *name, const QStringList &steps) -> QTestData & {
        return QTest::addRow("%s %s", qPrintable(pane), name) << pane << steps;
      };
      const QString text = QStringLiteral("text:foo bar foo baz foo");
      // One edit, one run: it selects from the list as it stood, empty here, and counts.
      typed("count after the delay without Enter", {text, QStringLiteral("type:f"), QStringLiteral("wait")})
          << QStringLiteral("3 eşleşme") << Span{0, 0};
      // The later runs of a burst select the first match of the list the first one rebuilt.
      typed("place after the delay of a burst", {text, QStringLiteral("type:fo"), QStringLiteral("wait")})
          << QStringLiteral("1 / 3 eşleşme") << Span{0, 2};
      typed("first Enter after the delay", {text, QStringLiteral("cursor:4"), QStringLiteral("type:f"),
                                            QStringLiteral("wait"), QStringLiteral("enter")})
          << QStringLiteral("2 / 3 eşleşme") << Span{8, 9};
      row("invalid after the delay without Enter", {QStringLiteral("type:("), QStringLiteral("wait")})
          << QStringLiteral("Geçersiz ifade (5. karakter)") << Span{3, 3}; // the match selected before goes
      row("place after Enter", {QStringLiteral("enter")}) << QStringLiteral("1 / 3 eşleşme") << Span{0, 3};
      row("place after F12", {QStringLiteral("focus"), QStringLiteral("enter"), QStringLiteral("f12")})
          << QStringLiteral("2 / 3 eşleşme") << Span{8, 11};
      row("place after the next button", {QStringLiteral("next")}) << QStringLiteral("2 / 3 eşleşme") << Span{8, 11};
      row("first Enter from the cursor", {QStringLiteral("cursor:5"), QStringLiteral("enter")})
          << QStringLiteral("2 / 3 eşleşme") << Span{8, 11};
      row("first Enter at the cursor", {QStringLiteral("cursor:8"), QStringLiteral("enter")})
          << QStringLiteral("2 / 3 eşleşme") << Span{8, 11};
      row("first Enter past the last wraps", {QStringLiteral("cursor:17"), QStringLiteral("enter")})
          << QStringLiteral("1 / 3 eşleşme") << Span{0, 3};
      row("Enter steps on from a selected match", {QStringLiteral("enter"), QStringLiteral("enter")})
          << QStringLiteral("2 / 3 eşleşme") << Span{8, 11};
      row("first Enter after a new text",
          {QStringLiteral("enter"), QStringLiteral("enter"), QStringLiteral("text:foo foo"), QStringLiteral("enter")})
          << QStringLiteral("1 / 2 eşleşme") << Span{0, 3};
    }
  }

  void stateBesideTheField() {
    QFETCH(QString, pane);
    QFETCH(QStringList, steps);
    QFETCH(QString, state);
    QFETCH(Span, selected);
    auto w = fixture.makeWindow();
    const Pane p = paneOf(*w, pane);
    QLabel *label = pane == response ? w->lbl_ResponseAraDurum : w->lbl_InputAraDurum;
    for (const QString &step : steps) {
      const QString value = step.section(QLatin1Char(':'), 1);
      if (step.startsWith(QLatin1String("text:"))) {
        p.edit->setPlainText(value);
      } else if (step.startsWith(QLatin1String("query:"))) {
        p.field->setText(value);
      } else if (step.startsWith(QLatin1String("type:"))) {
        QTest::keyClicks(p.field, value);
      } else if (step == QLatin1String("run")) {
        (w.get()->*p.delayedRun)();
      } else if (step.startsWith(QLatin1String("cursor:"))) {
        QTextCursor cursor = p.edit->textCursor();
        cursor.setPosition(value.toInt());
        p.edit->setTextCursor(cursor);
      } else if (step == QLatin1String("focus")) {
        focusIn(p.field);
      } else if (step == QLatin1String("enter")) {
        QTest::keyClick(p.field, Qt::Key_Return);
      } else if (step == QLatin1String("f12")) {
        QTest::keyClick(w.get(), Qt::Key_F12);
      } else if (step == QLatin1String("next")) {
        p.next->click();
      } else if (step == QLatin1String("wait")) {
        // Nothing is said of the new text before the delay; the window's own timers then run the search.
        QVERIFY(label->text().isEmpty());
        QTest::qWait(2500);
      } else {
        QFAIL(qPrintable(step));
      }
    }
    QCOMPARE(label->text(), state);
    QCOMPARE(selectionOf(p.edit), selected);
  }

  // The search runs on the window's thread: an expression that backtracks without end must give the
  // window back at once, saying that it stopped the search rather than giving a count.
  void limitsBesideTheField_data() {
    QTest::addColumn<QString>("pane");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("kept");
    const QString stopped = QStringLiteral("ifade çok karmaşık; arama durduruldu");
    for (const QString &pane : {QStringLiteral("input"), response}) {
      const auto row = [&pane](const char *name) -> QTestData & {
        return QTest::addRow("%s %s", qPrintable(pane), name) << pane;
      };
      row("nested repeat") << QStringLiteral("(\\w+\\s?)*$") << stopped << 0;
      row("stops after a match") << QStringLiteral("x\\d|(a|a)+b") << stopped << 1;
      row("ordinary expression") << QStringLiteral("Mahallesi C\\d+") << QStringLiteral("2000 eşleşme") << 2000;
    }
  }

  void limitsBesideTheField() {
    QFETCH(QString, pane);
    QFETCH(QString, query);
    QFETCH(QString, state);
    QFETCH(int, kept);
    auto w = fixture.makeWindow();
    const Pane p = paneOf(*w, pane);
    QLabel *label = pane == response ? w->lbl_ResponseAraDurum : w->lbl_InputAraDurum;
    // A reply laid out for the editor: about 150 kB.
    QString reply = QStringLiteral("{'code': '200',\n 'msg': 'x1 ") + QString(40, QLatin1Char('a')) +
                    QStringLiteral("',\n 'result': [");
    for (int i = 0; i < 2000; ++i)
      reply += QStringLiteral("{'adres': 'Cumhuriyet Mahallesi C%1 Sokak No 12', 'il': 'İzmir'},\n").arg(i);
    p.edit->setPlainText(reply + QStringLiteral("]}"));
    p.field->setText(query);
    (w.get()->*p.delayedRun)();
    QCOMPARE(label->text(), state);
    QCOMPARE(p.search->matches.size(), kept);
    QVERIFY(!w->searchRunning());
  }

  void invalidExpressionKeepsTheList() {
    auto w = fixture.makeWindow();
    w->txe_Input->setPlainText(QStringLiteral("foo bar foo baz foo"));
    w->txt_InputAra->setText(QStringLiteral("foo"));
    w->btn_InputSonraki->click();
    QCOMPARE(selectionOf(w->txe_Input), Span(8, 11));
    const QList<Span> before = w->inputSearch()->matches;
    QCOMPARE(before.size(), 3);

    w->txt_InputAra->setText(QStringLiteral("fo(o"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Invalid search expression \"fo\\(o\"")));
    w->btn_InputSonraki->click();
    QCOMPARE(w->inputSearch()->matches, before);
    QCOMPARE(w->inputSearch()->index, 1);
    QCOMPARE(selectionOf(w->txe_Input), Span(8, 11));
  }

  void enterStepsWithoutRebuilding() {
    auto w = fixture.makeWindow();
    w->txe_Response->setPlainText(QStringLiteral("foo foo foo"));
    w->txt_ResponseAra->setText(QStringLiteral("foo"));
    focusIn(w->txt_ResponseAra);
    QCOMPARE(w->searchTarget(), w->responseSearch());
    QCOMPARE(w->responseSearch()->matches.size(), 3);
    QSignalSpy returned(w->txt_ResponseAra, &QLineEdit::returnPressed);
    QTest::keyClick(w->txt_ResponseAra, Qt::Key_Return); // the first match from the cursor
    QTest::keyClick(w->txt_ResponseAra, Qt::Key_Return);
    QCOMPARE(selectionOf(w->txe_Response), Span(4, 7));
    w->responseSearch()->matches = {{0, 1}, {2, 3}};
    QTest::keyClick(w->txt_ResponseAra, Qt::Key_Enter);
    QCOMPARE(selectionOf(w->txe_Response), Span(0, 1));
    // The filter passes the keys on.
    QCOMPARE(returned.count(), 3);
  }

  void functionKeysActOnTheSearchedPane() {
    auto w = fixture.makeWindow();
    w->txe_Response->setPlainText(QStringLiteral("foo foo"));
    w->txt_ResponseAra->setText(QStringLiteral("foo"));
    w->responseSearch()->rematch();
    QTest::keyClick(w.get(), Qt::Key_F12);
    QCOMPARE(selectionOf(w->txe_Response), Span(0, 0)); // no pane searched yet

    focusIn(w->txt_ResponseAra);
    // Keys the editors do not take reach the window.
    QTest::keyClick(w->txe_Input, Qt::Key_F12);
    QCOMPARE(selectionOf(w->txe_Response), Span(4, 7));
    QTest::keyClick(w.get(), Qt::Key_F11);
    QCOMPARE(selectionOf(w->txe_Response), Span(0, 3));
    QTest::keyClick(w.get(), Qt::Key_F11);
    QCOMPARE(selectionOf(w->txe_Response), Span(4, 7));
  }

  // Each pane keeps its own list: a reply coming into the reply pane rebuilds the reply's list only, and
  // F12 goes on through the request's matches.
  void panesKeepTheirOwnMatches() {
    auto w = fixture.makeWindow();
    w->txe_Input->setPlainText(QStringLiteral("foo foo foo"));
    w->txt_InputAra->setText(QStringLiteral("foo"));
    w->txt_ResponseAra->setText(QStringLiteral("b"));
    focusIn(w->txt_InputAra);
    QTest::keyClick(w.get(), Qt::Key_F12);
    QCOMPARE(selectionOf(w->txe_Input), Span(4, 7));
    w->txe_Response->setPlainText(QStringLiteral("a b"));
    QCOMPARE(w->responseSearch()->matches.size(), 1);
    QTest::keyClick(w.get(), Qt::Key_F12);
    QCOMPARE(selectionOf(w->txe_Input), Span(8, 11));
  }

  void keysWaitForTheFirstDelayedRun() {
    auto w = fixture.makeWindow();
    w->txe_Input->setPlainText(QStringLiteral("foo foo"));
    focusIn(w->txt_InputAra);
    QVERIFY(w->inputSearch()->matches.isEmpty());
    w->txt_InputAra->setText(QStringLiteral("foo"));
    QTest::keyClick(w->txt_InputAra, Qt::Key_Return);
    QTest::keyClick(w.get(), Qt::Key_F12);
    QCOMPARE(selectionOf(w->txe_Input), Span(0, 0));

    w->inputIcindeAra(); // selects with the old, empty list, then rebuilds it
    QCOMPARE(selectionOf(w->txe_Input), Span(0, 0));
    QCOMPARE(w->inputSearch()->matches.size(), 2);
    QTest::keyClick(w.get(), Qt::Key_F12);
    QCOMPARE(selectionOf(w->txe_Input), Span(4, 7));
  }

  void delayedRunColours_data() {
    QTest::addColumn<QString>("pane");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QList<int>>("red");
    for (const QString &pane : {QStringLiteral("input"), response}) {
      QTest::addRow("%s two characters select but colour nothing", qPrintable(pane))
          << pane << QStringLiteral("fo") << QList<int>{};
      QTest::addRow("%s three characters are coloured", qPrintable(pane))
          << pane << QStringLiteral("foo") << QList<int>{0, 1, 2, 8, 9, 10};
      QTest::addRow("%s two letters beyond the basic plane are two characters", qPrintable(pane))
          << pane << QStringLiteral("\U0001F600\U0001F600") << QList<int>{};
    }
  }

  void delayedRunColours() {
    QFETCH(QString, pane);
    QFETCH(QString, query);
    QFETCH(QList<int>, red);
    auto w = fixture.makeWindow();
    const Pane p = paneOf(*w, pane);
    p.edit->setPlainText(QStringLiteral("foo bar foo"));
    p.field->setText(query);
    (w.get()->*p.delayedRun)();
    QCOMPARE(redPositions(p.edit->document()), red);
    QVERIFY(!w->searchRunning());
    (w.get()->*p.delayedRun)(); // now with the rebuilt list
    QCOMPARE(p.search->index, 0);
    if (query.startsWith(QLatin1String("fo")))
      QCOMPARE(selectionOf(p.edit), Span(0, query.size()));
  }

  void runningRecolouringIsNotRepeated() {
    auto w = fixture.makeWindow();
    w->txe_Response->setPlainText(QStringLiteral("foo foo"));
    w->txt_ResponseAra->setText(QStringLiteral("foo"));
    w->responseSearch()->rematch();
    w->responseSearch()->index = 1;
    w->setSearchRunning(true);
    w->responseSearch()->matches.clear();
    w->responseIcindeAra();
    QCOMPARE(w->responseSearch()->index, 0);
    QVERIFY(w->responseSearch()->matches.isEmpty()); // not rebuilt
    QVERIFY(redPositions(w->txe_Response->document()).isEmpty());
  }

  // A list kept over an invalid expression may come from an earlier, longer text; its positions are not
  // applied beyond the end of the text.
  void positionsBeyondTheText() {
    auto w = fixture.makeWindow();
    w->txe_Input->setPlainText(QStringLiteral("abcd"));
    QTextCursor cursor = w->txe_Input->textCursor();
    cursor.setPosition(1);
    w->txe_Input->setTextCursor(cursor);
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    w->inputSearch()->index = 0;
    w->inputSearch()->matches = {{5, 7}};
    w->inputSearch()->selectCurrent();
    QCOMPARE(selectionOf(w->txe_Input), Span(1, 1));
    w->inputSearch()->matches = {{2, 9}};
    w->inputSearch()->selectCurrent();
    QCOMPARE(selectionOf(w->txe_Input), Span(2, 2));
    w->inputSearch()->matches = {{0, 4}};
    w->inputSearch()->selectCurrent();
    QCOMPARE(selectionOf(w->txe_Input), Span(0, 4));
  }

  // Typing three characters quickly schedules three runs; the first rebuilds the list, the later ones select
  // its first match. The colouring follows the text the field holds when they fire.
  void typingRunsTheTimers() {
    auto w = fixture.makeWindow();
    w->txe_Response->setPlainText(QStringLiteral("foo bar foo\n'code' fo"));
    focusIn(w->txt_ResponseAra);
    // Each run recolours the pane, which the editor reports as a change of its text.
    QSignalSpy recoloured(w->txe_Response, &QPlainTextEdit::textChanged);
    QElapsedTimer sinceTyping;
    sinceTyping.start();
    QTest::keyClicks(w->txt_ResponseAra, QStringLiteral("foo"));
    QVERIFY(w->responseSearch()->matches.isEmpty());
    // The first run rebuilds the list, and not before its delay.
    QTRY_VERIFY_WITH_TIMEOUT(!w->responseSearch()->matches.isEmpty(), 5000);
    QVERIFY2(sinceTyping.elapsed() >= 1000, qPrintable(QString::number(sinceTyping.elapsed())));
    QTRY_COMPARE_WITH_TIMEOUT(selectionOf(w->txe_Response), Span(0, 3), 3000);
    QTRY_COMPARE(recoloured.count(), 3); // the whole burst has run
    QCOMPARE(w->responseSearch()->matches.size(), 2);
    QCOMPARE(redPositions(w->txe_Response->document()), (QList<int>{0, 1, 2, 8, 9, 10}));
    QTest::keyClick(w->txt_ResponseAra, Qt::Key_Return);
    QCOMPARE(selectionOf(w->txe_Response), Span(8, 11));
  }
};

QTEST_MAIN(TestSearchWindow)
#include "test_search_window.moc"
