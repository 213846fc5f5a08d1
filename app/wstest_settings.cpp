// Settings: load at construction, save with the button.
#include "app/wstest.h"

void WsTest::loadSettings() {
  txt_FirmaKodu->clear();
  txt_DonemKodu->clear();
  fontBoyu = 14;
  cmb_Font->setCurrentText(QString::number(fontBoyu));
}
void WsTest::btn_ParametreKaydet_clicked() {}
