/*
 * Points the process at a test's temporary folders and back again. HOME, the application folder
 * and the dialog state belong to the whole process, so two fixtures must not overlap, and a window
 * should be built after its fixture and destroyed before it.
 */
#include "tests/support/gui/windowfixture.h"

#include "app/feedback/dialogs.h"
#include "app/wstest.h"

WindowFixture::WindowFixture() : oldHome(qgetenv("HOME")) {
  qputenv("HOME", homeDir().toUtf8());
  WsTest::setAppDirOverride(appDir());
  Dialogs::setTestMode(true);
  Dialogs::clearShown();
}

WindowFixture::~WindowFixture() {
  qputenv("HOME", oldHome);
  WsTest::setAppDirOverride(QString());
}

std::unique_ptr<WindowUnderTest> WindowFixture::makeWindow() {
  Dialogs::clearShown();
  return std::make_unique<WindowUnderTest>();
}

namespace {
QtMessageHandler passOn = nullptr;

void dropSizeHintWarning(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  if (!message.contains(QStringLiteral("does not support propagateSizeHints")))
    passOn(type, context, message);
}
} // namespace

void dropOffscreenSizeHintWarnings() {
  // Installed once only: a second time Qt would return this very handler as the previous one, and
  // passOn would call itself without end.
  if (passOn == nullptr)
    passOn = qInstallMessageHandler(dropSizeHintWarning);
}
