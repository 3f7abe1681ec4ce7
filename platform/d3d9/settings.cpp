/*
 * Turns environment variables into a device's settings, with a default for each one that is unset.
 */
#include "d3d9/settings.h"

#include <cstdlib>
#include <cstring>
#include <thread>

namespace d3d9 {
namespace {

int threadsSetting() {
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency returns 0 when the count is unknown, which becomes one thread.
    const int all = cores == 0 ? 1 : cores > 64 ? 64 : int(cores);
    if (const char* value = std::getenv("QUOREL_DEVICE_THREADS")) {
        char* end = nullptr;
        const long n = std::strtol(value, &end, 10);
        // The whole text must parse: "8x" stops at the x and, like 65, falls through to the
        // default instead of being clamped.
        if (end != value && *end == '\0' && n >= 0 && n <= 64) return int(n);
    }
    // Unset, "cores" or anything unreadable: every core.
    return all;
}

bool isSetTo(const char* name, const char* text) {
    const char* value = std::getenv(name);
    return value != nullptr && std::strcmp(value, text) == 0;
}

}  // namespace

DeviceSettings deviceSettingsFromEnvironment() {
    DeviceSettings s;
    s.threads = threadsSetting();
    // Only the exact text "0" turns this off; unset or empty leaves it on.
    s.keepBands = !isSetTo("QUOREL_DEVICE_REUSE", "0");
    const char* noise = std::getenv("QUOREL_DISCARD_NOISE");
    s.discardNoise = noise != nullptr && noise[0] != '\0' && std::strcmp(noise, "0") != 0;
    return s;
}

}  // namespace d3d9
