#pragma once

class ProfileBar;
class Ui_WsTest;
class WsTest;

// Makes the profile row of the window, puts it above the top block and chooses the profile that the
// fields hold, if any. All that the row asks of the window is wired here; `form` is the window's own
// form, given by the window.
ProfileBar *setUpProfileBar(WsTest &window, const Ui_WsTest &form);
