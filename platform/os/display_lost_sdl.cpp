// The SDL backend on X11: the end of the program when the display goes away
// (the X server stopped, the desktop session ended, a forwarded display
// dropped).
//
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
#include "os/display_lost_sdl.h"

#include <X11/Xlib.h>
#include <errno.h>
#include <unistd.h>

#include <cstdio>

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
