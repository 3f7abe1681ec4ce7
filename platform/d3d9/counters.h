// Counters for tests and tools: nothing in the runtime decides by them.
// What the banded frames did is counted in frame/counts.h.
#pragma once

namespace d3d9 {

// Objects of this runtime still alive (for leak checks).
int liveObjects();

}  // namespace d3d9
