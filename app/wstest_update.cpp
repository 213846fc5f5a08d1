// Template set update from the archive.
#include "app/wstest.h"

void WsTest::btn_JsonGuncelle_clicked() {}
void WsTest::serverdanJsonlariGetir(const QString &, const QString &) {}
QString WsTest::unZipFiles(const QString &, const QString &hedef) { return hedef; }
