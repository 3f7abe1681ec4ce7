// The program's window for the tools that run its frames: made as the
// shell's InitWindow makes it, but without its timer, which the tools tick
// themselves (or not at all).
#pragma once

namespace tools {

// At the shell's own size.
void createShellWindow();
// With the outer size that gives the wanted client area.
void createShellWindow(int clientWidth, int clientHeight);

}  // namespace tools
