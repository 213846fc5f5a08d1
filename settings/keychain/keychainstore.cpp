#include "settings/keychain/keychainstore.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#ifdef Q_OS_LINUX
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#endif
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

#ifdef Q_OS_LINUX
// Whether a Secret Service is on the session bus. libsecret passes the failures of D-Bus itself (no
// bus, no service that provides the name) as plain errors, as it does with a dismissed prompt.
bool secretServiceRunning() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  return bus.isConnected() && bus.interface() != nullptr &&
         bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
}
#endif

CredentialFailure failureKind(const JobOutcome &outcome) {
  if (!outcome.finished)
    return CredentialFailure::NoAnswer;
  switch (outcome.error) {
  case QKeychain::AccessDeniedByUser:
  case QKeychain::AccessDenied: // also a locked keyring the user did not unlock
    return CredentialFailure::Refused;
  case QKeychain::NoBackendAvailable:
  case QKeychain::NotImplemented:
    return CredentialFailure::NoAnswer;
  default:
    break;
  }
#ifdef Q_OS_LINUX
  if (!secretServiceRunning())
    return CredentialFailure::NoAnswer;
  // A prompt the user dismissed reaches QtKeychain as a GIO cancellation, which it reports as
  // OtherError with GLib's own message.
  if (outcome.errorString.contains(QLatin1String("cancel"), Qt::CaseInsensitive) ||
      outcome.errorString.contains(QLatin1String("dismiss"), Qt::CaseInsensitive))
    return CredentialFailure::Refused;
#endif
  return CredentialFailure::Other;
}

CredentialStoreError storeFailure(const char *action, const std::string &account, const JobOutcome &outcome,
                                  std::chrono::milliseconds timeout) {
  const std::string reason = outcome.finished ? outcome.errorString.toStdString()
                                              : "no answer within " + std::to_string(timeout.count()) + " ms";
  return CredentialStoreError(failureKind(outcome), std::string("Credential store: cannot ") + action +
                                                        " the password of \"" + account + "\": " + reason);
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

void KeychainStore::readPasswordLater(const std::string &account, std::function<void(const PasswordAnswer &)> answer) {
  ensureApplication();
  auto *job = new QKeychain::ReadPasswordJob(QString::fromLatin1(credentialServiceName));
  job->setKey(QString::fromStdString(account));
  job->setAutoDelete(true);
  // Whichever comes first, the job's end or the time-out, answers; the other is then ignored.
  auto pending = std::make_shared<std::function<void(const PasswordAnswer &)>>(std::move(answer));
  auto give = [pending](const PasswordAnswer &got) {
    if (!*pending)
      return;
    const auto once = std::move(*pending);
    *pending = nullptr;
    once(got);
  };
  QObject::connect(job, &QKeychain::Job::finished, job, [give](QKeychain::Job *done) {
    JobOutcome outcome;
    outcome.finished = true;
    outcome.error = done->error();
    outcome.errorString = done->errorString();
    PasswordAnswer got;
    if (outcome.error == QKeychain::NoError)
      got.password = static_cast<QKeychain::ReadPasswordJob *>(done)->textData().toStdString();
    else if (outcome.error != QKeychain::EntryNotFound)
      got.failure = failureKind(outcome);
    give(got);
  });
  // The job as context: once it has finished and gone, the time-out has nothing left to say.
  QTimer::singleShot(lateTimeout_, job, [give] { give(PasswordAnswer{std::nullopt, CredentialFailure::NoAnswer}); });
  job->start();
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

bool KeychainStore::mayAskUser() const {
#ifdef Q_OS_WIN
  return false; // the Credential Manager never asks
#else
  return true; // a keyring to create or unlock, or the Keychain asking for access
#endif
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
