#include "update/startup.h"

void setUpUpdateHooks(int) {}
