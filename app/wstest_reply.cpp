// The reply pane's place in the window: the pane over the form's txe_Response, the search of
// txt_ResponseAra over its large-reply view, and the query field over it.
#include "app/query/queryfield.h"
#include "app/replyview/replypane.h"
#include "app/search/panesearch.h"
#include "app/wstest.h"

#include <QDir>

void WsTest::setUpReplyView() {
  ReplyPane::Widgets widgets;
  widgets.editor = txe_Response;
  widgets.box = vbox_Response;
  widgets.viewName = QStringLiteral("lrv_Response");
  widgets.highlighter = txe_Response_highlighter;
  widgets.position = lbl_ResponseLineCharBilgi;
  widgets.status = lbl_ServisBilgiDurum;
  widgets.cancel = btn_Iptal;
  ReplyPane::Sizes sizes;
  sizes.largeReplyBytes = [this] { return largeReplyBytes(); };
  sizes.inPartsBytes = [this] { return inPartsBytes; };
  replyPane = new ReplyPane(std::move(widgets), std::move(sizes), this);
  responseView = replyPane->largeView();

  responseSearch->setLargeView(responseView);
  connect(replyPane, &ReplyPane::largeTextLeaving, responseSearch, &PaneSearch::forgetLargeText);
  connect(replyPane, &ReplyPane::largeTextShown, responseSearch, &PaneSearch::searchLargeText);
  // The first match found in the view is selected while the reply's field is the one searched.
  connect(responseSearch, &PaneSearch::firstLargeMatch, this, [this] {
    if (searched == responseSearch) {
      responseSearch->index = 0;
      responseSearch->selectCurrent();
    }
  });
}

void WsTest::setUpQueryField() {
  queryField = replyPane->addQueryField(QDir(userDataFolder()).filePath(QStringLiteral("sorgular.json")), wdg_Response);
  // The request editor keeps the same room above it, so that both editors start at one height.
  auto *room = new QWidget(wdg_Input);
  room->setObjectName(QStringLiteral("wdg_SorguPayi"));
  room->setFixedHeight(queryField->sizeHint().height());
  vbox_Input->insertWidget(vbox_Input->indexOf(txe_Input), room);
}

std::shared_ptr<const ShownReply> WsTest::shownReply() const { return replyPane->shownReply(); }

bool WsTest::largeReplyShown() const { return replyPane != nullptr && replyPane->largeReplyShown(); }
