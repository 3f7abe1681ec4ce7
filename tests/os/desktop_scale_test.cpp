// The scale of an X11 desktop, read from its resources and GDK_SCALE.
#include <gtest/gtest.h>

#include "os/x11_sdl.h"

namespace {

struct ScaleCase {
    const char* resources;  // RESOURCE_MANAGER text; null: the desktop has none
    const char* gdkScale;   // null: unset
    double expected;
};

TEST(DesktopScale, FromResourcesAndGdkScale) {
    const ScaleCase cases[] = {
        {nullptr, nullptr, 1.0},
        {"", nullptr, 1.0},
        {"Xft.dpi:\t96\n", nullptr, 1.0},
        {"Xft.dpi:\t192\n", nullptr, 2.0},
        // Among other resources, and without a final newline.
        {"Xcursor.size:\t48\nXft.antialias:\t1\nXft.dpi:\t144", nullptr, 1.5},
        {"Xft.dpi: 120\r\n", nullptr, 1.25},
        // Close to 96: no stretch that would only blur the picture.
        {"Xft.dpi:\t100\n", nullptr, 1.0},
        {"Xft.dpi:\t72\n", nullptr, 1.0},       // never smaller than the program's size
        {"Xft.dpi:\t960\n", nullptr, 4.0},      // nor beyond four times
        {"Xft.dpi:\tlarge\n", nullptr, 1.0},
        {"Xft.dpi:\t192dpi\n", nullptr, 1.0},
        {"Xft.dpi:\tnan\n", nullptr, 1.0},
        {"Xft.dpi:\t-192\n", nullptr, 1.0},
        {"Xft.dpi:\n", nullptr, 1.0},
        {"MyXft.dpi:\t192\nXft.dpix:\t192\n", nullptr, 1.0},  // only the exact name counts
        // GDK_SCALE is the user's own choice and wins; nonsense in it is ignored.
        {"Xft.dpi:\t96\n", "2", 2.0},
        {"Xft.dpi:\t192\n", "1", 1.0},
        {nullptr, "3", 3.0},
        {nullptr, "9", 4.0},
        {"Xft.dpi:\t192\n", "0", 2.0},
        {"Xft.dpi:\t192\n", "two", 2.0},
        {"Xft.dpi:\t192\n", "", 2.0},
        {nullptr, "-2", 1.0},
    };
    for (const ScaleCase& c : cases) {
        EXPECT_DOUBLE_EQ(os::x11::desktopScale(c.resources, c.gdkScale), c.expected)
            << "resources '" << (c.resources ? c.resources : "(none)") << "', GDK_SCALE '"
            << (c.gdkScale ? c.gdkScale : "(unset)") << "'";
    }
}

}  // namespace
