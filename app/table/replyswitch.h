#pragma once

#include <QString>

class Ui_WsTest;
class WsTest;

// Puts a "Metin" / "Tablo" switch over the reply pane: the text stays the first view; the table of the
// reply's records is the second, offered when the shown reply holds a list of records. `form` is the
// window's own form, given by the window.
void setUpReplyTable(WsTest &window, const Ui_WsTest &form);

// The status line after a written export: "Dışa aktarıldı: /path/file.xlsx (100.000 satır)", the
// rows grouped as Turkish writes them.
QString exportWrittenText(const QString &file, unsigned long long rows);
