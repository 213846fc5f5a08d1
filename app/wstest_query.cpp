// The jq query field over the reply pane: its place in the window and the pane's two states.
#include "app/feedback/busywait.h"
#include "app/query/queryfield.h"
#include "app/replyview/largereplyview.h"
#include "app/replyview/panetext.h"
#include "app/wstest.h"
#include "search/highlightedtext.h"

#include <QBoxLayout>
#include <QDir>

void WsTest::setUpQueryField() {
  QueryField::Target target;
  target.reply = [this] { return shownReply(); };
  target.readTree = [this] { return readShownReplyTree() != nullptr; };
  target.show = [this](const QString &laidOut, std::shared_ptr<const WsValue> results) {
    showQueryResult(laidOut, std::move(results));
  };
  target.cleared = [this] { showQueryCleared(); };
  target.wait = WaitDisplay{lbl_ServisBilgiDurum, QStringLiteral("SORGU ÇALIŞIYOR..."), btn_Iptal};
  queryField =
      new QueryField(std::move(target), QDir(userDataFolder()).filePath(QStringLiteral("sorgular.json")), wdg_Response);
  // Over the reply, wherever the pane's text now lies (the table switch may have moved it).
  auto *box = qobject_cast<QBoxLayout *>(txe_Response->parentWidget()->layout());
  if (box == nullptr || box->indexOf(txe_Response) < 0)
    box = vbox_Response;
  box->insertWidget(box->indexOf(txe_Response), queryField);
  // The request editor keeps the same room above it, so that both editors start at one height.
  auto *room = new QWidget(wdg_Input);
  room->setObjectName(QStringLiteral("wdg_SorguPayi"));
  room->setFixedHeight(queryField->sizeHint().height());
  vbox_Input->insertWidget(vbox_Input->indexOf(txe_Input), room);
  // A new reply has rewritten the pane: the text kept for clearing the field belongs to the old one.
  connect(this, &WsTest::shownReplyChanged, this, [this] {
    _replyTextBeforeQuery.clear();
    _largeReplyBeforeQuery.reset();
    _queryShown = false;
    _queryResults.reset();
  });
  connect(this, &WsTest::shownReplyChanged, queryField, &QueryField::replyChanged);
}

std::shared_ptr<const WsValue> WsTest::tableReply() const {
  if (_queryShown)
    return _queryResults;
  return _shownReply ? _shownReply->value : nullptr;
}

bool WsTest::tableReplyLater() const {
  return !_queryShown && _shownReply && !_shownReply->value && _shownReply->outline;
}

std::shared_ptr<const WsValue> WsTest::readShownReplyTree() {
  const std::shared_ptr<const ShownReply> reply = _shownReply;
  if (!reply || reply->value || !reply->outline || _readingTree)
    return reply ? reply->value : nullptr;
  _readingTree = true;
  reply->value = readTreeWhileWaiting(
      reply->body, WaitDisplay{lbl_ServisBilgiDurum, QStringLiteral("CEVAP DÜZENLENİYOR..."), btn_Iptal});
  _readingTree = false;
  return _shownReply == reply ? reply->value : nullptr;
}

void WsTest::showQueryResult(const QString &laidOut, std::shared_ptr<const WsValue> results) {
  if (!_queryShown) {
    // A large reply stays indexed for the clearing; a small one is kept as its text.
    if (largeReplyShown())
      _largeReplyBeforeQuery = responseView->replyText();
    else
      _replyTextBeforeQuery = txe_Response->toPlainText();
    _queryShown = true;
  }
  _queryResults = std::move(results);
  emit tableReplyChanged();
  std::string text = laidOut.toStdString();
  if (text.size() > largeReplyBytes()) {
    showLargeReply(std::make_shared<const ReplyText>(std::move(text)));
    return;
  }
  showReplyEditor();
  setHighlightedText(txe_Response, txe_Response_highlighter, laidOut);
}

void WsTest::showQueryCleared() {
  if (!_queryShown)
    return;
  _queryShown = false;
  _queryResults.reset();
  emit tableReplyChanged();
  if (_largeReplyBeforeQuery) {
    showLargeReply(std::move(_largeReplyBeforeQuery));
    return;
  }
  showReplyEditor();
  setHighlightedText(txe_Response, txe_Response_highlighter, _replyTextBeforeQuery);
  _replyTextBeforeQuery.clear();
}
