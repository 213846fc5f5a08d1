#include "app/table/replyswitch.h"

#include "app/table/replytableview.h"
#include "app/wstest.h"

#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

void setUpReplyTable(WsTest &window) {
  QVBoxLayout *box = window.vbox_Response;
  int top = -1;
  for (int i = 0; i < box->count(); ++i)
    if (box->itemAt(i)->layout() == window.hbox_ResponseUst)
      top = i;
  const int statistics = box->indexOf(window.lbl_ResponseBilgi);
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
      textLayout->addWidget(widget, widget == window.txe_Response ? 1 : 0);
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
  box->insertWidget(top + 1, views);
  box->insertWidget(top + 2, pages, 1);

  QObject::connect(views, &QTabBar::currentChanged, pages, [pages, tableView](int index) {
    if (index == 1)
      tableView->showTable();
    pages->setCurrentIndex(index);
  });
  QObject::connect(&window, &WsTest::shownReplyChanged, tableView, [&window, views, tableView] {
    const auto shown = window.shownReply();
    tableView->setReply(shown ? shown->value : nullptr);
    views->setTabEnabled(1, tableView->hasTable());
    if (!tableView->hasTable())
      views->setCurrentIndex(0);
    else if (views->currentIndex() == 1)
      tableView->showTable();
  });
}
