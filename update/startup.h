#pragma once

// Sets up the platform update framework in packaged macOS and Windows builds; does nothing elsewhere.
void setUpUpdateHooks(int platformBitWidth);
