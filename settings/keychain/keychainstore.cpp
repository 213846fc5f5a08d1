#include "settings/keychain/keychainstore.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <memory>
#include <stdexcept>

namespace {

void ensureApplication() {
  if (QCoreApplication::instance() != nullptr)
    return;
  static int argc = 1;
  static char name[] = "orvws";
  static char *argv[] = {name, nullptr};
  // Left alive until the process ends: tearing it down among the static destructors is unsafe.
  static const QCoreApplication *application = new QCoreApplication(argc, argv);
  (void)application;
}

struct JobOutcome {
  bool finished = false;
  QKeychain::Error error = QKeychain::NoError;
  QString errorString;
  QString text;
};

// Starts the job and waits for it. The job deletes itself once it finishes, also after a time-out.
JobOutcome runJob(QKeychain::Job *job, std::chrono::milliseconds timeout) {
  JobOutcome outcome;
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  // The loop as context: the connection ends with this call even when the job is still running.
  QObject::connect(job, &QKeychain::Job::finished, &loop, [&outcome, &loop](QKeychain::Job *done) {
    outcome.finished = true;
    outcome.error = done->error();
    outcome.errorString = done->errorString();
    if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(done))
      outcome.text = read->textData();
    loop.quit();
  });
  job->setAutoDelete(true);
  timer.start(timeout);
  job->start();
  if (!outcome.finished)
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  return outcome;
}

std::runtime_error storeFailure(const char *action, const std::string &account, const JobOutcome &outcome,
                                std::chrono::milliseconds timeout) {
  const std::string reason = outcome.finished ? outcome.errorString.toStdString()
                                              : "no answer within " + std::to_string(timeout.count()) + " ms";
  return std::runtime_error(std::string("Credential store: cannot ") + action + " the password of \"" + account +
                            "\": " + reason);
}

} // namespace

std::optional<std::string> KeychainStore::readPassword(const std::string &account) {
  ensureApplication();
  auto *job = new QKeychain::ReadPasswordJob(QString::fromLatin1(credentialServiceName));
  job->setKey(QString::fromStdString(account));
  const JobOutcome outcome = runJob(job, timeout_);
  if (outcome.finished && outcome.error == QKeychain::EntryNotFound)
    return std::nullopt;
  if (!outcome.finished || outcome.error != QKeychain::NoError)
    throw storeFailure("read", account, outcome, timeout_);
  return outcome.text.toStdString();
}

void KeychainStore::writePassword(const std::string &account, const std::string &password) {
  ensureApplication();
  auto *job = new QKeychain::WritePasswordJob(QString::fromLatin1(credentialServiceName));
  job->setKey(QString::fromStdString(account));
  job->setTextData(QString::fromStdString(password));
  const JobOutcome outcome = runJob(job, timeout_);
  if (!outcome.finished || outcome.error != QKeychain::NoError)
    throw storeFailure("store", account, outcome, timeout_);
}

void KeychainStore::deletePassword(const std::string &account) {
  ensureApplication();
  auto *job = new QKeychain::DeletePasswordJob(QString::fromLatin1(credentialServiceName));
  job->setKey(QString::fromStdString(account));
  const JobOutcome outcome = runJob(job, timeout_);
  if (outcome.finished && (outcome.error == QKeychain::NoError || outcome.error == QKeychain::EntryNotFound))
    return;
  throw storeFailure("remove", account, outcome, timeout_);
}
