// Match list and navigation of the two panes.
#include "app/wstest.h"

#include <QKeyEvent>

void WsTest::inputRematch() {}
void WsTest::responseRematch() {}
void WsTest::inputSetCursor() {}
void WsTest::responseSetCursor() {}
int WsTest::getIndexOfSearch() const { return searched == QStringLiteral("input") ? indexOfInputSearch : indexOfResponseSearch; }
void WsTest::setIndexOfSearch(int) {}
void WsTest::incIndexOfSearch() {}
void WsTest::decIndexOfSearch() {}
void WsTest::txe_Input_changed() {}
void WsTest::txe_Response_changed() {}
void WsTest::txt_InputAra_changed() {}
void WsTest::txt_ResponseAra_changed() {}
void WsTest::inputIcindeAra() {}
void WsTest::responseIcindeAra() {}
void WsTest::btn_InputOnceki_clicked() {}
void WsTest::btn_InputSonraki_clicked() {}
void WsTest::btn_ResponseOnceki_clicked() {}
void WsTest::btn_ResponseSonraki_clicked() {}
bool WsTest::eventFilter(QObject *watched, QEvent *event) { return QWidget::eventFilter(watched, event); }
void WsTest::keyPressEvent(QKeyEvent *event) { QWidget::keyPressEvent(event); }
