#pragma once

// Calls `member` (an invokable without arguments) on every top-level widget that offers it, delayMs from now;
// returns how many widgets were scheduled. A widget deleted before its timer fires is skipped.
int scheduleOnTopLevelWidgets(const char *member, int delayMs);
