// The connection dialog of the window: its settings are in force for the next exchange.
#include "app/connectionform/connectionform.h"
#include "app/history/historypage.h"
#include "app/wstest.h"

std::size_t WsTest::largeReplyBytes() const { return std::size_t(connectionForm().settings().largeReplyBytes()); }

void WsTest::btn_Baglanti_clicked() {
  // In force for the next exchange; kept in the file (and the store) by btn_ParametreKaydet.
  if (connectionForm().editInDialog(_ui.lbl_ResponseBilgi->toolTip()))
    _historyPage->largeReplyBytes = largeReplyBytes();
}
