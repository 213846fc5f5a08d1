// Match list and navigation of the two panes.
#include "app/wstest.h"

#include "app/replyview/largereplysearch.h"
#include "app/replyview/largereplyview.h"

#include "search/matchlist.h"
#include "search/pgsqlhighlighter.h"

#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QTimer>

namespace {
const QString inputPane = QStringLiteral("input");
const QString responsePane = QStringLiteral("response");
// The delay between an edit of a search field and its highlight run.
constexpr int searchDelayMs = 2000;
} // namespace

bool WsTest::rematchPane(const QPlainTextEdit *pane, const QLineEdit *field) {
  const QString query = field->text();
  if (query.isEmpty()) {
    // Spares copying out a large reply when nothing is searched.
    matches.clear();
    matchCount = 0;
    matchSearchStopped = false;
    return true;
  }
  QString error;
  // On this thread, within the bounds of the search: an expression too complex stops it.
  std::optional<PaneMatches> found = findMatches(query, pane->toPlainText(), &error);
  if (!found) {
    qWarning("Invalid search expression \"%s\": %s", qUtf8Printable(query), qUtf8Printable(error));
    return false;
  }
  matches = std::move(found->matches);
  matchCount = found->count;
  matchSearchStopped = found->stopped;
  return true;
}

void WsTest::selectInPane(QPlainTextEdit *pane, int index) {
  if (matches.isEmpty())
    return;
  // The list may come from the other pane, so its positions can lie beyond this pane's text.
  const std::optional<MatchSelection> selection =
      selectionForMatch(matches, index, pane->document()->characterCount() - 1);
  if (!selection)
    return;
  QTextCursor cursor = pane->textCursor();
  cursor.setPosition(selection->anchor);
  cursor.setPosition(selection->position, QTextCursor::KeepAnchor);
  pane->setTextCursor(cursor);
}

void WsTest::inputRematch() { rematchPane(txe_Input, txt_InputAra); }
void WsTest::responseRematch() {
  if (largeReplyShown())
    searchLargeReply();
  else
    rematchPane(txe_Response, txt_ResponseAra);
}
void WsTest::inputSetCursor() { selectInPane(txe_Input, indexOfInputSearch); }
void WsTest::responseSetCursor() {
  if (largeReplyShown())
    selectLargeMatch(indexOfResponseSearch);
  else
    selectInPane(txe_Response, indexOfResponseSearch);
}

int WsTest::getIndexOfSearch() const { return searched == inputPane ? indexOfInputSearch : indexOfResponseSearch; }

void WsTest::setIndexOfSearch(int index) {
  if (searched == inputPane)
    indexOfInputSearch = index;
  else
    indexOfResponseSearch = index;
}

int WsTest::searchedMatchCount() const { return searched == responsePane ? responseMatchCount() : int(matches.size()); }
void WsTest::incIndexOfSearch() { setIndexOfSearch(nextMatchIndex(getIndexOfSearch(), searchedMatchCount())); }
void WsTest::decIndexOfSearch() { setIndexOfSearch(previousMatchIndex(getIndexOfSearch(), searchedMatchCount())); }

void WsTest::txe_Input_changed() {
  ++_paneChanges;
  indexOfInputSearch = 0;
  inputRematch();
}

void WsTest::txe_Response_changed() {
  ++_paneChanges;
  indexOfResponseSearch = 0;
  responseRematch();
}

// Every edit schedules its own run; earlier ones stay scheduled.
void WsTest::txt_InputAra_changed() { QTimer::singleShot(searchDelayMs, this, &WsTest::inputIcindeAra); }
void WsTest::txt_ResponseAra_changed() { QTimer::singleShot(searchDelayMs, this, &WsTest::responseIcindeAra); }

