// Match list and navigation of the two panes: the handlers of their search fields and buttons, each
// acting on its pane's search.
#include "app/search/panesearch.h"
#include "app/wstest.h"

#include <QKeyEvent>
#include <QTimer>

namespace {
// The delay between an edit of a search field and its highlight run.
constexpr int searchDelayMs = 2000;
} // namespace

// Before the signals are wired: a pane's text may change from then on. The highlighters come later.
void WsTest::setUpSearch() {
  _inputSearch = new PaneSearch({_ui.txe_Input, _ui.txt_InputAra, _ui.lbl_InputAraDurum}, this);
  _responseSearch = new PaneSearch({_ui.txe_Response, _ui.txt_ResponseAra, _ui.lbl_ResponseAraDurum}, this);
}

PaneSearch &WsTest::searchedPane() const { return searched != nullptr ? *searched : *_responseSearch; }

int WsTest::getIndexOfSearch() const { return searchedPane().index; }
void WsTest::setIndexOfSearch(int index) { searchedPane().index = index; }
void WsTest::incIndexOfSearch() { searchedPane().nextIndex(); }
void WsTest::decIndexOfSearch() { searchedPane().previousIndex(); }

void WsTest::txe_Input_changed() { _inputSearch->textChanged(); }
void WsTest::txe_Response_changed() { _responseSearch->textChanged(); }

// Every edit schedules its own run; earlier ones stay scheduled. Until it comes, nothing is said beside
// the field about the new text.
void WsTest::txt_InputAra_changed() {
  _inputSearch->fieldEdited();
  QTimer::singleShot(searchDelayMs, this, &WsTest::inputIcindeAra);
}
void WsTest::txt_ResponseAra_changed() {
  _responseSearch->fieldEdited();
  QTimer::singleShot(searchDelayMs, this, &WsTest::responseIcindeAra);
}

void WsTest::inputIcindeAra() { _inputSearch->highlightRun(_kelimeAriyor); }
void WsTest::responseIcindeAra() { _responseSearch->highlightRun(_kelimeAriyor); }

void WsTest::stepIn(PaneSearch *pane, bool forward) {
  searched = pane;
  pane->step(forward);
}

void WsTest::btn_InputOnceki_clicked() { stepIn(_inputSearch, false); }
void WsTest::btn_InputSonraki_clicked() { stepIn(_inputSearch, true); }
void WsTest::btn_ResponseOnceki_clicked() { stepIn(_responseSearch, false); }
void WsTest::btn_ResponseSonraki_clicked() { stepIn(_responseSearch, true); }

bool WsTest::eventFilter(QObject *watched, QEvent *event) {
  PaneSearch *pane = watched == _ui.txt_InputAra      ? _inputSearch
                     : watched == _ui.txt_ResponseAra ? _responseSearch
                                                      : nullptr;
  if (pane != nullptr) {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent *>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter)
        pane->enter();
    } else if (event->type() == QEvent::FocusIn) {
      searched = pane;
      pane->rematch();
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
  if (searched != nullptr && searched->matchTotal() > 0) {
    if (key == Qt::Key_F11)
      decIndexOfSearch();
    else
      incIndexOfSearch();
    searched->selectCurrent();
  }
  event->accept();
}
