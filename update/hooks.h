#pragma once
// The fixed call sequences of the two update frameworks (Sparkle on macOS, WinSparkle on Windows), written against
// small interfaces: the platform adapters implement them, and a recording fake stands in for them on Linux.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace updatehooks {

// What the build supplies to the updaters.
struct BuildInfo {
  std::string feedBaseUrl;     // https, ending with "/"
  std::string version;         // VERSION, shown to the user
  std::string internalVersion; // INTERNAL_VERSION, compared by the updater
};

inline constexpr std::string_view windowsRegistryKey = "Software\\Orv\\OrvWSTester\\WinSparkle";
inline constexpr std::string_view skipThisVersionValue = "SkipThisVersion";
inline constexpr std::string_view macCheckMember = "macCheckForUpdates";
inline constexpr int macCheckDelayMs = 100;

std::string macFeedAddress(std::string_view feedBaseUrl);
std::string windowsFeedAddress(std::string_view feedBaseUrl, int platformBitWidth);
// The framework bundle in "Frameworks" beside the executable's folder.
std::string sparkleFrameworkPath(std::string_view executableDir);

// Sparkle's calls, one member per call made; the adapter talks to SUUpdater through the Objective-C runtime.
class MacUpdater {
public:
  virtual ~MacUpdater() = default;
  virtual std::string executableDir() = 0;
  virtual void loadFramework(const std::string &bundlePath) = 0;
  // Ties the application's about-to-quit to NSApplication's terminate:.
  virtual void terminateCocoaApplicationOnQuit() = 0;
  virtual void takeSharedUpdater() = 0;
  // Creates the delegate whose updater:didFindValidUpdate: runs didFindValidUpdate, and hands it to setDelegate:.
  virtual void setDelegate(std::function<void()> didFindValidUpdate) = 0;
  virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
  virtual void setAutomaticallyDownloadsUpdates(bool on) = 0;
  virtual void setFeedURL(const std::string &feedUrl) = 0;
  virtual void checkForUpdateInformation() = 0;
  virtual void checkForUpdates() = 0;
  // Calls `member` on every top-level widget that offers it, delayMs from now.
  virtual void scheduleOnTopLevelWidgets(std::string_view member, int delayMs) = 0;
};

// WinSparkle's C callbacks carry no context, so they are plain functions.
using UpdaterCallback = void (*)();

// WinSparkle's and the system's calls, one member per call made.
class WindowsUpdater {
public:
  virtual ~WindowsUpdater() = default;
  // Opens keyPath under the current user with full access and deletes valueName; the error's description on failure.
  virtual std::optional<std::string> removeRegistryValue(std::string_view keyPath, std::string_view valueName) = 0;
  virtual void setAutomaticCheckForUpdates(int state) = 0;
  virtual void setDidFindUpdateCallback(UpdaterCallback callback) = 0;
  virtual void setErrorCallback(UpdaterCallback callback) = 0;
  virtual void setUpdateCancelledCallback(UpdaterCallback callback) = 0;
  virtual void setShutdownRequestCallback(UpdaterCallback callback) = 0;
  virtual void setAppcastUrl(const std::string &url) = 0;
  virtual void setAppBuildVersion(const std::string &buildVersion) = 0;
  virtual void setAppDetails(const std::string &company, const std::string &app, const std::string &version) = 0;
  virtual void init() = 0;
  virtual void checkUpdateWithoutUi() = 0;
  // Ends the process at once: no window is closed, nothing is saved.
  virtual void exitProcess(int code) = 0;
};

// The updater must outlive the run: its callbacks reach it later.
void setUpMacUpdater(MacUpdater &updater, const BuildInfo &build);
void setUpWindowsUpdater(WindowsUpdater &updater, const BuildInfo &build, int platformBitWidth);

// Sparkle's interactive check, as the window's macCheckForUpdates asks for it; nothing when no macOS updater is set up.
void requestMacUpdateCheck();
// Drops the updaters set up so far (tests hand in short-lived fakes).
void forgetUpdaters();

// One line on standard output, flushed: it may be the last thing the process does.
void writeConsoleLine(std::string_view line);

enum class HostPlatform { Linux, MacOS, Windows, Other };
enum class UpdateHook { None, Sparkle, WinSparkle };

constexpr HostPlatform currentHostPlatform() {
#if defined(__APPLE__)
  return HostPlatform::MacOS;
#elif defined(_WIN32)
  return HostPlatform::Windows;
#elif defined(__linux__)
  return HostPlatform::Linux;
#else
  return HostPlatform::Other;
#endif
}

// Only packaged macOS and Windows builds have an update hook.
UpdateHook updateHookFor(bool packagedBuild, HostPlatform host);

} // namespace updatehooks
