// Presentation pacing: Present with interval ONE (or DEFAULT) completes at
// most once per refresh of the display. A frame presented in a refresh
// period that has shown none yet (the first one, or one after a stall) is
// shown at once; another in the same period waits for the next refresh
// boundary. Refresh boundaries are the instants k * 1e6 / refreshHz
// microseconds of the monotonic clock.
#pragma once

#include <cstdint>

namespace d3d9 {

// Boundary k. A rate of 0 or less counts as 60 Hz, the rate assumed when a
// display reports none.
inline std::uint64_t refreshBoundary(std::uint64_t k, int refreshHz) {
    const std::uint64_t hz = refreshHz > 0 ? static_cast<std::uint64_t>(refreshHz) : 60;
    return (k * 1000000 + hz - 1) / hz;
}

// The refresh period holding nowUs: the number k of the last boundary at or
// before it.
inline std::uint64_t refreshPeriod(std::uint64_t nowUs, int refreshHz) {
    const std::uint64_t hz = refreshHz > 0 ? static_cast<std::uint64_t>(refreshHz) : 60;
    std::uint64_t k = nowUs / 1000000 * hz + (nowUs % 1000000) * hz / 1000000;
    while (k > 0 && refreshBoundary(k, refreshHz) > nowUs) --k;
    while (refreshBoundary(k + 1, refreshHz) <= nowUs) ++k;
    return k;
}

}  // namespace d3d9
