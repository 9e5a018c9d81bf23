/*
 * Posts a WM_PROTOCOLS client message to one window over a short-lived X connection of its own.
 */
#include "x_close_request.h"

#include <X11/Xlib.h>

namespace zor::test {

bool send_close_request(unsigned long window) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the window's creator; a nonzero status means
    // encoded, not delivered.
    Status ok = XSendEvent(d, window, False, NoEventMask, &e);
    XFlush(d);
    XCloseDisplay(d);
    return ok != 0;
}

}  // namespace zor::test
