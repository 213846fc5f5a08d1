// Session (login, logout) and the request run.
#include "app/wstest.h"

std::optional<QString> WsTest::getSessionId() { return std::nullopt; }
void WsTest::btn_Login_clicked() {}
void WsTest::btn_Logout_clicked() {}
void WsTest::btn_Calistir_clicked() {}
void WsTest::btn_YetkiliFirmaDonemler_clicked() {}
