#pragma once

#include <string>

class QWindow;

// Hands the window manager of an X11 session the time of the user's action
// that asked for `window` (the "_TIME<n>" of a startup notification id, as
// a launcher or file manager passes it in platform-data): with it the window
// comes forward instead of only asking for attention. Does nothing on other
// platforms or without a time in the id.
void ActivateWithStartupId(QWindow* window, const std::string& startupId);
