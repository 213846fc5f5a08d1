#pragma once
#include "update/hooks.h"

namespace updatehooks {
// The one Sparkle adapter of the run.
MacUpdater &sparkleUpdater();
} // namespace updatehooks
