/*
 * Runs the start-up calls of each update framework in a fixed order and answers the events that
 * come back. Each set-up function first stores its updater in an atomic pointer, because the
 * context-free callbacks and the later macOS check request reach it only through there. The
 * pointers do not own the updaters, so forgetUpdaters has to run before a short-lived one is
 * destroyed.
 */
#include "update/hooks.h"

#include <atomic>
#include <iostream>

namespace updatehooks {
namespace {

std::atomic<MacUpdater *> activeMacUpdater{nullptr};
// Read from WinSparkle's own thread when a callback fires.
std::atomic<WindowsUpdater *> activeWindowsUpdater{nullptr};

void onUpdateFound() { writeConsoleLine("AutoUpdate: New Update Available"); }
void onError() { writeConsoleLine("AutoUpdate: An error occurred"); }
void onUpdateCancelled() { writeConsoleLine("AutoUpdate: Update was cancelled"); }

// The installer is about to replace the program: leave at once.
void onShutdownRequest() {
  writeConsoleLine("AutoUpdate: Shutdown client before installing new version");
  // One load serves both the null test and the call, so a concurrent forgetUpdaters cannot put a
  // null between them.
  if (WindowsUpdater *updater = activeWindowsUpdater.load())
    updater->exitProcess(0);
}

} // namespace

std::string macFeedAddress(std::string_view feedBaseUrl) {
  return std::string(feedBaseUrl) + "mac/orv_ws_tester/appcast.xml";
}

std::string windowsFeedAddress(std::string_view feedBaseUrl, int platformBitWidth) {
  // A width of 64 gives "win/orv_ws_tester_64bit/appcast.xml" after the base; no slash is
  // inserted, so the base must bring its own.
  return std::string(feedBaseUrl) + "win/orv_ws_tester_" + std::to_string(platformBitWidth) + "bit/appcast.xml";
}

std::string sparkleFrameworkPath(std::string_view executableDir) {
  return std::string(executableDir) + "/../Frameworks/Sparkle.framework";
}

void setUpMacUpdater(MacUpdater &updater, const BuildInfo &build) {
  activeMacUpdater = &updater;
  updater.loadFramework(sparkleFrameworkPath(updater.executableDir()));
  updater.terminateCocoaApplicationOnQuit();
  updater.takeSharedUpdater();
  // The lambda holds updater by reference. A found update opens nothing here: it asks the widgets
  // to run their check 100 ms later, and that leads back through requestMacUpdateCheck.
  updater.setDelegate([&updater] { updater.scheduleOnTopLevelWidgets(macCheckMember, macCheckDelayMs); });
  updater.setAutomaticallyChecksForUpdates(true);
  updater.setAutomaticallyDownloadsUpdates(false);
  updater.setFeedURL(macFeedAddress(build.feedBaseUrl));
  // Comes last so that the delegate and the feed are in place before a result can arrive.
  updater.checkForUpdateInformation();
}

void setUpWindowsUpdater(WindowsUpdater &updater, const BuildInfo &build, int platformBitWidth) {
  activeWindowsUpdater = &updater;
  // A skipped version is offered again at every start; a missing key is normal before the first skip.
  if (const auto error = updater.removeRegistryValue(windowsRegistryKey, skipThisVersionValue))
    writeConsoleLine(*error);
  // Zero turns off WinSparkle's own periodic checks, leaving the explicit one below. WinSparkle
  // expects its settings and callbacks before init.
  updater.setAutomaticCheckForUpdates(0);
  updater.setDidFindUpdateCallback(&onUpdateFound);
  updater.setErrorCallback(&onError);
  updater.setUpdateCancelledCallback(&onUpdateCancelled);
  updater.setShutdownRequestCallback(&onShutdownRequest);
  updater.setAppcastUrl(windowsFeedAddress(build.feedBaseUrl, platformBitWidth));
  updater.setAppBuildVersion(build.internalVersion);
  updater.setAppDetails("Orv", "OrvWSTester", build.version);
  updater.init();
  updater.checkUpdateWithoutUi();
}

void requestMacUpdateCheck() {
  if (MacUpdater *updater = activeMacUpdater.load())
    updater->checkForUpdates();
}

void forgetUpdaters() {
  // Nothing is deleted here; later requests simply find null and do nothing more.
  activeMacUpdater = nullptr;
  activeWindowsUpdater = nullptr;
}

void writeConsoleLine(std::string_view line) { std::cout << line << '\n' << std::flush; }

UpdateHook updateHookFor(bool packagedBuild, HostPlatform host) {
  if (!packagedBuild)
    return UpdateHook::None;
  switch (host) {
  case HostPlatform::MacOS:
    return UpdateHook::Sparkle;
  case HostPlatform::Windows:
    return UpdateHook::WinSparkle;
  case HostPlatform::Linux:
  case HostPlatform::Other:
    break;
  }
  return UpdateHook::None;
}

} // namespace updatehooks
