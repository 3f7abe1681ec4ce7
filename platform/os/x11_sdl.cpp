// The desktop's X resources, through the display connection SDL opened for
// the window, and the scale they give.
// Kept apart from os_sdl.cpp: Xlib's headers define macros (None,
// Bool, Status) that would clash with the layer's own names.
#include "os/x11_sdl.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace os::x11 {

bool desktopResources(SDL_Window* window, std::string* out) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    const char* text = XResourceManagerString(info.info.x11.display);
    if (text == nullptr) return false;
    *out = text;
    return true;
#else
    (void)window;
    (void)out;
    return false;
#endif
}

double desktopScale(const char* xResources, const char* gdkScale) {
    constexpr double kMaxScale = 4.0;
    if (gdkScale != nullptr && *gdkScale != '\0') {
        char* end = nullptr;
        const long factor = std::strtol(gdkScale, &end, 10);
        if (*end == '\0' && factor >= 1) return std::min(static_cast<double>(factor), kMaxScale);
    }
    if (xResources == nullptr) return 1.0;
    constexpr char kName[] = "Xft.dpi:";
    const std::size_t nameLength = sizeof(kName) - 1;
    for (const char* line = xResources; *line != '\0';) {
        const char* next = std::strchr(line, '\n');
        if (std::strncmp(line, kName, nameLength) == 0) {
            char* end = nullptr;
            const double dpi = std::strtod(line + nameLength, &end);
            const bool whole = end != line + nameLength && (*end == '\0' || *end == '\n' || *end == ' ' ||
                                                            *end == '\t' || *end == '\r');
            if (!whole || !std::isfinite(dpi) || dpi <= 0.0) return 1.0;
            // Quarter steps: a desktop set to 99 or 100 dpi does not scale, and a
            // 4 % stretch would only blur the picture.
            return std::clamp(std::round(dpi / 96.0 * 4.0) / 4.0, 1.0, kMaxScale);
        }
        if (next == nullptr) break;
        line = next + 1;
    }
    return 1.0;
}

}  // namespace os::x11