void WsTest::searchInPane(const QString &pane) {
  const bool input = pane == inputPane;
  if (!input && largeReplyShown()) {
    // Only the lines on screen are coloured, as they are painted; the matches come from a worker.
    const QString word = txt_ResponseAra->text();
    txe_Response_highlighter->setHiglihList(characterCount(word) > 2 ? QStringList{word} : QStringList{});
    responseView->refreshColours();
    searchLargeReply();
    selectLargeMatch(indexOfResponseSearch);
    showLargeSearchState();
    return;
  }
  QPlainTextEdit *edit = input ? static_cast<QPlainTextEdit *>(txe_Input) : txe_Response;
  QLineEdit *field = input ? txt_InputAra : txt_ResponseAra;
  PgSqlHighlighter *highlighter = input ? txe_Input_highlighter : txe_Response_highlighter;

  // Selects with the list as it stands; the list is rebuilt below while recolouring.
  (input ? indexOfInputSearch : indexOfResponseSearch) = 0;
  selectInPane(edit, 0);
  if (_kelimeAriyor || !highlighter)
    return;
  _kelimeAriyor = true;
  const QString word = field->text();
  highlighter->setHiglihList(characterCount(word) > 2 ? QStringList{word} : QStringList{});
  // Recolouring counts as a change of the pane's text: the editor reports it (Qt 6.4 does, once per
  // rehighlight), which rebuilds the list; where it does not, the change is run here.
  const quint64 changesBefore = _paneChanges;
  highlighter->rehighlight();
  if (_paneChanges == changesBefore) {
    if (input)
      txe_Input_changed();
    else
      txe_Response_changed();
  }
  _kelimeAriyor = false;
  showSearchState(edit, word, input ? lbl_InputAraDurum : lbl_ResponseAraDurum);
}

// Beside the field: how many matches, that there are none, that the expression stopped the search, or
// why it does not read. With nothing found the earlier selection goes too, so that nothing on screen
// looks like a match.
void WsTest::showSearchState(QPlainTextEdit *pane, const QString &query, QLabel *state) {
  state->setToolTip(QString());
  if (query.isEmpty()) {
    state->clear();
    return;
  }
  // Only read here, never matched.
  const QRegularExpression expression(query);
  if (!expression.isValid()) {
    state->setText(QStringLiteral("Geçersiz ifade (%1. karakter)").arg(expression.patternErrorOffset() + 1));
    state->setToolTip(expression.errorString());
  } else {
    if (matchSearchStopped)
      state->setText(searchStoppedText());
    else if (matches.isEmpty())
      state->setText(QStringLiteral("bulunamadı"));
    else
      state->setText(matchCountText(matchCount, matches.size()));
    if (!matches.isEmpty())
      return;
  }
  QTextCursor cursor = pane->textCursor();
  cursor.clearSelection();
  pane->setTextCursor(cursor);
}

void WsTest::inputIcindeAra() { searchInPane(inputPane); }
void WsTest::responseIcindeAra() { searchInPane(responsePane); }

void WsTest::stepInPane(const QString &pane, bool forward) {
  searched = pane;
  const bool input = pane == inputPane;
  if (!input && largeReplyShown()) {
    // A search of another text starts here and selects its first match when it is found.
    const bool sameSearch = responseSearch->expression() == txt_ResponseAra->text();
    searchLargeReply();
    if (!sameSearch || responseSearch->matches().empty())
      return;
  } else if (!(input ? rematchPane(txe_Input, txt_InputAra) : rematchPane(txe_Response, txt_ResponseAra)))
    return;
  if (searchedMatchCount() == 0)
    return;
  if (forward)
    incIndexOfSearch();
  else
    decIndexOfSearch();
  if (input)
    inputSetCursor();
  else
    responseSetCursor();
}

void WsTest::btn_InputOnceki_clicked() { stepInPane(inputPane, false); }
void WsTest::btn_InputSonraki_clicked() { stepInPane(inputPane, true); }
void WsTest::btn_ResponseOnceki_clicked() { stepInPane(responsePane, false); }
void WsTest::btn_ResponseSonraki_clicked() { stepInPane(responsePane, true); }

bool WsTest::eventFilter(QObject *watched, QEvent *event) {
  const bool inputField = watched == txt_InputAra;
  if (inputField || watched == txt_ResponseAra) {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent *>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        incIndexOfSearch();
        if (inputField)
          inputSetCursor();
        else
          responseSetCursor();
      }
    } else if (event->type() == QEvent::FocusIn) {
      searched = inputField ? inputPane : responsePane;
      if (inputField)
        inputRematch();
      else
        responseRematch();
    }
  }
  // The fields still get every event.
  return QWidget::eventFilter(watched, event);
}

void WsTest::keyPressEvent(QKeyEvent *event) {
  const int key = event->key();
  if (key != Qt::Key_F11 && key != Qt::Key_F12) {
    QWidget::keyPressEvent(event);
    return;
  }
  if (!searched.isEmpty() && searchedMatchCount() > 0) {
    if (key == Qt::Key_F11)
      decIndexOfSearch();
    else
      incIndexOfSearch();
    if (searched == inputPane)
      inputSetCursor();
    else
      responseSetCursor();
  }
  event->accept();
}
