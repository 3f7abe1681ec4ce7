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
// also what a SIGINT or SIGTERM posts, so the quit event alone cannot tell a
// lost display from a termination request (made into a close request, it
// ended the program silently, as if the user had closed the window). And
// where SDL waits for the compositor inside a call (showing a window waits
// for its first configure event), it retries the failing dispatch for ever,
// spinning.
//
// So the loss is seen two ways, and whichever sees it first ends the process:
// - On the window's thread, after every round of SDL's events, the
//   connection's own error state (a lock and a load inside libwayland): that
//   is before a quit event reaches the program or a message box.
// - A watch thread asleep in poll() on the connection's descriptor, woken
//   only by the hang-up when the other end closes: that covers the waits
//   inside SDL, where the window's thread never comes back to look. It starts
//   as soon as SDL's video is up, before the first window.
// The connection is the one SDL made for all its windows; it lives until
// SDL's video ends, which is at the process's exit (marked first, so that the
// watch does not take the compositor's answer to our own goodbye for a loss). The ending is the X11
// one, for the same reasons: one line, exit code 0, no exit handlers (SDL_Quit
// would tear down EGL and the window on a connection that is gone).
#include "os/display_lost_sdl.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <errno.h>
#include <unistd.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <wayland-client-core.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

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
// Set once the process ends on its own: a hang-up seen after that is only
// the compositor answering our own goodbye.
std::atomic<bool> g_ending{false};
// Taken by whichever of the window's thread and the watch reports first.
std::atomic_flag g_reporting = ATOMIC_FLAG_INIT;

[[noreturn]] void endProcess() {
    // The other one is ending the process already.
    if (g_reporting.test_and_set())
        for (;;) pause();
    // The name the connection was made by: WAYLAND_DISPLAY, wayland-0 without it.
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (name == nullptr || name[0] == '\0') name = "wayland-0";
    std::fprintf(stderr, "%s: display lost (the connection to Wayland compositor %s broke); ending.\n",
                 program_invocation_short_name, name);
    std::fflush(nullptr);
    _exit(0);
}

void noteEnding() { g_ending = true; }

// Sleeps in poll() on its own copy of the connection's descriptor, asking for
// no event: only a hang-up (the other end closed) or an error wakes it. It
// reads nothing, so it takes nothing away from SDL.
void watch(int fd) {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);  // signals are the window's thread's to take
    pollfd entry{fd, 0, 0};
    int ready;
    do {
        ready = poll(&entry, 1, -1);
    } while (ready < 0 && errno == EINTR);
    if (ready > 0 && (entry.revents & (POLLHUP | POLLERR)) != 0 && !g_ending) endProcess();
}

// Starts the watch on a copy of descriptor fd, once.
void startWatch(int fd) {
    static bool started = false;
    if (started) return;
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return;
    try {
        std::thread(watch, copy).detach();
    } catch (const std::system_error&) {
        close(copy);  // no thread: the check after each round of events still works
        return;
    }
    started = true;
    // Registered after SDL_Quit, so run before it at a normal exit.
    std::atexit(noteEnding);
}

// The path of the socket a Wayland client connects to, as libwayland forms it.
std::string socketPath() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (name == nullptr || name[0] == '\0') name = "wayland-0";
    if (name[0] == '/') return name;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime != nullptr ? std::string(runtime) + "/" + name : std::string();
}

}  // namespace

// The connection's descriptor is found among the process's own: the UNIX
// socket whose other end is bound to the compositor's socket path (nothing
// else of the process connects there). No window is needed for that, so the
// watch covers the first window's creation too, where SDL waits on the
// compositor. When it cannot be found (a socket handed over by the
// compositor through WAYLAND_SOCKET, a compositor that names its runtime
// folder another way, no /proc), the first window brings it.
void watchConnection() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "wayland") != 0) return;
    const std::string path = socketPath();
    if (path.empty() || path.size() >= sizeof(sockaddr_un::sun_path)) return;
    DIR* fds = opendir("/proc/self/fd");
    if (fds == nullptr) return;
    int found = -1;
    while (const dirent* entry = readdir(fds)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == dirfd(fds)) continue;
        sockaddr_un peer{};
        socklen_t size = sizeof peer;
        if (getpeername(int(fd), reinterpret_cast<sockaddr*>(&peer), &size) == 0 && peer.sun_family == AF_UNIX &&
            size > offsetof(sockaddr_un, sun_path) &&
            std::strncmp(peer.sun_path, path.c_str(), sizeof peer.sun_path) == 0) {
            found = int(fd);
            break;
        }
    }
    if (found >= 0) startWatch(found);
    closedir(fds);
}

void watchDisplay(SDL_Window* window) {
    if (g_display != nullptr || window == nullptr) return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_WAYLAND) return;
    g_display = info.info.wl.display;
    startWatch(wl_display_get_fd(g_display));
}

void endIfDisplayLost() {
    if (g_display != nullptr && wl_display_get_error(g_display) != 0) endProcess();
}

}  // namespace os::wayland
