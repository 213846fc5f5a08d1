// The run history: the "Geçmiş" page and the recording of the runs of the run button.
#include "app/history/historypage.h"
#include "app/profiles/profilebar.h"
#include "app/wstest.h"
#include "common/failure.h"
#include "history/historystore.h"
#include "history/phasefacts.h"
#include "wsclient/httpreply.h"

#include <QDir>

// Collects the facts of one run while it happens and hands them to the history page when the run's
// scope ends. noteRunForHistory opens the pending note in _historyNote, the note functions fill it
// as the exchange and the display proceed, and the HistoryNote destructor passes it to recordRun.
// With no note pending the note functions do nothing, so a login or logout exchange leaves no
// entry.
void WsTest::setUpHistoryPage() {
  const auto file = HistoryStore::defaultFile(std::filesystem::path(userDataFolder().toStdString()));
  _historyPage = new HistoryPage(file, _ui.tab_Genel);
  _ui.tab_Genel->addTab(_historyPage, QStringLiteral("Geçmiş"));
  _historyPage->largeReplyBytes = largeReplyBytes();
  // Said once; the runs go on as before.
  connect(_historyPage, &HistoryPage::historyWriteFailed, this, [this](const QString &description) {
    setStatus(QStringLiteral("Geçmiş yazılamadı: %1").arg(description), StatusColour::Red);
  });
}

// The caller must hold the returned object in a named local: its destruction records the run, so a
// discarded result would record it before the exchange.
WsTest::HistoryNote WsTest::noteRunForHistory(const QString &service, const std::string &endpoint,
                                              const std::string &body, const std::string &sessionId) {
  _historyNote = std::make_unique<RunFacts>();
  _historyNote->service = service.toStdString();
  _historyNote->endpoint = endpoint;
  _historyNote->requestBody = body;
  _historyNote->sessionId = sessionId;
  if (const Profile *profile = _profileBar != nullptr ? _profileBar->currentProfile() : nullptr)
    _historyNote->profile = profile->name;
  return HistoryNote(this);
}

// The run button's successful exchange passes an empty body here; noteShownReply or noteReplyBytes
// supplies the bytes later.
void WsTest::noteExchange(const HttpReply &reply, double seconds, std::string body) {
  if (!_historyNote)
    return;
  _historyNote->httpStatus = reply.status;
  _historyNote->replyBytes = std::move(body);
  _historyNote->elapsedSeconds = seconds;
  notePhases(*_historyNote, reply.timing);
}

void WsTest::noteShownReply(const std::shared_ptr<const ShownReply> &shown) {
  if (!_historyNote || !shown)
    return;
  // The aliasing pointer addresses only the body but owns the whole ShownReply, so the bytes
  // outlive the pane's use of them without a copy.
  _historyNote->sharedReplyBytes = std::shared_ptr<const std::string>(shown, &shown->body);
  _historyNote->replyTree = shown->sharedEnvelope(); // the code and the record count
}

void WsTest::noteReplyBytes(std::string body) {
  if (_historyNote)
    _historyNote->replyBytes = std::move(body);
}

void WsTest::noteFailure(const std::exception &failure) {
  if (!_historyNote)
    return;
  _historyNote->failure = failure.what();
  _historyNote->failureUserText = userTextOf(failure);
}

WsTest::HistoryNote::~HistoryNote() {
  if (!window_->_historyNote)
    return;
  RunFacts facts = std::move(*window_->_historyNote);
  // Emptied before recordRun, so nothing that call sets off can write to or record this run again.
  window_->_historyNote.reset();
  if (window_->_historyPage != nullptr)
    window_->_historyPage->recordRun(std::move(facts));
}
