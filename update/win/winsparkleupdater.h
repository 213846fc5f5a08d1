#pragma once
#include "update/hooks.h"

namespace updatehooks {
// The one WinSparkle adapter of the run; WinSparkle.dll is loaded on first use.
WindowsUpdater &winSparkleUpdater();
} // namespace updatehooks
