// The close request a window manager sends when the user closes a window (kept apart
// from the tests: Xlib's macros clash with the test framework's names).
#pragma once

namespace zor::test {

// Sends WM_DELETE_WINDOW to the window on the X server of $DISPLAY.
bool send_close_request(unsigned long window);

}  // namespace zor::test
