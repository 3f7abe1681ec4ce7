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

// Learns the Wayland connection from a window SDL made (SDL keeps one for all
// its windows). Does nothing on another driver or once it is known.
void watchDisplay(SDL_Window* window);

// Ends the process as on X11 (one line, exit code 0) when the Wayland
// connection learnt above has broken; returns at once otherwise. Called after
// each round of SDL's events.
void endIfDisplayLost();

}  // namespace os::wayland
