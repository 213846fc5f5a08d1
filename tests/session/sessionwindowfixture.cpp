/*
 * Brings a window to a logged-in state through its own widgets, against a responder whose two
 * replies the test chooses. Login runs before select, so the template is picked with the session
 * reply already handled.
 */
#include "tests/session/sessionwindowfixture.h"

#include <QtTest>

void select(WindowUnderTest &w, const QString &text) {
  const auto found = w.lsv_Servisler->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
  // A failed check returns from this helper only; the caller runs on with the earlier selection.
  QVERIFY2(!found.isEmpty(), qPrintable(text));
  w.lsv_Servisler->setCurrentItem(found.first());
}

QString styleColour(const WindowUnderTest &w) { return w.lbl_ServisBilgiDurum->styleSheet(); }

RawServer::Handler envelopeServer(std::string loginReply, std::string serviceReply) {
  return [=](const RawRequest &request) {
    // The target must match exactly; anything else gets the service reply.
    const std::string &body = request.target == "/sis/json" ? loginReply : serviceReply;
    return RawReply{RawServer::reply(200, "OK", body, {{"Content-Type", "application/json"}})};
  };
}

std::unique_ptr<WindowUnderTest> windowLoggedInOn(WindowFixture &fixture, const RawServer &server) {
  auto w = fixture.makeWindow();
  w->txt_Adres->setText(QString::fromStdString(server.url("/")));
  w->txt_FirmaKodu->setText("1");
  w->txt_DonemKodu->setText("1");
  w->btn_Login->click();
  select(*w, "scf_carikart_listele.json");
  return w;
}
