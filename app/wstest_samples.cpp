// Sample client code page.
#include "app/wstest.h"

void WsTest::tab_Genel_changed() {}
void WsTest::cmb_Dil_activated() {}
void WsTest::ornekKullanimGoster() {}
