// The Direct3D half of the test seams.
#include "d3d9/runtime.h"
#include "testing/seams.h"

namespace seams {

void failD3DCall(D3DCall call, int successesFirst) {
    const int index = static_cast<int>(call);
    if (index < 0 || index >= d3d9::kSeamCallCount) return;
    d3d9::seamState().countdown[index] = successesFirst > 0 ? successesFirst : 0;
}

void setDisplayFormat(D3DFORMAT format) { d3d9::seamState().displayFormat = format; }

void forcePresentInterval(UINT interval) { d3d9::seamState().presentInterval = interval; }

void setDisplayBitsPerPixel(int bits) { d3d9::seamState().displayBits = bits > 0 ? bits : 0; }

PresentRecord presentRecord() { return d3d9::seamState().presents; }

int liveD3DObjects() { return d3d9::seamState().liveObjects; }

// The live count is not a seam: it keeps counting what is still alive.
void resetD3D() {
    d3d9::SeamState& s = d3d9::seamState();
    s.disarm();
    s.displayFormat = D3DFMT_UNKNOWN;
    s.displayBits = 0;
    s.presentInterval = 0;
    s.presents = PresentRecord{};
}

}  // namespace seams
