/*
 * Connects the profile row to the main window: each callback forwards to the window or reads its
 * form at the moment it is called. The callbacks hold references, so both must outlive the row,
 * which is made a child of the window. The row is placed first in the main column and then picks
 * its profile.
 */
#include "app/profiles/profilebarsetup.h"

#include "app/history/historypage.h"
#include "app/profiles/profilebar.h"
#include "app/wstest.h"

#include <QTreeWidgetItem>

ProfileBar *setUpProfileBar(WsTest &window, const Ui_WsTest &form) {
  ProfileBarWindow asked;
  asked.setStatus = [&window](const QString &text, StatusColour colour) { window.setStatus(text, colour); };
  asked.confirm = [&window](const QString &text) { window.splashMessage(text); };
  asked.wait = WaitDisplay{form.lbl_ServisBilgiDurum, QString(), form.btn_Iptal};
  asked.loggedIn = [&window] { return window.sessionId().has_value(); };
  asked.logOut = [&window] { window.endSession(false); };
  asked.chosenTemplate = [&window, &form]() -> std::optional<ChosenTemplate> {
    const QTreeWidgetItem *item = form.lsv_Servisler->currentItem();
    if (!isServiceLeaf(item))
      return std::nullopt;
    return ChosenTemplate{item->text(0), window.catalogue().value(item->text(0))};
  };
  asked.requestText = [&window] { return window.requestText(); };
  // Fetched once, here, so the history page has to exist before this runs.
  asked.history = window.historyPage();
  asked.showHistory = [&window, &form] { form.tab_Genel->setCurrentWidget(window.historyPage()); };

  auto *bar = new ProfileBar(window.connectionForm(), std::move(asked), &window);
  form.vbox_Ana->insertWidget(0, bar);
  bar->chooseProfileOfFields();
  return bar;
}
