#include "app/search/panesearch.h"

#include "app/replyview/largereplysearch.h"
#include "app/replyview/largereplyview.h"
#include "search/pgsqlhighlighter.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>

#include <algorithm>
#include <climits>

namespace {
// Where a byte offset of the view's text lies, as the view counts.
LargeReplyView::Position viewPosition(const ReplyText &text, std::size_t offset) {
  const TextPoint point = text.pointOfByte(offset);
  return {qsizetype(point.line), qsizetype(text.columnOfByte(point.line, point.byte))};
}
} // namespace

PaneSearch::PaneSearch(Widgets widgets, QObject *parent) : QObject(parent), widgets_(widgets) {}

PaneSearch::~PaneSearch() = default;

void PaneSearch::setLargeView(LargeReplyView *view) {
  view_ = view;
  large_ = new LargeReplySearch(this);
  connect(large_, &LargeReplySearch::matchesFound, this, [this](bool first) {
    if (first)
      emit firstLargeMatch();
    showLargeState();
  });
  connect(large_, &LargeReplySearch::finished, this, &PaneSearch::showLargeState);
}

bool PaneSearch::largeShown() const { return view_ != nullptr && !view_->isHidden(); }

bool PaneSearch::rematchEditor() {
  const QString query = widgets_.field->text();
  if (query.isEmpty()) {
    // Spares copying out a large reply when nothing is searched.
    matches.clear();
    matchCount = 0;
    matchSearchStopped = false;
    listQuery_ = query;
    listValid_ = true;
    return true;
  }
  QString error;
  // On this thread, within the bounds of the search: an expression too complex stops it.
  std::optional<PaneMatches> found = findMatches(query, widgets_.editor->toPlainText(), &error);
  if (!found) {
    qWarning("Invalid search expression \"%s\": %s", qUtf8Printable(query), qUtf8Printable(error));
    listValid_ = false;
    return false;
  }
  listQuery_ = query;
  listValid_ = true;
  matches = std::move(found->matches);
  matchCount = found->count;
  matchSearchStopped = found->stopped;
  return true;
}

bool PaneSearch::rematch() {
  if (!largeShown())
    return rematchEditor();
  startLargeSearch();
  return true;
}

void PaneSearch::selectInEditor(int at) {
  if (matches.isEmpty())
    return;
  QPlainTextEdit *editor = widgets_.editor;
  // A list kept over an invalid expression may come from an earlier, longer text.
  const std::optional<MatchSelection> selection =
      selectionForMatch(matches, at, editor->document()->characterCount() - 1);
  if (!selection)
    return;
  QTextCursor cursor = editor->textCursor();
  cursor.setPosition(selection->anchor);
  cursor.setPosition(selection->position, QTextCursor::KeepAnchor);
  editor->setTextCursor(cursor);
}

void PaneSearch::selectInView(int at) {
  const auto &found = large_->matches();
  const auto &text = large_->text();
  if (at < 0 || std::size_t(at) >= found.size() || !text || text != view_->replyText())
    return;
  view_->setSelection(viewPosition(*text, found[std::size_t(at)].start),
                      viewPosition(*text, found[std::size_t(at)].end));
}

void PaneSearch::selectCurrent() {
  if (largeShown()) {
    selectInView(index);
    showLargeState();
  } else {
    selectInEditor(index);
    showState();
  }
}

bool PaneSearch::currentSelected() const {
  if (largeShown()) {
    const auto &found = large_->matches();
    const auto &text = large_->text();
    if (index < 0 || std::size_t(index) >= found.size() || !text || text != view_->replyText())
      return false;
    return view_->anchorPosition() == viewPosition(*text, found[std::size_t(index)].start) &&
           view_->cursorPosition() == viewPosition(*text, found[std::size_t(index)].end);
  }
  if (index < 0 || index >= matches.size())
    return false;
  const QTextCursor cursor = widgets_.editor->textCursor();
  return cursor.anchor() == matches[index].first && cursor.position() == matches[index].second;
}

int PaneSearch::firstFromCursor() const {
  if (largeShown()) {
    const auto &found = large_->matches();
    const auto &text = large_->text();
    if (!text || text->lineCount() == 0)
      return 0;
    const LargeReplyView::Position from = std::min(view_->anchorPosition(), view_->cursorPosition());
    const std::size_t line = std::min(std::size_t(from.line), text->lineCount() - 1);
    const std::size_t byte = text->lineStart(line) + text->byteOfColumn(line, std::size_t(from.column));
    const auto at = std::lower_bound(found.begin(), found.end(), byte,
                                     [](const ByteMatch &m, std::size_t b) { return m.start < b; });
    return at == found.end() ? 0 : int(qMin<std::ptrdiff_t>(at - found.begin(), INT_MAX));
  }
  const int from = widgets_.editor->textCursor().selectionStart();
  const auto at = std::lower_bound(matches.begin(), matches.end(), from,
                                   [](const QPair<int, int> &m, int position) { return m.first < position; });
  return at == matches.end() ? 0 : int(at - matches.begin());
}

bool PaneSearch::listIsCurrent() const {
  const QString query = widgets_.field->text();
  if (largeShown())
    return large_->expression() == query && large_->text() == view_->replyText();
  return listValid_ && listQuery_ == query;
}

void PaneSearch::enter() {
  if (matchTotal() == 0)
    return;
  if (currentSelected())
    nextIndex();
  else
    index = firstFromCursor();
  selectCurrent();
}

