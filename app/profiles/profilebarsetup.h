#pragma once

class ProfileBar;
class WsTest;

// Makes the profile row of the window, puts it above the top block and chooses the profile that the
// fields hold, if any. All that the row asks of the window is wired here.
ProfileBar *setUpProfileBar(WsTest &window);
