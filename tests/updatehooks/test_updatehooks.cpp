// The update hooks' call sequences, callbacks and console lines, against recording fakes of the two updaters.
#include "update/hooks.h"
#include "update/startup.h"

#include <QtTest>

#include <iostream>
#include <map>
#include <sstream>

using namespace updatehooks;

namespace {

QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Whatever goes to std::cout while it lives.
class StdoutCapture {
public:
  // Swaps the stream's buffer for its own. buffer_ is declared before previous_, so it already
  // exists when this initializer uses it.
  StdoutCapture() : previous_(std::cout.rdbuf(buffer_.rdbuf())) {}
  // Runs before buffer_ is destroyed, so std::cout is not left pointing at a dead buffer, even
  // when a failed check returns from the test early.
  ~StdoutCapture() { std::cout.rdbuf(previous_); }
  QString text() const { return QString::fromStdString(buffer_.str()); }

private:
  std::ostringstream buffer_;
  std::streambuf *previous_;
};

// Writes each step down as text with its arguments, so that a test can compare the whole order in
// one list. executableDir is a query and leaves no entry.
class FakeMacUpdater : public MacUpdater {
public:
  QStringList calls;
  std::function<void()> didFindValidUpdate;

  std::string executableDir() override { return "/Applications/OrvWSTester.app/Contents/MacOS"; }
  void loadFramework(const std::string &path) override { calls << "loadFramework(" + text(path) + ")"; }
  void terminateCocoaApplicationOnQuit() override { calls << "terminateCocoaApplicationOnQuit()"; }
  void takeSharedUpdater() override { calls << "takeSharedUpdater()"; }
  // The handler is kept so that a test can call it and play the part of an updater that has found
  // an update.
  void setDelegate(std::function<void()> handler) override {
    didFindValidUpdate = std::move(handler);
    calls << "setDelegate()";
  }
  void setAutomaticallyChecksForUpdates(bool on) override {
    calls << QStringLiteral("setAutomaticallyChecksForUpdates(%1)").arg(on ? "YES" : "NO");
  }
  void setAutomaticallyDownloadsUpdates(bool on) override {
    calls << QStringLiteral("setAutomaticallyDownloadsUpdates(%1)").arg(on ? "YES" : "NO");
  }
  void setFeedURL(const std::string &url) override { calls << "setFeedURL(" + text(url) + ")"; }
  void checkForUpdateInformation() override { calls << "checkForUpdateInformation()"; }
  void checkForUpdates() override { calls << "checkForUpdates()"; }
  void scheduleOnTopLevelWidgets(std::string_view member, int delayMs) override {
    calls << QStringLiteral("scheduleOnTopLevelWidgets(%1, %2)").arg(text(member)).arg(delayMs);
  }
};

// Records calls like the Mac fake, and in addition keeps the callbacks, so a test can fire them,
// and can be told to fail the registry step.
class FakeWindowsUpdater : public WindowsUpdater {
public:
  QStringList calls;
  // Empty means that the registry value was removed; a text is the error that removeRegistryValue
  // reports after recording the call.
  std::optional<std::string> registryError;
  std::map<QString, UpdaterCallback> callbacks;

  std::optional<std::string> removeRegistryValue(std::string_view key, std::string_view value) override {
    calls << "removeRegistryValue(" + text(key) + ", " + text(value) + ")";
    return registryError;
  }
  void setAutomaticCheckForUpdates(int state) override {
    calls << QStringLiteral("setAutomaticCheckForUpdates(%1)").arg(state);
  }
  void setDidFindUpdateCallback(UpdaterCallback c) override { keep("setDidFindUpdateCallback", c); }
  void setErrorCallback(UpdaterCallback c) override { keep("setErrorCallback", c); }
  void setUpdateCancelledCallback(UpdaterCallback c) override { keep("setUpdateCancelledCallback", c); }
  void setShutdownRequestCallback(UpdaterCallback c) override { keep("setShutdownRequestCallback", c); }
  void setAppcastUrl(const std::string &url) override { calls << "setAppcastUrl(" + text(url) + ")"; }
  void setAppBuildVersion(const std::string &v) override { calls << "setAppBuildVersion(" + text(v) + ")"; }
  void setAppDetails(const std::string &company, const std::string &app, const std::string &version) override {
    calls << "setAppDetails(" + text(company) + ", " + text(app) + ", " + text(version) + ")";
  }
  void init() override { calls << "init()"; }
  void checkUpdateWithoutUi() override { calls << "checkUpdateWithoutUi()"; }
  void exitProcess(int code) override { calls << QStringLiteral("exitProcess(%1)").arg(code); }

private:
  void keep(const QString &name, UpdaterCallback callback) {
    calls << name + (callback != nullptr ? "(callback)" : "(null)");
    callbacks[name] = callback;
  }
};

// The set-up appends to the feed address, which here ends in a slash: with
// mac/orv_ws_tester/appcast.xml it gives the feed expected in macSequence. The two version texts
// differ, so a mix-up between setAppBuildVersion and setAppDetails would show.
const BuildInfo build{"https://updates.example.com/orv/", "1.4.2", "10402"};

} // namespace

