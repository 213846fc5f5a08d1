#pragma once

#include "table/csvdialect.h"
#include "table/recordlists.h"
#include "values/wsvalue.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QDate;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class RecordTableModel;

// How an export of the table ended, as the window tells the user.
struct TableExportResult {
  enum class Kind { Written, Cancelled, Failed };
  Kind kind = Kind::Written;
  QString failure;      // why no file was written (Failed)
  QStringList warnings; // notes on a written file: cells cut short, columns a spreadsheet changes
  QString file;         // the file written or meant to be
  std::size_t rows = 0; // the rows it was given
};

// The name an export of the table proposes: the service without ".json" (else "tablo") and the day,
// "scf_carikart_listele-2026-12-18.xlsx", in `folder` (else the user's documents folder).
QString proposedExportFile(const QString &service, const QString &folder, const QDate &day, bool asXlsx);

// The "Tablo" view of a reply: the records of one of its lists as a table, with a list chooser, a
// filter (in all columns or one), the row count, sorting by a header click, nested lists opened as
// tables of their own (double click, "Geri" goes back), copying cells as tab-separated text and
// export to CSV (for a spreadsheet under Turkish settings, or RFC 4180 for programs) and XLSX on a
// worker with a progress dialog. A read-only file is replaced only when the user says so.
class ReplyTableView : public QWidget {
  Q_OBJECT
public:
  explicit ReplyTableView(QWidget *parent = nullptr);
  ~ReplyTableView() override;

  // A new reply (or none): its record lists are found; the table itself is built when shown. The
  // list chooser names a query's results as such, not as the whole reply. `readLater`: the reply's
  // records are still to be read, and the view says so instead of that there are none.
  void setReply(std::shared_ptr<const WsValue> reply, bool queryResults = false, bool readLater = false);
  // Whether the reply holds a list of records.
  bool hasTable() const { return !lists_.empty(); }
  // Builds the table of the chosen list, when not built yet.
  void showTable();
  // The CSV dialect offered first (the remembered choice; Excel (Türkçe) by default).
  void setCsvDialect(CsvDialect chosen);
  CsvDialect csvDialect() const;
  // The service whose reply the table shows and the folder of the last export: what the save dialog
  // proposes.
  void setExportService(const QString &service) { exportService_ = service; }
  void setExportFolder(const QString &folder) { exportFolder_ = folder; }
  const QString &exportFolder() const { return exportFolder_; }

  // For tests and the window's copy shortcut.
  QTableView *tableView() const { return table_; }
  RecordTableModel *model() const { return model_; }
  QComboBox *listChooser() const { return lists; }
  QLineEdit *filterField() const { return filter; }
  QComboBox *filterColumnChooser() const { return filterColumn; }
  // "Harf işaretlerini yok say": the filter reads "kilic" as "Kılıç".
  QCheckBox *ignoreMarksBox() const { return ignoreMarks; }
  QComboBox *dialectChooser() const { return dialect; }
  QLabel *rowCountLabel() const { return rowCount; }
  // The path of a nested list shown (empty for the reply's own lists).
  QLabel *nestedPathLabel() const { return pathLabel; }
  QPushButton *backButton() const { return back; }
  QPushButton *csvButton() const { return csv; }
  QPushButton *xlsxButton() const { return xlsx; }
  // "Klasörü aç": shown after an export was written, it opens the file's folder.
  QPushButton *openFolderButton() const { return openFolder; }
  // The selected cells as tab-separated lines, as they go to the clipboard.
  QString selectedText() const;

  void copySelection();
  void exportCsv();
  void exportXlsx();
  // Opens the nested list in a cell as a table of its own.
  void openCell(const QModelIndex &index);
  void goBack();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

signals:
  // The filter's rows are on screen (it runs on a worker; a keystroke stops the one before).
  void filterApplied();
  // An export ended: the file written, or empty with the reason when not.
  void exportFinished(const QString &file, const QString &failure);
  // The user chose a CSV dialect, to be remembered.
  void csvDialectChosen(CsvDialect chosen);
  // An export was written: the file and the rows in it.
  void exportWritten(const QString &file, qulonglong rows);

private:
  // Where the user was in a table: the cells selected and the current one as records of the list
  // (not as rows on screen) and the scroll position.
  struct Place {
    std::vector<std::pair<std::size_t, int>> selected;
    std::optional<std::pair<std::size_t, int>> current;
    int vertical = 0;
    int horizontal = 0;
  };
  // A table left for a nested one, to come back to.
  struct Level {
    QString path;
    QString filter;
    int filterColumn;
    bool ignoreMarks;
    int sortColumn;
    Qt::SortOrder sortOrder;
    Place place;
  };
  // How the user left the chosen list of a service's reply, for the next reply of that service:
  // columns by their names, as the next reply may order them otherwise.
  struct Kept {
    QString service;
    QString listPath;
    std::string sortColumn; // empty: the reply's order
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
    QString filter;
    std::string filterColumn; // empty: all columns
    bool ignoreMarks = false;
  };

  void listChosen(int index);
  void showList(const WsValue &list, const QString &path);
  void applyFilter();
  void updateCount();
  void runExport(bool asXlsx);
  void stopFilter();
  void rememberTop();
  void restoreTop();
  Place place() const;
  void restorePlace();

  std::shared_ptr<const WsValue> reply_;
  std::vector<RecordList> lists_;
  std::vector<Level> levels_;
  QString path_;
  bool built_ = false;
  bool readLater_ = false;
  QString shownService_;                            // the service of the table built
  std::optional<Kept> kept_;                        // of the last table of a reply's own list
  std::optional<Place> pendingPlace_;               // to go back to once the filter's rows are on screen
  std::shared_ptr<std::atomic<bool>> filterCancel_; // of the filter running, if any
  RecordTableModel *model_ = nullptr;

  QComboBox *lists;
  QPushButton *back;
  QLabel *pathLabel;
  QLineEdit *filter;
  QComboBox *filterColumn;
  QCheckBox *ignoreMarks;
  QLabel *rowCount;
  QTableView *table_;
  QPushButton *copy;
  QComboBox *dialect;
  QPushButton *csv;
  QPushButton *xlsx;
  QPushButton *openFolder;
  QString exportService_;
  QString exportFolder_;
  QString lastExport_;
};
