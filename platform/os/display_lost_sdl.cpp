// The SDL backend: the end of the program when the display goes away (the X
// server or the Wayland compositor stopped, the desktop session ended, a
// forwarded display dropped).
//
// ---- X11
// Xlib reports a broken connection once, through its IO error handler, from
// inside whichever Xlib call found the connection dead (here always one SDL
// made on the window's thread, from the main loop or a message box's loop).
// The handler must not return: the caller would go on with a connection Xlib
// has given up on, and since libX11 1.7 a returning handler only passes on to
// the connection's exit handler, whose default is exit(1). The default IO
// handler itself calls exit(1), and the exit handlers then run SDL_Quit, which
// waits for an event on the dead connection and never returns.
//
// So the handler ends the process itself, the way the end of the session
// ends a Windows program: no message box (there is nothing left to show it
// on), one line on standard error, exit code 0 as the program's other
// endings. It releases what is still safe to release: the C streams are
// flushed, and the kernel takes back the rest (memory, descriptors, and the
// shared memory behind the window surface, which SDL has already marked for
// removal); the window and everything else on the server's side went with
// the server. Exit handlers and static destructors do not run: SDL_Quit is
// among them, and the other libraries' exit code is not ours to trust with a
// dead connection.
//
// ---- Wayland
// libwayland has no handler to call: a read that finds the socket closed (the
// compositor ended, or dropped this client), a failed write or a protocol
// error marks the connection as failed for good, and from then on every call
// that would use it returns -1 at once; wl_display_get_error tells the error.
// SDL 2.26 meets that -1 in its event pump and posts one SDL_QUIT, which is
// also what a SIGINT or SIGTERM posts. So the quit event alone cannot tell a
// lost display from a termination request, and a close request made of it
// ended the program silently, as if the user had closed the window. The
// connection's own error state does tell them apart and cannot be missed:
// the backend looks at it after every round of SDL's events (a lock and a
// load inside libwayland), which always comes before the quit event reaches
// the program or a message box. The connection is the one SDL made; its
// pointer comes from the first window's system information and stays valid
// until SDL's video ends, which is at the process's exit. The ending is the
// X11 one, for the same reasons: one line, exit code 0, no exit handlers
// (SDL_Quit would tear down EGL and the window on a connection that is gone).
#include "os/display_lost_sdl.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <errno.h>
#include <unistd.h>
#include <wayland-client-core.h>

#include <cstdio>
#include <cstdlib>

namespace os::x11 {
namespace {

// Xlib's handler type returns int, but this one never returns.
int onConnectionLost(Display* display) {
    const char* name = display != nullptr ? XDisplayString(display) : nullptr;
    if (name == nullptr || name[0] == '\0') name = "(unnamed)";
    std::fprintf(stderr, "%s: display lost (the connection to X server %s broke); ending.\n",
                 program_invocation_short_name, name);
    std::fflush(nullptr);
    _exit(0);
}

}  // namespace

// XSetIOErrorHandler is process-wide and covers every connection SDL opens;
// the per-connection XSetIOErrorExitHandler (libX11 1.7 and later) would only
// matter for a handler that returns.
void endOnDisplayLoss() { XSetIOErrorHandler(onConnectionLost); }

}  // namespace os::x11

namespace os::wayland {
namespace {

wl_display* g_display = nullptr;

}  // namespace

void watchDisplay(SDL_Window* window) {
    if (g_display != nullptr || window == nullptr) return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_WAYLAND)
        g_display = info.info.wl.display;
}

void endIfDisplayLost() {
    if (g_display == nullptr || wl_display_get_error(g_display) == 0) return;
    // The name the connection was made by: WAYLAND_DISPLAY, wayland-0 without it.
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (name == nullptr || name[0] == '\0') name = "wayland-0";
    std::fprintf(stderr, "%s: display lost (the connection to Wayland compositor %s broke); ending.\n",
                 program_invocation_short_name, name);
    std::fflush(nullptr);
    _exit(0);
}

}  // namespace os::wayland
