// The message box the SDL backend shows, laid out and drawn into plain
// pixels (0x00RRGGBB) so that it needs no font or widget library: text in a
// built-in 5x7 bitmap font drawn at twice its size, an optional warning sign
// and one OK button. Portable (dialog.cpp); the backend only puts the pixels
// on screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace os::dialog {

struct Rect {
    int x, y, w, h;
    bool contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

struct Layout {
    int width = 0;
    int height = 0;
    bool icon = false;
    Rect iconRect{0, 0, 0, 0};
    int textX = 0;
    int textY = 0;
    std::vector<std::string> lines;
    Rect button{0, 0, 0, 0};
};

// Splits the text at line breaks and wraps it at spaces (breaking words that
// do not fit a line); characters the font lacks show as '?'.
std::vector<std::string> wrapText(const std::string& text);

// Where everything goes in a box showing `text`, with the warning sign when
// `icon` is set.
Layout layout(const std::string& text, bool icon);

// Draws the whole box into `pixels` (resized to the layout's width x height);
// `pressed` shows the button held down.
void draw(const Layout& l, bool pressed, std::vector<std::uint32_t>& pixels);

}  // namespace os::dialog
