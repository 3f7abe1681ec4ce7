// The SDL backend on X11: ending when the display goes away. Only the
// backend's own files include this.
#pragma once

namespace os::x11 {

// From here on, a broken connection to an X server ends the process at once
// with exit code 0 and one line on standard error (display_lost_sdl.cpp).
// The handler is process-wide: it covers every connection, open or to come.
void endOnDisplayLoss();

}  // namespace os::x11