int PaneSearch::matchTotal() const {
  return largeShown() ? int(qMin<std::size_t>(large_->matches().size(), INT_MAX)) : int(matches.size());
}

void PaneSearch::nextIndex() { index = nextMatchIndex(index, matchTotal()); }
void PaneSearch::previousIndex() { index = previousMatchIndex(index, matchTotal()); }

void PaneSearch::textChanged() {
  ++changes_;
  index = 0;
  rematch();
  // A new text: what was said beside the field was about the old one.
  if (!recolouring_) {
    widgets_.state->clear();
    widgets_.state->setToolTip(QString());
  }
}

void PaneSearch::fieldEdited() {
  widgets_.state->clear();
  widgets_.state->setToolTip(QString());
}

void PaneSearch::highlightRun(bool &recolouring) {
  if (largeShown()) {
    // Only the lines on screen are coloured, as they are painted; the matches come from a worker.
    const QString word = widgets_.field->text();
    if (highlighter_)
      highlighter_->setHiglihList(characterCount(word) > 2 ? QStringList{word} : QStringList{});
    view_->refreshColours();
    startLargeSearch();
    selectInView(index);
    showLargeState();
    return;
  }
  // Selects with the list as it stands; the list is rebuilt below while recolouring.
  index = 0;
  selectInEditor(0);
  if (recolouring || !highlighter_) {
    showState();
    return;
  }
  recolouring = true;
  recolouring_ = true;
  const QString word = widgets_.field->text();
  highlighter_->setHiglihList(characterCount(word) > 2 ? QStringList{word} : QStringList{});
  // Recolouring counts as a change of the pane's text: the editor reports it (Qt 6.4 does, once per
  // rehighlight), which rebuilds the list; where it does not, the change is run here.
  const quint64 changesBefore = changes_;
  highlighter_->rehighlight();
  if (changes_ == changesBefore)
    textChanged();
  recolouring_ = false;
  recolouring = false;
  showState();
  // With nothing found the earlier selection goes too, so that nothing on screen looks like a match.
  if (!word.isEmpty() && (!listIsCurrent() || matches.isEmpty())) {
    QTextCursor cursor = widgets_.editor->textCursor();
    cursor.clearSelection();
    widgets_.editor->setTextCursor(cursor);
  }
}

void PaneSearch::step(bool forward) {
  if (largeShown()) {
    // A search of another text starts here and selects its first match when it is found.
    const bool sameSearch = large_->expression() == widgets_.field->text();
    startLargeSearch();
    if (!sameSearch || large_->matches().empty())
      return;
  } else if (!rematchEditor())
    return;
  if (matchTotal() == 0)
    return;
  if (forward)
    nextIndex();
  else
    previousIndex();
  selectCurrent();
}

void PaneSearch::forgetLargeText() {
  if (large_)
    large_->clear();
  widgets_.state->clear();
  widgets_.state->setToolTip(QString());
}

void PaneSearch::searchLargeText() {
  // A word in the search field is looked for in the new text too, as the editor's list is rebuilt.
  if (large_ && !widgets_.field->text().isEmpty())
    large_->start(view_->replyText(), widgets_.field->text());
}

void PaneSearch::startLargeSearch() {
  const QString query = widgets_.field->text();
  if (large_->expression() == query && large_->text() == view_->replyText())
    return;
  index = 0;
  large_->start(view_->replyText(), query);
}

bool PaneSearch::sayInvalid(const QString &query) {
  // Only read here, never matched.
  const QRegularExpression expression(query);
  if (expression.isValid())
    return false;
  widgets_.state->setText(QStringLiteral("Geçersiz ifade (%1. karakter)").arg(expression.patternErrorOffset() + 1));
  widgets_.state->setToolTip(expression.errorString());
  return true;
}

// Beside the field: how many matches, with the selected one's place; that there are none; that the
// expression stopped the search, or why it does not read. Nothing while the list is of another
// expression or text.
void PaneSearch::showState() {
  QLabel *state = widgets_.state;
  const QString query = widgets_.field->text();
  state->setToolTip(QString());
  if (sayInvalid(query))
    return;
  if (query.isEmpty() || !listIsCurrent())
    state->clear();
  else if (matchSearchStopped)
    state->setText(searchStoppedText());
  else if (matches.isEmpty())
    state->setText(QStringLiteral("bulunamadı"));
  else if (currentSelected())
    state->setText(matchPositionText(index + 1, matchCount, matches.size()));
  else
    state->setText(matchCountText(matchCount, matches.size()));
}

// Beside the field, as for the editor: the count grows while the search goes on; "bulunamadı" only once
// the whole text was searched.
void PaneSearch::showLargeState() {
  QLabel *state = widgets_.state;
  const QString query = widgets_.field->text();
  state->setToolTip(QString());
  if (query.isEmpty()) {
    state->clear();
    return;
  }
  if (sayInvalid(query))
    return;
  if (!listIsCurrent()) {
    state->clear();
    return;
  }
  const std::size_t count = large_->count();
  const auto kept = qsizetype(large_->matches().size());
  if (large_->stopped())
    state->setText(searchStoppedText());
  else if (count > 0 && currentSelected())
    state->setText(matchPositionText(index + 1, qsizetype(count), kept));
  else if (count > 0)
    state->setText(matchCountText(qsizetype(count), kept));
  else if (!large_->running())
    state->setText(QStringLiteral("bulunamadı"));
  else
    state->setText(QStringLiteral("aranıyor…"));
}
