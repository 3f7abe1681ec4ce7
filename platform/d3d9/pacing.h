// Presentation pacing: Present with interval ONE (or DEFAULT) completes at
// most once per refresh of the display, by sleeping until the next refresh
// boundary. Refresh boundaries are the instants k * 1e6 / refreshHz
// microseconds of the monotonic clock.
#pragma once

#include <cstdint>

namespace d3d9 {

// The first refresh boundary strictly after nowUs. A rate of 0 or less counts
// as 60 Hz, the rate assumed when a display reports none.
inline std::uint64_t nextRefreshBoundary(std::uint64_t nowUs, int refreshHz) {
    const std::uint64_t hz = refreshHz > 0 ? static_cast<std::uint64_t>(refreshHz) : 60;
    // Boundary k lies at ceil(k * 1e6 / hz); find the first one after nowUs.
    std::uint64_t k = nowUs / 1000000 * hz + (nowUs % 1000000) * hz / 1000000;
    for (;;) {
        const std::uint64_t t = (k * 1000000 + hz - 1) / hz;
        if (t > nowUs) return t;
        ++k;
    }
}

}  // namespace d3d9
