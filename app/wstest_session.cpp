// Session (login, logout) and the request run.
#include "app/connectionform/connectionform.h"
#include "app/connectionform/firmchooser.h"
#include "app/feedback/busywait.h"
#include "app/feedback/dialogs.h"
#include "app/profiles/profilebar.h"
#include "app/replyview/replypane.h"
#include "app/windowservices.h"
#include "app/wstest.h"
#include "values/jsonwriter.h"
#include "values/notation.h"
#include "values/replyformat.h"
#include "wsclient/authorisedfirms.h"
#include "wsclient/endpoint.h"
#include "wsclient/requestrun.h"
#include "wsclient/session.h"
#include "wsclient/sessionend.h"
#include "wsclient/transport.h"

#include <QLabel>
#include <QTreeWidgetItem>

#include <chrono>
#include <cstdio>
#include <iostream>

namespace {
std::string utf8(const QString &text) { return text.toStdString(); }

const QString connecting = QStringLiteral("BAĞLANTI KURULUYOR...");

// The status line as it was before a handler wrote to it; put back when its exchange is cancelled.
struct EarlierStatus {
  QLabel *label;
  QString text = label->text();
  QString style = label->styleSheet();

  void restore() const {
    label->setText(text);
    label->setStyleSheet(style);
    label->repaint();
  }
};
} // namespace

HttpReply WsTest::exchange(const std::string &address, const std::string &body, const QString &waitText,
                           bool replyToHistoryLater) {
  const TransportOptions options = connectionForm().transportOptions(address);
  const auto t0 = std::chrono::steady_clock::now();
  auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); };
  // The history's copy of the reply is made on the worker too: copying 45 MB held the window for a
  // fifth of a second.
  const bool forHistory = _historyNote != nullptr && !replyToHistoryLater;
  std::string historyCopy;
  try {
    HttpReply reply = runWhileWaiting(WaitDisplay{_ui.lbl_ServisBilgiDurum, waitText, _ui.btn_Iptal},
                                      [&](const std::atomic<bool> &cancel) {
                                        TransportOptions cancellable = options;
                                        cancellable.cancel = &cancel;
                                        HttpReply got = postRequestGetReply(address, body, cancellable);
                                        if (forHistory)
                                          historyCopy = got.body;
                                        return got;
                                      });
    noteExchange(reply, seconds(), std::move(historyCopy));
    return reply;
  } catch (const WsHttpError &error) {
    noteExchange(error.reply(), seconds(), error.reply().body);
    throw;
  }
}

void WsTest::showFailureText(const QString &text) { _replyPane->showFailureText(text); }

void WsTest::showFailureInResponse(const std::exception &failure, const char *step) {
  showFailureText(QString::fromStdString(userTextOf(failure)));
  noteFailure(failure);
  std::cerr << step << ": " << failure.what() << std::endl;
}

std::optional<QString> WsTest::getSessionId() {
  try {
    const ConnectionValues connection = connectionForm().values();
    const LoginInput input{utf8(connection.userName), utf8(connection.password), utf8(connection.lang),
                           utf8(connection.apiKey)};
    const std::string body = writeJson(buildLoginBody(input));
    const HttpReply reply = exchange(sessionAddress(utf8(connection.address)), body, connecting);
    return QString::fromStdString(interpretLoginReply(readReplyBody(reply)));
  } catch (const WsCancelled &cancelled) {
    showFailureInResponse(cancelled, "Login cancelled");
    throw;
  } catch (const std::exception &failure) {
    showFailureInResponse(failure, "Login failed");
    return std::nullopt;
  }
}

void WsTest::btn_Login_clicked() {
  const EarlierStatus earlier{_ui.lbl_ServisBilgiDurum};
  setStatus(connecting, StatusColour::Black);
  std::optional<QString> result;
  try {
    result = getSessionId();
  } catch (const WsCancelled &) {
    // Nothing changed: the earlier session, if any, still holds, and so does what the line said about it.
    earlier.restore();
    return;
  }
  if (!result)
    setStatus(QStringLiteral("KAYNAK WS BİLGİSİ YANLIŞ."), StatusColour::Red);
  else if (result->isEmpty())
    setStatus(QStringLiteral("KULLANICI BİLGİLERİ YANLIŞ.."), StatusColour::Red);
  else {
    _sessionId = *result;
    setStatus(QStringLiteral("KULLANICI GİRİŞİ YAPILDI."), StatusColour::Green);
    // A failure text of an earlier exchange (failure texts alone wrap) no longer holds once the login
    // worked; a reply stays.
    if (_ui.txe_Response->lineWrapMode() == QPlainTextEdit::WidgetWidth)
      _ui.txe_Response->clear();
  }
  _ui.lbl_ServisBilgiDurum->repaint();
}

