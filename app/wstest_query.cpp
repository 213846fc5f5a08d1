// The jq query field over the reply pane: its place in the window and the pane's two states.
#include "app/query/queryfield.h"
#include "app/wstest.h"
#include "search/highlightedtext.h"

#include <QDir>

void WsTest::setUpQueryField() {
  QueryField::Target target;
  target.reply = [this] { return shownReply(); };
  target.show = [this](const QString &laidOut) { showQueryResult(laidOut); };
  target.cleared = [this] { showQueryCleared(); };
  target.wait = WaitDisplay{lbl_ServisBilgiDurum, QStringLiteral("SORGU ÇALIŞIYOR..."), btn_Iptal};
  queryField =
      new QueryField(std::move(target), QDir(userDataFolder()).filePath(QStringLiteral("sorgular.json")), wdg_Response);
  vbox_Response->insertWidget(vbox_Response->indexOf(txe_Response), queryField);
  // The request editor keeps the same room above it, so that both editors start at one height.
  auto *room = new QWidget(wdg_Input);
  room->setObjectName(QStringLiteral("wdg_SorguPayi"));
  room->setFixedHeight(queryField->sizeHint().height());
  vbox_Input->insertWidget(vbox_Input->indexOf(txe_Input), room);
  // A new reply has rewritten the pane: the text kept for clearing the field belongs to the old one.
  connect(this, &WsTest::shownReplyChanged, this, [this] {
    _replyTextBeforeQuery.clear();
    _queryShown = false;
  });
  connect(this, &WsTest::shownReplyChanged, queryField, &QueryField::replyChanged);
}

void WsTest::showQueryResult(const QString &laidOut) {
  if (!_queryShown) {
    _replyTextBeforeQuery = txe_Response->toPlainText();
    _queryShown = true;
  }
  setHighlightedText(txe_Response, txe_Response_highlighter, laidOut);
}

void WsTest::showQueryCleared() {
  if (!_queryShown)
    return;
  _queryShown = false;
  setHighlightedText(txe_Response, txe_Response_highlighter, _replyTextBeforeQuery);
  _replyTextBeforeQuery.clear();
}
