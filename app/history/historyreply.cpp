// The history page's opened run: its request and reply in the panes, the reply laid out on a worker
// when it is large, and the query field over it.
#include "app/feedback/busywait.h"
#include "app/history/historypage.h"
#include "app/query/queryfield.h"
#include "app/replyview/largereplyview.h"
#include "app/replyview/panetext.h"
#include "app/replyview/releaseonworker.h"
#include "common/failure.h"
#include "values/replyreader.h"
#include "wsclient/httpreply.h"
#include "wsclient/secretmask.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTableWidget>

namespace {

// The reply as laid out for a pane, or why it cannot be shown; nothing when cancelled.
// The tree read goes to `tree`, for the query field; a reply laid out in parts gives its outline instead.
std::optional<PaneText> laidOutReply(const RunRecord &run, std::size_t largeBytes, std::size_t inPartsBytes,
                                     const PrepareSteps &steps, std::shared_ptr<const WsValue> &tree,
                                     std::shared_ptr<const WsValue> &outline) {
  QString text;
  if (!run.reply.empty()) {
    try {
      if (run.reply.size() >= inPartsBytes)
        if (std::optional<PaneText> pane = paneTextInParts(run.reply, largeBytes, steps, outline))
          return pane;
      auto read =
          std::make_shared<const WsValue>(readJsonReply(run.reply, [&steps](std::size_t bytes) { steps.read(bytes); }));
      std::optional<PaneText> pane = paneTextWithProgress(*read, run.reply.size(), largeBytes, steps);
      tree = std::move(read);
      return pane;
    } catch (const WsCancelled &) {
      return std::nullopt;
    } catch (const std::exception &failure) {
      text = QStringLiteral("Cevap okunamadı: %1\n%2")
                 .arg(QString::fromStdString(failure.what()), QString::fromStdString(printableStart(run.reply)));
    }
  }
  if (run.reply.empty() && run.replySize > 0)
    text = QStringLiteral("Cevap (%1 bayt) geçmişte saklanamayacak kadar büyüktü.").arg(run.replySize);
  // Runs recorded before the Turkish line was kept show their English description.
  const std::optional<std::string> &failure = run.failureUserText ? run.failureUserText : run.failure;
  if (failure)
    text = QString::fromStdString(*failure) + (text.isEmpty() ? QString() : QStringLiteral("\n") + text);
  return PaneText{text, nullptr};
}

} // namespace

void HistoryPage::btn_GecmisAc_clicked() {
  const int row = tbl_Gecmis->currentRow();
  HistoryStore *history = store();
  if (row < 0 || tbl_Gecmis->isRowHidden(row) || history == nullptr || readAnewWhenSetAside())
    return;
  const QTableWidgetItem *first = tbl_Gecmis->item(row, 0);
  // The earlier run goes first, so that two large replies are never held at once.
  forgetOpenedRun();
  try {
    auto run = loadRun(first->data(Qt::UserRole).toLongLong(), first->data(kReplySizeRole).toLongLong());
    if (!run)
      return;
    // Runs recorded by earlier versions may still hold a password in the address.
    txe_GecmisIstek->setPlainText(QString::fromStdString(addressWithoutUserInfo(run->endpoint) + "\n" + run->request));
    stk_GecmisGorunum->setCurrentIndex(0);
    lbl_GecmisBilgi->clear();
    ShownRun shown = showRunReply(*run);
    setOpenedReply(&*run, std::move(shown));
  } catch (const std::exception &failure) {
    lbl_GecmisBilgi->setText(QStringLiteral("Kayıt okunamadı: %1").arg(QString::fromStdString(failure.what())));
  }
}

std::optional<RunRecord> HistoryPage::loadRun(std::int64_t id, std::int64_t replySize) {
  if (replySize < std::int64_t(kReadOnWorkerBytes))
    return store()->load(id);
  // Its own connection: the page's belongs to this thread.
  return runWhileWaiting(WaitDisplay{lbl_GecmisBilgi, QStringLiteral("CEVAP DÜZENLENİYOR...")},
                         [file = file_, id](const std::atomic<bool> &) { return HistoryStore(file).load(id); });
}

void HistoryPage::forgetOpenedRun() {
  txe_GecmisCevap->clear();
  std::shared_ptr<const ReplyText> earlier = lrv_GecmisCevap->replyText();
  lrv_GecmisCevap->setReplyText(nullptr);
  releaseOnWorker(std::move(earlier));
  releaseOnWorker(std::exchange(openedReply_, nullptr));
  setOpenedReply(nullptr, {});
}

HistoryPage::ShownRun HistoryPage::showRunReply(const RunRecord &run) {
  std::optional<PaneText> text;
  std::atomic<int> percent{0};
  std::shared_ptr<const WsValue> tree, outline;
  auto work = [&](const std::atomic<bool> &cancel) {
    return laidOutReply(run, largeReplyBytes, inPartsBytes, PrepareSteps(run.reply.size(), cancel, percent), tree,
                        outline);
  };
  if (run.reply.size() < kReadOnWorkerBytes) {
    const std::atomic<bool> never{false};
    text = work(never);
  } else {
    text =
        runWhileWaiting(WaitDisplay{lbl_GecmisBilgi, QStringLiteral("CEVAP DÜZENLENİYOR..."), nullptr, &percent}, work);
  }
  openedLarge_ = text && text->large;
  if (!text)
    text = PaneText{QStringLiteral("İşlem kullanıcı tarafından iptal edildi."), nullptr};
  if (text->large) {
    lrv_GecmisCevap->setReplyText(std::move(text->large));
    stk_GecmisCevap->setCurrentWidget(lrv_GecmisCevap);
    return {QString(), std::move(tree), std::move(outline)};
  }
  txe_GecmisCevap->setPlainText(text->small);
  stk_GecmisCevap->setCurrentWidget(txe_GecmisCevap);
  return {text->small, std::move(tree), std::move(outline)};
}

void HistoryPage::setOpenedReply(RunRecord *run, ShownRun shown) {
  openedReply_.reset();
  openedLaidOut_ = std::move(shown.laidOut);
  // A reply that does not read has nothing to query (the pane says why).
  if (run && (shown.tree || shown.outline))
    openedReply_ = std::make_shared<const ShownReply>(
        ShownReply{run->service, std::move(run->reply), std::move(shown.tree), std::move(shown.outline)});
  queryField->replyChanged();
}