class TestUpdateHooks : public QObject {
  Q_OBJECT
private slots:
  // Qt Test runs this after each test function and each data row. The hooks go on using the
  // updater after set-up, and the fakes are locals of the tests, so without this a later call
  // could reach a destroyed one.
  void cleanup() { forgetUpdaters(); }

  void macSequence();
  void macFoundUpdateSchedulesTheWindowCheck();
  void macInteractiveCheckNeedsTheUpdater();
  void windowsSequence_data();
  void windowsSequence();
  void windowsRegistryFailure_data();
  void windowsRegistryFailure();
  void windowsCallbacks_data();
  void windowsCallbacks();
  void hookChoice_data();
  void hookChoice();
  void thisBuildStartsWithoutUpdates();
};

void TestUpdateHooks::macSequence() {
  FakeMacUpdater mac;
  StdoutCapture out;
  // The framework path is made from the fake's executableDir: from MacOS up one level and into
  // Frameworks. The list fixes the order too, with the framework loaded before the shared updater
  // is taken and the check started last.
  setUpMacUpdater(mac, build);
  const QStringList expected{
      "loadFramework(/Applications/OrvWSTester.app/Contents/MacOS/../Frameworks/Sparkle.framework)",
      "terminateCocoaApplicationOnQuit()",
      "takeSharedUpdater()",
      "setDelegate()",
      "setAutomaticallyChecksForUpdates(YES)",
      "setAutomaticallyDownloadsUpdates(NO)",
      "setFeedURL(https://updates.example.com/orv/mac/orv_ws_tester/appcast.xml)",
      "checkForUpdateInformation()",
  };
  QCOMPARE(mac.calls, expected);
  QCOMPARE(out.text(), QString());
}

void TestUpdateHooks::macFoundUpdateSchedulesTheWindowCheck() {
  FakeMacUpdater mac;
  setUpMacUpdater(mac, build);
  // Calling an empty std::function would throw, so the handler is checked first. Clearing the
  // calls then leaves only what the handler itself does.
  QVERIFY(mac.didFindValidUpdate);
  mac.calls.clear();
  mac.didFindValidUpdate();
  QCOMPARE(mac.calls, QStringList{"scheduleOnTopLevelWidgets(macCheckForUpdates, 100)"});
}

void TestUpdateHooks::macInteractiveCheckNeedsTheUpdater() {
  // Relies on cleanup having dropped the updaters of the tests before this one.
  requestMacUpdateCheck(); // nothing set up: must not reach anything

  FakeMacUpdater mac;
  setUpMacUpdater(mac, build);
  mac.calls.clear();
  requestMacUpdateCheck();
  QCOMPARE(mac.calls, QStringList{"checkForUpdates()"});
}

void TestUpdateHooks::windowsSequence_data() {
  QTest::addColumn<int>("bits");
  QTest::addColumn<QString>("feed");
  QTest::newRow("64-bit") << 64 << "https://updates.example.com/orv/win/orv_ws_tester_64bit/appcast.xml";
  QTest::newRow("32-bit") << 32 << "https://updates.example.com/orv/win/orv_ws_tester_32bit/appcast.xml";
}

void TestUpdateHooks::windowsSequence() {
  QFETCH(int, bits);
  QFETCH(QString, feed);
  FakeWindowsUpdater win;
  StdoutCapture out;
  setUpWindowsUpdater(win, build, bits);
  const QStringList expected{
      "removeRegistryValue(Software\\Orv\\OrvWSTester\\WinSparkle, SkipThisVersion)",
      "setAutomaticCheckForUpdates(0)",
      "setDidFindUpdateCallback(callback)",
      "setErrorCallback(callback)",
      "setUpdateCancelledCallback(callback)",
      "setShutdownRequestCallback(callback)",
      "setAppcastUrl(" + feed + ")",
      "setAppBuildVersion(10402)",
      "setAppDetails(Orv, OrvWSTester, 1.4.2)",
      "init()",
      "checkUpdateWithoutUi()",
  };
  QCOMPARE(win.calls, expected);
  QCOMPARE(out.text(), QString()); // the value was there and is gone: nothing to say
}