void WsTest::btn_Logout_clicked() {
  const EarlierStatus earlier{_ui.lbl_ServisBilgiDurum};
  setStatus(connecting, StatusColour::Black);
  switch (endSession(true)) {
  case LogoutOutcome::Confirmed:
    setStatus(QStringLiteral("KULLANICI ÇIKIŞI YAPILDI."), StatusColour::Green);
    break;
  case LogoutOutcome::NotConfirmed:
  case LogoutOutcome::Failed:
    break; // the line is left as it was, as the button has always done
  case LogoutOutcome::Cancelled:
    earlier.restore();
    return;
  }
  _ui.lbl_ServisBilgiDurum->repaint();
}

WsTest::LogoutOutcome WsTest::endSession(bool failureToReplyPane) {
  try {
    std::optional<std::string> sessionId;
    if (_sessionId)
      sessionId = utf8(*_sessionId);
    const std::string body = writeJson(buildLogoutBody(sessionId));
    const HttpReply reply = exchange(sessionAddress(utf8(connectionForm().values().address)), body, connecting);
    std::printf("Result is %s\n", escapedByteString(reply.body).c_str());
    std::fflush(stdout);
    const bool confirmed = logoutSucceeded(readReplyBody(reply));
    _sessionId.reset();
    return confirmed ? LogoutOutcome::Confirmed : LogoutOutcome::NotConfirmed;
  } catch (const WsCancelled &cancelled) {
    // The logout did not happen as far as the tool knows: the session stays, so it can be tried again.
    if (failureToReplyPane)
      showFailureInResponse(cancelled, "Logout cancelled");
    else
      std::cerr << "Logout cancelled: " << cancelled.what() << std::endl;
    return LogoutOutcome::Cancelled;
  } catch (const std::exception &failure) {
    if (failureToReplyPane)
      showFailureInResponse(failure, "Logout failed");
    else
      std::cerr << "Logout failed: " << failure.what() << std::endl;
  }
  _sessionId.reset();
  return LogoutOutcome::Failed;
}

