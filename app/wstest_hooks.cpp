// Update hooks: the interactive check the macOS updater schedules on the window.
#include "app/wstest.h"

void WsTest::macCheckForUpdates() {}
