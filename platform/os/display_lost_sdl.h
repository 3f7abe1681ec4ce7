// The SDL backend on X11 and Wayland: ending when the display goes away.
// Only the backend's own files include this.
#pragma once

struct SDL_Window;

namespace os::x11 {

// From here on, a broken connection to an X server ends the process at once
// with exit code 0 and one line on standard error (display_lost_sdl.cpp).
// The handler is process-wide: it covers every connection, open or to come.
void endOnDisplayLoss();

}  // namespace os::x11

namespace os::wayland {

// From here on, the Wayland connection SDL's video opened going away ends the
// process as on X11 (one line on standard error, exit code 0), whatever the
// window's thread is doing: a thread watches the connection. Called once SDL's
// video is up; does nothing on another driver.
void watchConnection();

// Learns the Wayland connection from a window SDL made (SDL keeps one for all
// its windows), for the check below, and starts the watch if watchConnection
// could not find it. Does nothing on another driver or once it is known.
void watchDisplay(SDL_Window* window);

// Ends the process as above when the Wayland connection learnt from a window
// has broken; returns at once otherwise. Called after each round of SDL's
// events, so that a quit event that only reports the loss is not taken for a
// termination request.
void endIfDisplayLost();

}  // namespace os::wayland
