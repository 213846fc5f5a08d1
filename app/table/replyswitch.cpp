#include "app/table/replyswitch.h"

#include "app/connectionform/connectionform.h"
#include "app/replyview/largereplyview.h"
#include "app/replyview/replypane.h"
#include "app/table/replytableview.h"
#include "app/wstest.h"
#include "settings/storedsettings.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <exception>
#include <iostream>
#include <memory>

QString exportWrittenText(const QString &file, unsigned long long rows) {
  return QStringLiteral("Dışa aktarıldı: %1 (%2 satır)")
      .arg(QDir::toNativeSeparators(file), QLocale(QLocale::Turkish).toString(static_cast<qulonglong>(rows)));
}

void setUpReplyTable(WsTest &window, const Ui_WsTest &form) {
  ReplyPane &pane = *window.replyPane();
  QVBoxLayout *box = form.vbox_Response;
  int top = -1;
  for (int i = 0; i < box->count(); ++i)
    if (box->itemAt(i)->layout() == form.hbox_ResponseUst)
      top = i;
  const int statistics = box->indexOf(form.lbl_ResponseBilgi);
  if (top < 0 || statistics <= top)
    return;

  // What lies between the run row and the statistics line (the reply's text and its search) becomes
  // the text page.
  auto *textPage = new QWidget;
  textPage->setObjectName(QStringLiteral("wdg_ReplyText"));
  auto *textLayout = new QVBoxLayout(textPage);
  textLayout->setContentsMargins(0, 0, 0, 0);
  textLayout->setSpacing(box->spacing());
  for (int n = statistics - top - 1; n > 0; --n) {
    QLayoutItem *item = box->takeAt(top + 1);
    if (QWidget *widget = item->widget()) {
      const bool text = widget == pane.editor() || widget == pane.largeView();
      textLayout->addWidget(widget, text ? 1 : 0);
      delete item;
    } else if (QLayout *layout = item->layout()) {
      layout->setParent(nullptr);
      textLayout->addLayout(layout);
    } else {
      textLayout->addItem(item);
    }
  }
  auto *tableView = new ReplyTableView;
  tableView->setObjectName(QStringLiteral("wdg_ReplyTable"));
  // The CSV dialect chosen last, kept in the settings file at once: a choice of how files are
  // written is not a connection parameter that waits for the save button.
  ConnectionForm &connection = window.connectionForm();
  if (const auto &chosen = connection.settings().csvDialect)
    if (const auto dialect = csvDialectNamed(*chosen))
      tableView->setCsvDialect(*dialect);
  QObject::connect(tableView, &ReplyTableView::csvDialectChosen, &window, [&window, &connection](CsvDialect dialect) {
    ConnectionSettings settings = connection.settings();
    settings.csvDialect = std::string(csvDialectName(dialect));
    connection.setSettings(settings);
    try {
      storeSettingValue(window.settingsFile().toStdString(), "csvlehcesi", *settings.csvDialect);
    } catch (const std::exception &failure) {
      std::cerr << "CSV dialect not stored: " << failure.what() << "\n";
    }
  });
  // A written export is said in the status line with its path and rows, and its folder is where the
  // next one is proposed, kept in the settings file at once as the dialect is.
  if (const auto &folder = connection.settings().exportFolder)
    tableView->setExportFolder(QString::fromStdString(*folder));
  QObject::connect(tableView, &ReplyTableView::exportWritten, &window,
                   [&window, &connection, tableView](const QString &file, qulonglong rows) {
                     window.setStatus(exportWrittenText(file, rows), WsTest::StatusColour::Green);
                     const QString folder = QDir::toNativeSeparators(QFileInfo(file).absolutePath());
                     tableView->setExportFolder(folder);
                     ConnectionSettings settings = connection.settings();
                     settings.exportFolder = folder.toStdString();
                     connection.setSettings(settings);
                     try {
                       storeSettingValue(window.settingsFile().toStdString(), "disaaktarmaklasoru",
                                         *settings.exportFolder);
                     } catch (const std::exception &failure) {
                       std::cerr << "Export folder not stored: " << failure.what() << "\n";
                     }
                   });
  auto *pages = new QStackedWidget(&window);
  pages->addWidget(textPage);
  pages->addWidget(tableView);

  auto *views = new QTabBar(&window);
  views->setObjectName(QStringLiteral("tab_ReplyView"));
  views->addTab(QStringLiteral("Metin"));
  views->addTab(QStringLiteral("Tablo"));
  views->setDrawBase(false);
  views->setExpanding(false);
  views->setTabEnabled(1, false);
  views->setTabToolTip(1, QStringLiteral("Cevaptaki kayıt listesi tablo olarak"));
  // On the run row, no taller than its field, so that the reply's text keeps its place beside the
  // request editor.
  views->setMaximumHeight(form.txt_WsAdres->sizeHint().height());
  form.hbox_ResponseUst->insertWidget(0, views);
  box->insertWidget(top + 1, pages, 1);

  // The view the user chose stays chosen over the runs: a run clears the reply first, which shows the
  // text for a moment, and its listing brings the table back.
  struct Choice {
    bool table = false;
    bool switching = false; // the switch is being moved by the program, not the user
  };
  auto choice = std::make_shared<Choice>();
  // A reply laid out in parts has its tree read when the table is chosen; without a table in it the
  // switch goes back to the text.
  auto showTable = [&pane, views, tableView, choice] {
    if (pane.tableReplyLater()) {
      pane.readShownReplyTree();
      tableView->setReply(pane.tableReply(), pane.showsQueryResults());
      if (!tableView->hasTable()) {
        choice->switching = true;
        views->setCurrentIndex(0);
        views->setTabEnabled(1, pane.tableReplyLater()); // a stopped reading may be started again
        choice->switching = false;
        return;
      }
    }
    tableView->showTable();
  };
  QObject::connect(views, &QTabBar::currentChanged, pages, [pages, choice, showTable](int index) {
    if (!choice->switching)
      choice->table = index == 1;
    pages->setCurrentIndex(index);
    if (index == 1)
      showTable();
  });
  // The reply's records, or a query's results while the pane shows them.
  QObject::connect(&pane, &ReplyPane::tableReplyChanged, tableView,
                   [&window, &pane, views, tableView, choice, showTable] {
                     const auto shown = window.shownReply();
                     tableView->setExportService(shown ? QString::fromStdString(shown->service) : QString());
                     tableView->setReply(pane.tableReply(), pane.showsQueryResults(), pane.tableReplyLater());
                     const bool table = tableView->hasTable() || pane.tableReplyLater();
                     choice->switching = true; // disabling the current tab moves the switch too
                     views->setTabEnabled(1, table);
                     views->setCurrentIndex(choice->table && table ? 1 : 0);
                     choice->switching = false;
                     if (views->currentIndex() == 1)
                       showTable();
                   });
}
