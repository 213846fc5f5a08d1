// Update hooks: the interactive check the macOS updater schedules on the window.
#include "app/wstest.h"
#include "update/hooks.h"

void WsTest::macCheckForUpdates() { updatehooks::requestMacUpdateCheck(); }
