// The reply pane's place in the window: the pane over the form's txe_Response, the search of
// txt_ResponseAra over its large-reply view, and the query field over it.
#include "app/query/queryfield.h"
#include "app/replyview/replypane.h"
#include "app/search/panesearch.h"
#include "app/wstest.h"

#include <QDir>

void WsTest::setUpReplyView() {
  ReplyPane::Widgets widgets;
  widgets.editor = _ui.txe_Response;
  widgets.box = _ui.vbox_Response;
  widgets.viewName = QStringLiteral("lrv_Response");
  widgets.highlighter = txe_Response_highlighter;
  widgets.position = _ui.lbl_ResponseLineCharBilgi;
  widgets.status = _ui.lbl_ServisBilgiDurum;
  widgets.cancel = _ui.btn_Iptal;
  ReplyPane::Sizes sizes;
  sizes.largeReplyBytes = [this] { return largeReplyBytes(); };
  sizes.inPartsBytes = [this] { return _inPartsBytes; };
  _replyPane = new ReplyPane(std::move(widgets), std::move(sizes), this);
  _responseView = _replyPane->largeView();

  _responseSearch->setLargeView(_responseView);
  connect(_replyPane, &ReplyPane::largeTextLeaving, _responseSearch, &PaneSearch::forgetLargeText);
  connect(_replyPane, &ReplyPane::largeTextShown, _responseSearch, &PaneSearch::searchLargeText);
  // The first match found in the view is selected while the reply's field is the one searched.
  connect(_responseSearch, &PaneSearch::firstLargeMatch, this, [this] {
    if (searched == _responseSearch) {
      _responseSearch->index = 0;
      _responseSearch->selectCurrent();
    }
  });
}

void WsTest::setUpQueryField() {
  _queryField =
      _replyPane->addQueryField(QDir(userDataFolder()).filePath(QStringLiteral("sorgular.json")), _ui.wdg_Response);
  // The request editor keeps the same room above it, so that both editors start at one height.
  auto *room = new QWidget(_ui.wdg_Input);
  room->setObjectName(QStringLiteral("wdg_SorguPayi"));
  room->setFixedHeight(_queryField->sizeHint().height());
  _ui.vbox_Input->insertWidget(_ui.vbox_Input->indexOf(_ui.txe_Input), room);
}

std::shared_ptr<const ShownReply> WsTest::shownReply() const { return _replyPane->shownReply(); }

bool WsTest::largeReplyShown() const { return _replyPane != nullptr && _replyPane->largeReplyShown(); }
