// Sparkle on macOS: loads Sparkle.framework from the bundle and drives SUUpdater through the Objective-C runtime, so
// the build needs no Sparkle header. Compiled on macOS only, without ARC.
#include "update/mac/sparkleupdater.h"
#include "update/qt/toplevelcheck.h"

#include <QCoreApplication>
#include <QObject>
#include <QString>

#import <AppKit/AppKit.h>
#include <objc/message.h>
#include <objc/runtime.h>

#include <iostream>
#include <string>
#include <utility>

namespace updatehooks {
namespace {

// objc_msgSend must be called through a cast to the exact signature of the method.
template <typename Result = void, typename... Args> Result send(id receiver, const char *selector, Args... args) {
  return reinterpret_cast<Result (*)(id, SEL, Args...)>(objc_msgSend)(receiver, sel_registerName(selector), args...);
}

std::function<void()> &didFindValidUpdateHandler() {
  static std::function<void()> handler;
  return handler;
}

// - (void)updater:(SUUpdater *)updater didFindValidUpdate:(SUAppcastItem *)item
void didFindValidUpdate(id, SEL, id, id) {
  if (const auto &handler = didFindValidUpdateHandler())
    handler();
}

id makeDelegate() {
  const char *className = "OrvWSUpdaterDelegate";
  Class delegateClass = (Class)objc_getClass(className);
  if (delegateClass == Nil) {
    delegateClass = objc_allocateClassPair((Class)objc_getClass("NSObject"), className, 0);
    class_addMethod(delegateClass, sel_registerName("updater:didFindValidUpdate:"),
                    reinterpret_cast<IMP>(&didFindValidUpdate), "v@:@@");
    objc_registerClassPair(delegateClass);
  }
  // Never released: the updater does not retain its delegate.
  return send<id>(send<id>((id)delegateClass, "alloc"), "init");
}

// Sparkle's messages to a nil updater (framework missing) do nothing, as Objective-C messages to nil do.
class SparkleUpdater final : public MacUpdater {
public:
  std::string executableDir() override { return QCoreApplication::applicationDirPath().toStdString(); }

  void loadFramework(const std::string &bundlePath) override {
    @autoreleasepool {
      NSBundle *bundle = [NSBundle bundleWithPath:[NSString stringWithUTF8String:bundlePath.c_str()]];
      if (bundle == nil || ![bundle load])
        std::cerr << "Sparkle.framework could not be loaded from " << bundlePath << '\n';
    }
  }

  void terminateCocoaApplicationOnQuit() override {
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                     [] { [[NSApplication sharedApplication] terminate:nil]; });
  }

  void takeSharedUpdater() override {
    id updaterClass = (id)objc_getClass("SUUpdater");
    updater_ = updaterClass != nil ? send<id>(updaterClass, "sharedUpdater") : nil;
  }

  void setDelegate(std::function<void()> didFind) override {
    didFindValidUpdateHandler() = std::move(didFind);
    if (delegate_ == nil)
      delegate_ = makeDelegate();
    send(updater_, "setDelegate:", delegate_);
  }

  void setAutomaticallyChecksForUpdates(bool on) override {
    send(updater_, "setAutomaticallyChecksForUpdates:", static_cast<BOOL>(on ? YES : NO));
  }

  void setAutomaticallyDownloadsUpdates(bool on) override {
    send(updater_, "setAutomaticallyDownloadsUpdates:", static_cast<BOOL>(on ? YES : NO));
  }

  void setFeedURL(const std::string &feedUrl) override {
    @autoreleasepool {
      NSURL *url = [NSURL URLWithString:[NSString stringWithUTF8String:feedUrl.c_str()]];
      send(updater_, "setFeedURL:", url);
    }
  }

  void checkForUpdateInformation() override { send(updater_, "checkForUpdateInformation"); }

  void checkForUpdates() override { send(updater_, "checkForUpdates:", static_cast<id>(nil)); }

  void scheduleOnTopLevelWidgets(std::string_view member, int delayMs) override {
    ::scheduleOnTopLevelWidgets(std::string(member).c_str(), delayMs);
  }

private:
  id updater_ = nil;
  id delegate_ = nil;
};

} // namespace

MacUpdater &sparkleUpdater() {
  static SparkleUpdater updater;
  return updater;
}

} // namespace updatehooks
