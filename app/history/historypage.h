#pragma once

#include "app/feedback/busywait.h"
#include "app/replyview/panetext.h"
#include "history/historystore.h"
#include "history/replydiff.h"

#include <QStringList>
#include <QThreadPool>
#include <QWidget>

#include <exception>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

class DiffView;
class LargeReplyView;
class QueryField;
class ReplyPane;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTableWidget;

// The "Geçmiş" page of tab_Genel: the recorded runs, one run's request and reply, and the comparison
// of two replies. Runs are written by a worker thread of the page, so that recording never holds the
// window; the page's table is read on the GUI thread.
class HistoryPage : public QWidget {
  Q_OBJECT

public:
  explicit HistoryPage(std::filesystem::path databaseFile, QWidget *parent = nullptr);
  ~HistoryPage() override;

  // Masks, compresses and writes the run on the worker thread, then refreshes the table. A failure
  // is reported once by historyWriteFailed; the run itself is never affected.
  void recordRun(RunFacts facts);
  // For tests and closing: returns when every queued run is written (or failed).
  void waitForRecording();
  // Reads the runs again, newest first, and applies the filter.
  void refresh();

  // Shows the difference of two replies (bytes as received) in the difference view, the ignored keys
  // left out of both; oldTitle and newTitle head the two sides. Returns the number of differences (0:
  // the same), or -1 when a reply does not read or Escape stopped the comparison (said in
  // lbl_GecmisBilgi). The comparison runs on a worker while the page counts the seconds.
  int showComparison(const QString &oldTitle, const std::string &oldReply, const QString &newTitle,
                     const std::string &newReply);
  // Two replies compared: their folded difference for reading, and where each change starts in it.
  struct Comparison {
    bool same = true;
    std::string folded;
    std::vector<int> differenceStarts;
  };
  // Rows of the table for the given run ids (none when hidden or absent).
  int rowOfRun(std::int64_t id) const;

  QLineEdit *txt_GecmisAra;
  QTableWidget *tbl_Gecmis;
  QPushButton *btn_GecmisAc;
  QPushButton *btn_Karsilastir;
  QPushButton *btn_GecmisTemizle;
  QLineEdit *txt_YoksayilanAnahtarlar;
  QPushButton *btn_FarkOnceki;
  QPushButton *btn_FarkSonraki;
  QLabel *lbl_GecmisBilgi;
  QStackedWidget *stk_GecmisGorunum;
  QPlainTextEdit *txe_GecmisIstek;
  // The opened run's reply: the pane over txe_GecmisCevap, its large-reply view lrv_GecmisCevap in the
  // editor's place for a reply laid out larger than largeReplyBytes, and its query field, a jq program
  // on the reply.
  ReplyPane *replyPane;
  QPlainTextEdit *txe_GecmisCevap;
  LargeReplyView *lrv_GecmisCevap;
  QueryField *queryField;
  std::size_t largeReplyBytes = std::size_t(2048) * 1024;
  // From this size on a reply with a long list of records is laid out in parts (lowered by tests).
  std::size_t inPartsBytes = kInPartsBytes;
  QLabel *lbl_FarkBaslik; // the two compared runs: "-" the older, "+" the newer
  DiffView *txe_Fark;

signals:
  void historyWriteFailed(const QString &description);

public slots:
  void txt_GecmisAra_changed();
  void btn_GecmisAc_clicked();
  void btn_Karsilastir_clicked();
  void btn_GecmisTemizle_clicked();
  void btn_FarkOnceki_clicked();
  void btn_FarkSonraki_clicked();

protected:
  void showEvent(QShowEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  // The run's reply into the reply pane, a large one laid out on a worker while the page waits (Escape
  // cancels), or why it cannot be shown. The pane takes the reply's bytes over when they read.
  void showRunReply(RunRecord &run);
  // A large run is unpacked on a worker while the page waits.
  std::optional<RunRecord> loadRun(std::int64_t id, std::int64_t replySize);
  // The page's line while two replies are compared; Escape stops it.
  WaitDisplay comparing() const;
  // The comparison into the difference view, and the number of differences into lbl_GecmisBilgi.
  int showDifferences(const Comparison &comparison);
  static constexpr int kReplySizeRole = Qt::UserRole + 1; // of a row's first cell
  // Widens the table to its content when it is narrower, within a share of the page; while a
  // comparison is shown, narrows it for the difference pane's readable width.
  void fitTableWidth();
  int readableDifferenceWidth() const;
  int tableWidthForContent() const;
  // Opened on first use; null before the first run is recorded, and when it cannot be opened (said in
  // lbl_GecmisBilgi).
  HistoryStore *store();
  // Says in lbl_GecmisBilgi when another store, of this window or another program, set the history
  // aside as damaged and the page's store went on with a new one.
  void saySetAsideElsewhere();
  // "lead: reason" on the page's line: the common causes in Turkish, the store's English after a dash.
  void sayFailure(const QString &lead, const std::exception &failure);
  // When the page's store is no longer on the history's file (another store set it aside, or it was
  // removed), the table is read anew from the new one and the rows chosen in the old one are not
  // opened, compared or cleared; true then.
  bool readAnewWhenSetAside();
  std::vector<std::int64_t> selectedRuns() const;
  std::vector<std::string> ignoredKeys() const;

  std::filesystem::path file_;
  std::unique_ptr<HistoryStore> store_;
  QThreadPool writer_;
  bool failureReported_ = false;
  QStringList rowTexts_; // lower-case text of each row, for the filter
  QSplitter *split_ = nullptr;
  std::pair<int, int> lastFit_{0, 0}; // table width and page width of the last fit
};
