// The reply pane: a reply laid out on a worker when it is large, shown in the text editor or, above the
// size set in "buyukcevapesigi", in the large-reply view; and the response search over that view.
#include "app/feedback/busywait.h"
#include "app/feedback/cursorinfo.h"
#include "app/replyview/largereplysearch.h"
#include "app/replyview/largereplyview.h"
#include "app/replyview/panetext.h"
#include "app/replyview/releaseonworker.h"
#include "app/wstest.h"
#include "common/failure.h"
#include "search/matchlist.h"
#include "search/pgsqlhighlighter.h"
#include "values/replyformat.h"
#include "wsclient/httpreply.h"

#include <QBoxLayout>
#include <QLabel>
#include <QRegularExpression>

void WsTest::setUpReplyView() {
  responseView = new LargeReplyView(txe_Response->parentWidget());
  responseView->setObjectName(QStringLiteral("lrv_Response"));
  responseView->hide();
  vbox_Response->insertWidget(vbox_Response->indexOf(txe_Response) + 1, responseView, 1);
  responseView->setLineColours([this](QStringView line) {
    return txe_Response_highlighter ? txe_Response_highlighter->blockFormats(line) : QList<QTextLayout::FormatRange>{};
  });
  connect(responseView, &LargeReplyView::cursorPositionChanged, this,
          [this](qsizetype line, qsizetype column, qint64 position) {
            lbl_ResponseLineCharBilgi->setText(cursorPositionText(line, column, position));
          });
  responseSearch = new LargeReplySearch(this);
  connect(responseSearch, &LargeReplySearch::matchesFound, this, [this](bool first) {
    if (first && searched == QStringLiteral("response")) {
      indexOfResponseSearch = 0;
      responseSetCursor();
    }
    showLargeSearchState();
  });
  connect(responseSearch, &LargeReplySearch::finished, this, &WsTest::showLargeSearchState);
}

bool WsTest::largeReplyShown() const { return responseView != nullptr && !responseView->isHidden(); }

WsTest::PreparedReply WsTest::prepareReply(const HttpReply &reply) {
  const std::size_t largeBytes = largeReplyBytes();
  if (reply.body.size() < kReadOnWorkerBytes) {
    PreparedReply prepared;
    prepared.value = std::make_shared<const WsValue>(readReplyBody(reply));
    prepared.text = *paneTextOf(formatReply(*prepared.value, reply.body.size() * 2), largeBytes);
    return prepared;
  }
  std::atomic<int> percent{0};
  auto work = [&reply, largeBytes, &percent, inPartsBytes = inPartsBytes](const std::atomic<bool> &cancel) {
    const PrepareSteps steps(reply.body.size(), cancel, percent);
    PreparedReply prepared;
    // The records a batch at a time: the whole tree is never held beside the text.
    if (reply.body.size() >= inPartsBytes) {
      if (std::optional<PaneText> text = paneTextInParts(reply.body, largeBytes, steps, prepared.outline)) {
        prepared.text = std::move(*text);
        return prepared;
      }
    }
    prepared.value =
        std::make_shared<const WsValue>(readReplyBody(reply, [&steps](std::size_t read) { steps.read(read); }));
    std::optional<PaneText> text = paneTextWithProgress(*prepared.value, reply.body.size(), largeBytes, steps);
    if (!text)
      throw WsCancelled();
    prepared.text = std::move(*text);
    return prepared;
  };
  return runWhileWaiting(
      WaitDisplay{lbl_ServisBilgiDurum, QStringLiteral("CEVAP DÜZENLENİYOR..."), btn_Iptal, &percent}, work);
}

void WsTest::showLargeReply(std::shared_ptr<const ReplyText> text) {
  responseSearch->clear();
  // The editor's document would hold a second copy of nothing useful.
  txe_Response->clear();
  txe_Response->hide();
  responseView->setReplyText(std::move(text));
  responseView->show();
  lbl_ResponseLineCharBilgi->setText(getResponseLineCharInfo());
  // A word in the search field is looked for in the new reply too, as the editor's list is rebuilt.
  if (!txt_ResponseAra->text().isEmpty())
    responseSearch->start(responseView->replyText(), txt_ResponseAra->text());
}

void WsTest::showReplyEditor() {
  if (!largeReplyShown())
    return;
  std::shared_ptr<const ReplyText> earlier = responseView->replyText();
  responseSearch->clear();
  responseView->setReplyText(nullptr);
  responseView->hide();
  releaseOnWorker(std::move(earlier));
  txe_Response->show();
  lbl_ResponseLineCharBilgi->setText(getResponseLineCharInfo());
}

void WsTest::selectLargeMatch(int index) {
  const auto &found = responseSearch->matches();
  const auto &text = responseSearch->text();
  if (index < 0 || std::size_t(index) >= found.size() || !text || text != responseView->replyText())
    return;
  auto position = [&text](std::size_t offset) {
    const TextPoint point = text->pointOfByte(offset);
    return LargeReplyView::Position{qsizetype(point.line), qsizetype(text->columnOfByte(point.line, point.byte))};
  };
  responseView->setSelection(position(found[std::size_t(index)].start), position(found[std::size_t(index)].end));
}

// Beside the field, as for the editor: the count grows while the search goes on; "bulunamadı" only once
// the whole reply was searched.
void WsTest::showLargeSearchState() {
  const QString query = txt_ResponseAra->text();
  lbl_ResponseAraDurum->setToolTip(QString());
  if (query.isEmpty()) {
    lbl_ResponseAraDurum->clear();
    return;
  }
  const QRegularExpression expression(query);
  if (!expression.isValid()) {
    lbl_ResponseAraDurum->setText(
        QStringLiteral("Geçersiz ifade (%1. karakter)").arg(expression.patternErrorOffset() + 1));
    lbl_ResponseAraDurum->setToolTip(expression.errorString());
    return;
  }
  const std::size_t count = responseSearch->count();
  if (responseSearch->stopped())
    lbl_ResponseAraDurum->setText(searchStoppedText());
  else if (count > 0)
    lbl_ResponseAraDurum->setText(matchCountText(qsizetype(count), qsizetype(responseSearch->matches().size())));
  else if (!responseSearch->running())
    lbl_ResponseAraDurum->setText(QStringLiteral("bulunamadı"));
  else
    lbl_ResponseAraDurum->setText(QStringLiteral("aranıyor…"));
}

// The search of the field over the large reply, started again only when the field says something else.
void WsTest::searchLargeReply() {
  const QString query = txt_ResponseAra->text();
  if (responseSearch->expression() == query && responseSearch->text() == responseView->replyText())
    return;
  indexOfResponseSearch = 0;
  responseSearch->start(responseView->replyText(), query);
}

int WsTest::responseMatchCount() const {
  return largeReplyShown() ? int(qMin<std::size_t>(responseSearch->matches().size(), INT_MAX)) : int(matches.size());
}
