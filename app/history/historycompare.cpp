// The history page's comparison of two replies: the selected runs, the ignored keys, the comparison on
// a worker while the page waits (Escape stops it), and stepping through the differences.
#include "app/feedback/busywait.h"
#include "app/history/diffview.h"
#include "app/history/historypage.h"
#include "app/history/historytexts.h"
#include "common/failure.h"

#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTableWidget>

namespace {
// One line of the comparison's header: the sign its lines carry, the run's time and service.
QString runLine(const char *sign, const RunRecord &run) {
  return QStringLiteral("%1 %2  %3")
      .arg(QLatin1String(sign), timeText(run.timeMs), QString::fromStdString(run.service));
}

const QString cancelledText = QStringLiteral("İşlem kullanıcı tarafından iptal edildi.");

// Each reply read and laid out, the lines compared, the difference folded; a cancel is heeded between the steps, and
// after the last, so that a comparison stopped late is dropped all the same.
HistoryPage::Comparison compareReplies(const std::string &oldReply, const std::string &newReply,
                                       const std::vector<std::string> &keys, const std::atomic<bool> &cancel) {
  auto heed = [&cancel] {
    if (cancel)
      throw WsCancelled();
  };
  const std::string oldText = laidOutForComparison(oldReply, keys);
  heed();
  const std::string newText = laidOutForComparison(newReply, keys);
  heed();
  const std::vector<DiffHunk> hunks = diffLines(oldText, newText);
  heed();
  HistoryPage::Comparison comparison;
  comparison.same = sameLines(hunks);
  if (!comparison.same)
    comparison.folded = foldedDifference(oldText, newText, hunks, comparison.differenceStarts);
  heed();
  return comparison;
}
} // namespace

std::vector<std::int64_t> HistoryPage::selectedRuns() const {
  std::vector<std::int64_t> ids;
  for (const QModelIndex &index : tbl_Gecmis->selectionModel()->selectedRows())
    if (!tbl_Gecmis->isRowHidden(index.row()))
      ids.push_back(tbl_Gecmis->item(index.row(), 0)->data(Qt::UserRole).toLongLong());
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::vector<std::string> HistoryPage::ignoredKeys() const {
  std::vector<std::string> keys;
  for (const QString &key :
       txt_YoksayilanAnahtarlar->text().split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts))
    keys.push_back(key.toStdString());
  return keys;
}

void HistoryPage::btn_Karsilastir_clicked() {
  const auto ids = selectedRuns();
  HistoryStore *history = store();
  if (history == nullptr || readAnewWhenSetAside())
    return;
  if (ids.size() != 2) {
    lbl_GecmisBilgi->setText(QStringLiteral("Karşılaştırmak için iki kayıt seçiniz."));
    return;
  }
  // A comparison stopped or failed leaves the one shown before as it was.
  try {
    struct Runs {
      std::optional<RunRecord> older, newer;
      Comparison comparison;
    };
    // Its own connection: the page's belongs to this thread.
    const auto runs =
        runWhileWaiting(comparing(), [file = file_, ids, keys = ignoredKeys()](const std::atomic<bool> &cancel) {
          Runs r;
          HistoryStore own(file);
          r.older = own.load(ids[0]);
          r.newer = own.load(ids[1]);
          if (r.older && r.newer) {
            r.comparison = compareReplies(r.older->reply, r.newer->reply, keys, cancel);
            // Only the runs' facts cross back: long replies are let go here.
            std::string().swap(r.older->reply);
            std::string().swap(r.newer->reply);
          }
          return r;
        });
    if (!runs.older || !runs.newer)
      return;
    lbl_FarkBaslik->setText(runLine("-", *runs.older) + QLatin1Char('\n') + runLine("+", *runs.newer));
    showDifferences(runs.comparison);
  } catch (const WsCancelled &) {
    lbl_GecmisBilgi->setText(cancelledText);
  } catch (const std::exception &failure) {
    lbl_GecmisBilgi->setText(QStringLiteral("Karşılaştırılamadı: %1").arg(QString::fromStdString(failure.what())));
  }
}

WaitDisplay HistoryPage::comparing() const {
  return WaitDisplay{lbl_GecmisBilgi, QStringLiteral("KARŞILAŞTIRILIYOR...")};
}

int HistoryPage::showDifferences(const Comparison &comparison) {
  stk_GecmisGorunum->setCurrentIndex(1);
  if (comparison.same) {
    txe_Fark->forgetDifferences();
    txe_Fark->setPlainText(QString());
    lbl_GecmisBilgi->setText(QStringLiteral("Cevaplar aynı."));
    return 0;
  }
  txe_Fark->showFolded(comparison.folded, comparison.differenceStarts);
  const int count = static_cast<int>(txe_Fark->differenceBlocks().size());
  lbl_GecmisBilgi->setText(QStringLiteral("%1 fark").arg(count));
  return count;
}

int HistoryPage::showComparison(const QString &oldTitle, const std::string &oldReply, const QString &newTitle,
                                const std::string &newReply) {
  txe_Fark->forgetDifferences();
  lbl_FarkBaslik->setText(QStringLiteral("- ") + oldTitle + QLatin1Char('\n') + QStringLiteral("+ ") + newTitle);
  try {
    const Comparison comparison =
        runWhileWaiting(comparing(), [&oldReply, &newReply, keys = ignoredKeys()](const std::atomic<bool> &cancel) {
          return compareReplies(oldReply, newReply, keys, cancel);
        });
    return showDifferences(comparison);
  } catch (const WsCancelled &) {
    stk_GecmisGorunum->setCurrentIndex(1);
    txe_Fark->setPlainText(QString());
    lbl_GecmisBilgi->setText(cancelledText);
    return -1;
  } catch (const std::exception &failure) {
    stk_GecmisGorunum->setCurrentIndex(1);
    txe_Fark->setPlainText(QString());
    lbl_GecmisBilgi->setText(QStringLiteral("Karşılaştırılamadı: %1").arg(QString::fromStdString(failure.what())));
    return -1;
  }
}

void HistoryPage::btn_FarkOnceki_clicked() { txe_Fark->showPreviousDifference(); }

void HistoryPage::btn_FarkSonraki_clicked() { txe_Fark->showNextDifference(); }
