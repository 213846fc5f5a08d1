// The history page's opened run: its request and reply in the panes, the reply laid out on a worker
// when it is large, and the query field over it.
#include "app/feedback/busywait.h"
#include "app/history/historypage.h"
#include "app/replyview/replypane.h"
#include "common/failure.h"
#include "values/replyreader.h"
#include "wsclient/httpreply.h"
#include "wsclient/secretmask.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTableWidget>

void HistoryPage::btn_GecmisAc_clicked() {
  const int row = tbl_Gecmis->currentRow();
  HistoryStore *history = store();
  if (row < 0 || tbl_Gecmis->isRowHidden(row) || history == nullptr || readAnewWhenSetAside())
    return;
  const QTableWidgetItem *first = tbl_Gecmis->item(row, 0);
  // The earlier run goes first, so that two large replies are never held at once.
  replyPane->clear();
  try {
    auto run = loadRun(first->data(Qt::UserRole).toLongLong(), first->data(kReplySizeRole).toLongLong());
    if (!run)
      return;
    // Runs recorded by earlier versions may still hold a password in the address.
    txe_GecmisIstek->setPlainText(QString::fromStdString(addressWithoutUserInfo(run->endpoint) + "\n" + run->request));
    stk_GecmisGorunum->setCurrentIndex(0);
    lbl_GecmisBilgi->clear();
    showRunReply(*run);
  } catch (const std::exception &failure) {
    sayFailure(QStringLiteral("Kayıt okunamadı"), failure);
  }
}

std::optional<RunRecord> HistoryPage::loadRun(std::int64_t id, std::int64_t replySize) {
  if (replySize < std::int64_t(kReadOnWorkerBytes))
    return store()->load(id);
  // Its own connection: the page's belongs to this thread.
  return runWhileWaiting(WaitDisplay{lbl_GecmisBilgi, QStringLiteral("CEVAP DÜZENLENİYOR...")},
                         [file = file_, id](const std::atomic<bool> &) { return HistoryStore(file).load(id); });
}

void HistoryPage::showRunReply(RunRecord &run) {
  QString text;
  if (!run.reply.empty()) {
    try {
      ReplyPane::Prepared prepared =
          replyPane->prepare(run.reply, [&run](const std::function<void(std::size_t)> &progress) {
            return progress ? readJsonReply(run.reply, progress) : readJsonReply(run.reply);
          });
      replyPane->showText(std::move(prepared.text));
      replyPane->setShownReply(std::make_shared<const ShownReply>(
          ShownReply{run.service, std::move(run.reply), std::move(prepared.value), std::move(prepared.outline)}));
      return;
    } catch (const WsCancelled &) {
      replyPane->showText(PaneText{QStringLiteral("İşlem kullanıcı tarafından iptal edildi."), nullptr});
      return;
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
  // A reply that does not read has nothing to query: the pane says why.
  replyPane->showText(PaneText{text, nullptr});
}
