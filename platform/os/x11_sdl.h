// What the SDL backend reads from an X11 desktop beyond what SDL reports.
#pragma once

#include <string>

struct SDL_Window;

namespace os::x11 {

// The desktop's resources (the root window's RESOURCE_MANAGER text, as
// xrdb sets it) for a window on an X11 display; false when the window is not
// on X11 or the desktop has none.
bool desktopResources(SDL_Window* window, std::string* out);

// The scale of an X11 desktop, from its resources (as above; null when there
// are none) and the GDK_SCALE variable (null when unset). GDK_SCALE, a whole
// factor the user sets, wins; otherwise Xft.dpi over 96, in quarter steps.
// Never below 1 (a desktop that does not scale) nor above 4; 1 for anything
// unreadable.
double desktopScale(const char* xResources, const char* gdkScale);

}  // namespace os::x11