void WsTest::btn_Calistir_clicked() {
  if (_profileBar != nullptr && !_profileBar->mayRun())
    return;
  // The last reply, its tree and its layout go before the next one comes.
  _replyPane->clear();
  // The figures belong to the reply they were measured on; a refused or failed run shows none.
  _ui.lbl_ResponseBilgi->clear();
  _ui.lbl_ResponseBilgi->setToolTip(QString());
  QTreeWidgetItem *item = currentServiceLeaf();
  if (item == nullptr) {
    showWarningDialog(QStringLiteral("Seçim Yapınız"), QStringLiteral("Lütfen servis seçimi yapınız"));
    return;
  }
  const auto entry = jsonFileDict.constFind(item->text(0));
  if (entry == jsonFileDict.constEnd()) {
    std::cerr << "No template file for " << utf8(item->text(0)) << std::endl;
    return;
  }
  if (!_sessionId || _sessionId->isEmpty()) {
    showWarningDialog(QStringLiteral("Kullanıcı Girişi"), QStringLiteral("Lütfen kullanıcı girişi yapınız"));
    return;
  }

  const std::string sessionId = utf8(*_sessionId);
  const ConnectionValues connection = connectionForm().values();
  const PreparedRequest request = prepareRequest(utf8(requestText()), {.address = utf8(connection.address),
                                                                       .relativePath = utf8(entry.value()),
                                                                       .sessionId = sessionId,
                                                                       .firmCode = utf8(connection.firmCode),
                                                                       .periodCode = utf8(connection.periodCode)});
  const std::string &endpoint = request.endpoint;
  const std::string &body = request.body;
  _ui.txt_WsAdres->setText(QString::fromStdString(endpoint));
  if (request.failed == PreparedRequest::Failed::Reading) {
    splashMessage(QStringLiteral("JSON Input hatalı!!!"));
    showFailureInResponse(*request.failure, "Request text does not read");
    return;
  }
  if (request.failed == PreparedRequest::Failed::Writing) {
    std::cerr << "Request cannot be written as JSON: " << request.failure->what() << std::endl;
    return;
  }
  std::printf("json format: %s\n", request.maskedBody.c_str());
  std::fflush(stdout);
  bool sessionEnded = false;
  {
    const HistoryNote historyNote = noteRunForHistory(item->text(0), endpoint, body, sessionId);
    try {
      // Only the exchange is timed: reading, layout, display and the splash are not the server's time.
      const auto t0 = std::chrono::steady_clock::now();
      // The history shares the shown reply's bytes and tree instead of a copy and a second reading.
      HttpReply reply = exchange(endpoint, body, QStringLiteral("CEVAP BEKLENİYOR..."), true);
      const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

      ReplyPane::Prepared prepared;
      try {
        prepared = _replyPane->prepare(reply.body, [&reply](const std::function<void(std::size_t)> &progress) {
          return readReplyBody(reply, progress);
        });
      } catch (...) {
        noteReplyBytes(reply.body); // not JSON, or its reading stopped: kept as it came
        throw;
      }
      _replyPane->showText(std::move(prepared.text));
      splashMessage(QStringLiteral("Ws sonucu alındı."));
      auto shown = std::make_shared<const ShownReply>(ShownReply{
          utf8(item->text(0)), std::move(reply.body), std::move(prepared.value), std::move(prepared.outline)});
      sessionEnded = replySaysSessionEnded(reply.status, shown->envelope());

      const std::optional<size_t> count = listingCount(body, *shown->envelope());
      _ui.lbl_ResponseBilgi->setText(QString::fromStdString(statisticsLine(count, elapsed, shown->body.size())));
      _ui.lbl_ResponseBilgi->setToolTip(QString::fromStdString(timingLinesTurkish(reply.timing)));
      noteShownReply(shown);
      _replyPane->setShownReply(std::move(shown));
    } catch (const WsHttpError &refused) {
      showFailureInResponse(refused, "Request run failed");
      sessionEnded = replySaysSessionEnded(refused.reply().status, nullptr);
    } catch (const std::exception &failure) {
      showFailureInResponse(failure, "Request run failed");
    }
  } // the run is in the history before a login is offered
  if (sessionEnded)
    offerLoginAfterSessionEnd();
}

// The server no longer knows the session: usually another login of the same user (the command line, a
// sample, a colleague) ended it. The window forgets it, says so where the login state is shown, and
// offers a new login.
void WsTest::offerLoginAfterSessionEnd() {
  _sessionId.reset();
  setStatus(QStringLiteral("OTURUM SONA ERDİ. YENİDEN GİRİŞ GEREKİYOR."), StatusColour::Red);
  _ui.lbl_ServisBilgiDurum->repaint();
  const auto answer = Dialogs::ask(QStringLiteral("Oturum Sona Erdi"),
                                   QStringLiteral("Sunucu oturumu geçersiz saydı; aynı kullanıcının başka bir yerden "
                                                  "girişi oturumu kapatmış olabilir.\nYeniden giriş yapılsın mı?"),
                                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::Yes);
  if (answer == QMessageBox::Yes)
    btn_Login_clicked();
}

void WsTest::btn_YetkiliFirmaDonemler_clicked() {
  _ui.txt_Ara->setText(QString());
  const auto found = _ui.lsv_Servisler->findItems(QStringLiteral("sis_yetkili_firma_donem_sube_depo.json"),
                                                  Qt::MatchExactly | Qt::MatchRecursive);
  if (found.isEmpty())
    return;
  _ui.lsv_Servisler->setCurrentItem(found.first());
  if (auto *earlier = findChild<FirmChooser *>(QStringLiteral("dlg_FirmaDonem")))
    earlier->close();
  btn_Calistir_clicked();
  const std::shared_ptr<const ShownReply> shown = shownReply();
  if (!shown || shown->service != "sis_yetkili_firma_donem_sube_depo.json" || shown->envelope() == nullptr)
    return;
  const std::vector<AuthorisedFirm> firms = authorisedFirms(*shown->envelope());
  if (firms.empty())
    return;
  // The reply stays in the pane; the chooser beside it only fills the two fields.
  auto *chooser = new FirmChooser(firms, this);
  connect(chooser, &FirmChooser::chosen, this, [this](const QString &firmCode, const QString &periodCode) {
    _ui.txt_FirmaKodu->setText(firmCode);
    _ui.txt_DonemKodu->setText(periodCode);
  });
  chooser->show();
}
