/*
 * Chooses the update framework for this build and platform and starts it with the feed address and
 * versions from buildconfig.
 */
#include "update/startup.h"

#include "buildconfig.h"
#include "update/hooks.h"

#if defined(__APPLE__)
#include "update/mac/sparkleupdater.h"
#elif defined(_WIN32)
#include "update/win/winsparkleupdater.h"
#endif

void setUpUpdateHooks([[maybe_unused]] int platformBitWidth) {
  using namespace updatehooks;
  const UpdateHook hook = updateHookFor(buildconfig::packagedBuild, currentHostPlatform());
  if (hook == UpdateHook::None)
    return;
  // On a platform with neither branch below, build and platformBitWidth go unused, hence the
  // attributes that silence the warning.
  [[maybe_unused]] const BuildInfo build{buildconfig::updateFeedBaseUrl, buildconfig::VERSION,
                                         buildconfig::INTERNAL_VERSION};
#if defined(__APPLE__)
  if (hook == UpdateHook::Sparkle)
    setUpMacUpdater(sparkleUpdater(), build);
#elif defined(_WIN32)
  if (hook == UpdateHook::WinSparkle)
    setUpWindowsUpdater(winSparkleUpdater(), build, platformBitWidth);
#endif
}
