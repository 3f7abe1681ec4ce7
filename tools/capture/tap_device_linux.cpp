// The tap on the stand-in platform: its forwarding device with Present
// watched, and what the stand-in tells about presented frames (its null
// backend keeps them). See frame_tap.h.
#include <new>

#include "capture/frame_tap.h"
#include "forwarding_device.h"
#include "frame/counts.h"
#include "os/os_null.h"

namespace tools {
namespace {

// The forwarding device with Present watched.
class TapDevice final : public seams::ForwardingDevice {
public:
    TapDevice(IDirect3DDevice9* device, FrameTap* tap) : ForwardingDevice(device), tap_(tap) {}

    HRESULT Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                    const RGNDATA* pDirtyRegion) override {
        tapPresent(inner(), tap_);
        const HRESULT result = inner()->Present(pSourceRect, pDestRect, hDestWindowOverride, pDirtyRegion);
        tapPresented(tap_, result);
        return result;
    }

private:
    FrameTap* tap_;
};

}  // namespace

IDirect3DDevice9* newTapDevice(IDirect3DDevice9* device, FrameTap* tap) {
    return new (std::nothrow) TapDevice(device, tap);
}

bool keepPresentedFrames() {
    os::null::keepFrames(true);
    return true;
}

bool lastPresentedFrame(PresentedFrame* out) {
    const os::null::Record& record = os::null::record();
    if (record.frame.empty()) return false;
    out->frame = &record.frame;
    out->shown = &record.shown;
    out->changedRows = record.changedRows;
    return true;
}

bool deviceBandCounts(std::uint64_t* drawn, std::uint64_t* kept) {
    const frame::BandCounts counts = frame::bandCounts();
    *drawn = counts.drawn;
    *kept = counts.kept;
    return true;
}

}  // namespace tools
