// WinSparkle through its documented C functions, resolved from WinSparkle.dll at run time, and the registry calls
// that clear a skipped version. Compiled on Windows only; kept free of Qt.
#include "update/win/winsparkleupdater.h"

#include <windows.h>

#include <iostream>
#include <string>

namespace updatehooks {
namespace {

// Our declarations of WinSparkle's functions, from their documented signatures.
using WinSparkleCallback = void(__cdecl *)();
using SetIntFunction = void(__cdecl *)(int);
using SetCallbackFunction = void(__cdecl *)(WinSparkleCallback);
using SetUrlFunction = void(__cdecl *)(const char *);
using SetWideFunction = void(__cdecl *)(const wchar_t *);
using SetDetailsFunction = void(__cdecl *)(const wchar_t *, const wchar_t *, const wchar_t *);
using PlainFunction = void(__cdecl *)();

// The first conversion has no output buffer and only measures; the second fills a string of that
// size. The input length is passed explicitly, so the view needs no terminator and none is
// counted. Empty input returns early because the API treats a length of zero as an error.
std::wstring widen(std::string_view utf8) {
  if (utf8.empty())
    return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

// Mirrors widen, with the same measuring pass and the same early return for empty input.
std::string narrow(std::wstring_view wide) {
  if (wide.empty())
    return {};
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length, nullptr, nullptr);
  return utf8;
}

// Asks Windows for the text of a status code. With FORMAT_MESSAGE_ALLOCATE_BUFFER the system
// allocates the text and stores its address through the pointer argument, which is why the address
// of buffer is cast.
std::string errorDescription(LSTATUS status) {
  wchar_t *buffer = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(status), 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  // The text is copied before LocalFree releases the system's buffer. If formatting fails, buffer
  // is still null and text stays empty.
  std::wstring text = buffer != nullptr ? std::wstring(buffer, length) : std::wstring();
  if (buffer != nullptr)
    LocalFree(buffer);
  // System messages end with a line break; the console line adds its own.
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
    text.pop_back();
  // A code without a system text still gives a usable line: status 5 would become "Registry error
  // 5".
  if (text.empty())
    return "Registry error " + std::to_string(status);
  return narrow(text);
}

class WinSparkleUpdater final : public WindowsUpdater {
public:
  // An absent key fails at the open and an absent value at the delete; both come back as a
  // description, and setUpWindowsUpdater prints it and carries on.
  std::optional<std::string> removeRegistryValue(std::string_view keyPath, std::string_view valueName) override {
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, widen(keyPath).c_str(), 0, KEY_ALL_ACCESS, &key);
    if (status != ERROR_SUCCESS)
      return errorDescription(status);
    status = RegDeleteValueW(key, widen(valueName).c_str());
    // Closed before the delete's status is examined, so success and failure both release the key.
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
      return errorDescription(status);
    return std::nullopt;
  }

  void setAutomaticCheckForUpdates(int state) override {
    call<SetIntFunction>("win_sparkle_set_automatic_check_for_updates", state);
  }
  void setDidFindUpdateCallback(UpdaterCallback callback) override {
    call<SetCallbackFunction>("win_sparkle_set_did_find_update_callback", callback);
  }
  void setErrorCallback(UpdaterCallback callback) override {
    call<SetCallbackFunction>("win_sparkle_set_error_callback", callback);
  }
  void setUpdateCancelledCallback(UpdaterCallback callback) override {
    call<SetCallbackFunction>("win_sparkle_set_update_cancelled_callback", callback);
  }
  void setShutdownRequestCallback(UpdaterCallback callback) override {
    call<SetCallbackFunction>("win_sparkle_set_shutdown_request_callback", callback);
  }
  void setAppcastUrl(const std::string &url) override {
    call<SetUrlFunction>("win_sparkle_set_appcast_url", url.c_str());
  }
  void setAppBuildVersion(const std::string &buildVersion) override {
    // The widened temporary lives until the whole call has finished, so its c_str() stays valid
    // while the library function runs.
    call<SetWideFunction>("win_sparkle_set_app_build_version", widen(buildVersion).c_str());
  }
  void setAppDetails(const std::string &company, const std::string &app, const std::string &version) override {
    call<SetDetailsFunction>("win_sparkle_set_app_details", widen(company).c_str(), widen(app).c_str(),
                             widen(version).c_str());
  }
  void init() override { call<PlainFunction>("win_sparkle_init"); }
  void checkUpdateWithoutUi() override { call<PlainFunction>("win_sparkle_check_update_without_ui"); }

  // TerminateProcess runs no static destructors or exit handlers, so buffered output would be
  // lost; writeConsoleLine has flushed its line by then.
  void exitProcess(int code) override { TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code)); }

private:
  // A missing library or function skips the call instead of jumping through a null pointer.
  template <typename Function, typename... Args> void call(const char *name, Args... args) {
    if (!loaded_) {
      // Set before the attempt, so a failed load is reported once and not retried; later calls
      // stop at the null library_.
      loaded_ = true;
      library_ = LoadLibraryW(L"WinSparkle.dll");
      if (library_ == nullptr)
        std::cerr << "WinSparkle.dll could not be loaded: " << errorDescription(static_cast<LSTATUS>(GetLastError()))
                  << '\n';
    }
    if (library_ == nullptr)
      return;
    // Through void(*)(): the one function pointer type that converts to any other without a cast warning.
    const auto function = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library_, name)));
    // The lookup is repeated for each call, so one absent function costs only its own step and the
    // others still run.
    if (function == nullptr) {
      std::cerr << name << " is missing from WinSparkle.dll\n";
      return;
    }
    // Function must match the signature of the function called name: GetProcAddress returns an
    // untyped address, so the compiler cannot check the pair.
    function(args...);
  }

  bool loaded_ = false;
  // Not released by this class: WinSparkle's thread may still be running its code until the
  // process ends.
  HMODULE library_ = nullptr;
};

} // namespace

WindowsUpdater &winSparkleUpdater() {
  // Built on the first call and kept until exit, which gives setUpWindowsUpdater an updater that
  // outlives the run.
  static WinSparkleUpdater updater;
  return updater;
}

} // namespace updatehooks