void TestUpdateHooks::windowsRegistryFailure_data() {
  QTest::addColumn<QString>("description");
  QTest::newRow("key missing") << "The system cannot find the file specified.";
  QTest::newRow("access denied") << "Access is denied.";
  QTest::newRow("non-ASCII description") << QStringLiteral("Erişim engellendi.");
}

void TestUpdateHooks::windowsRegistryFailure() {
  QFETCH(QString, description);
  FakeWindowsUpdater win;
  // toStdString gives UTF-8 and the capture reads UTF-8 back, so the non-ASCII row also checks
  // that the text passes through unchanged.
  win.registryError = description.toStdString();
  StdoutCapture out;
  setUpWindowsUpdater(win, build, 64);
  QCOMPARE(out.text(), description + "\n");
  // Start-up goes on with every other step.
  QCOMPARE(win.calls.size(), 11);
  // Eleven is the length of the full list in windowsSequence; the last entry shows that the check
  // was still started.
  QCOMPARE(win.calls.last(), QStringLiteral("checkUpdateWithoutUi()"));
}

void TestUpdateHooks::windowsCallbacks_data() {
  QTest::addColumn<QString>("callback");
  QTest::addColumn<QString>("line");
  // What the callback asks of the updater beyond its console line: nothing, except for the
  // shutdown request, which ends the process with code 0.
  QTest::addColumn<QStringList>("afterwards");
  QTest::newRow("update found") << "setDidFindUpdateCallback"
                                << "AutoUpdate: New Update Available" << QStringList{};
  QTest::newRow("error") << "setErrorCallback"
                         << "AutoUpdate: An error occurred" << QStringList{};
  QTest::newRow("update cancelled") << "setUpdateCancelledCallback"
                                    << "AutoUpdate: Update was cancelled" << QStringList{};
  QTest::newRow("shutdown requested") << "setShutdownRequestCallback"
                                      << "AutoUpdate: Shutdown client before installing new version"
                                      << QStringList{"exitProcess(0)"};
}

void TestUpdateHooks::windowsCallbacks() {
  QFETCH(QString, callback);
  QFETCH(QString, line);
  QFETCH(QStringList, afterwards);
  FakeWindowsUpdater win;
  setUpWindowsUpdater(win, build, 64);
  // For a name that was not recorded, operator[] gives a null callback, which the next check
  // catches before the call.
  const UpdaterCallback function = win.callbacks[callback];
  QVERIFY(function != nullptr);
  win.calls.clear();

  StdoutCapture out;
  // The exit goes through the fake, which records it, so the test process survives and can compare
  // the calls.
  function();
  QCOMPARE(out.text(), line + "\n");
  QCOMPARE(win.calls, afterwards);
}

// A hook needs both conditions: a packaged build, and a platform that has an updater, macOS or
// Windows.
void TestUpdateHooks::hookChoice_data() {
  QTest::addColumn<bool>("packaged");
  QTest::addColumn<HostPlatform>("host");
  QTest::addColumn<UpdateHook>("hook");
  QTest::newRow("packaged macOS") << true << HostPlatform::MacOS << UpdateHook::Sparkle;
  QTest::newRow("packaged Windows") << true << HostPlatform::Windows << UpdateHook::WinSparkle;
  QTest::newRow("packaged Linux") << true << HostPlatform::Linux << UpdateHook::None;
  QTest::newRow("packaged other") << true << HostPlatform::Other << UpdateHook::None;
  QTest::newRow("development macOS") << false << HostPlatform::MacOS << UpdateHook::None;
  QTest::newRow("development Windows") << false << HostPlatform::Windows << UpdateHook::None;
  QTest::newRow("development Linux") << false << HostPlatform::Linux << UpdateHook::None;
}

void TestUpdateHooks::hookChoice() {
  QFETCH(bool, packaged);
  QFETCH(HostPlatform, host);
  QFETCH(UpdateHook, hook);
  QCOMPARE(updateHookFor(packaged, host), hook);
}

void TestUpdateHooks::thisBuildStartsWithoutUpdates() {
  // The test holds on Linux only. There hookChoice expects None for packaged and development
  // builds alike, so the set-up has nothing to start, and the interactive check that follows finds
  // no updater and prints nothing.
  QCOMPARE(currentHostPlatform(), HostPlatform::Linux);
  StdoutCapture out;
  setUpUpdateHooks(64);
  requestMacUpdateCheck();
  QCOMPARE(out.text(), QString());
}

QTEST_GUILESS_MAIN(TestUpdateHooks)
#include "test_updatehooks.moc"
