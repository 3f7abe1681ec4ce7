// The program's frames with the edge cases binned into bands and executed
// band by band must give the pixels of the same commands drawn at once,
// whatever order the bands run in.
#include "common/recorded_scene.h"
#include "edge_cases.h"
#include "frame/bins.h"
#include "raster_fixture.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

TEST(BandedScene, MatchesDrawingAtOnceBitForBit) {
    rastertest::IsaGuard guard;
    // At the program's size, many bands tall (the narrow, tall target this
    // once also drew added no case the full frame's bands lack).
    const rastertest::EdgeCases edgeCases;
    const tools::RecordedFrame& recorded = tools::programFrames()[1];
    const int width = recorded.width, height = recorded.height;
    const float time = recorded.clockMs / 1000.0f;
    for (raster::Isa isa : rastertest::availableIsas()) {
        SCOPED_TRACE(rastertest::isaName(isa));
        raster::forceIsa(isa);
        raster::Context context;
        rastertest::Target atOnce(width, height, 0xFF000000, 0.0f);
        tools::RasterCommands immediate(context, atOnce.colorTarget(), atOnce.depthTarget());
        recorded.replay(immediate);
        edgeCases.draw(immediate, recorded, time);

        rastertest::Target banded(width, height, 0xFFFFFFFF, 1.0f);
        const raster::ColorTarget color = banded.colorTarget();
        const raster::DepthTarget depth = banded.depthTarget();
        frame::Bins bins;
        bins.setTargets(color, &depth);
        tools::RasterCommands binned(context, bins);
        recorded.replay(binned);
        edgeCases.draw(binned, recorded, time);
        ASSERT_GT(bins.bandCount(), 1);
        // Last band first: bands are independent of each other.
        std::vector<int> order(std::size_t(bins.bandCount()));
        std::iota(order.rbegin(), order.rend(), 0);
        for (int band : order) bins.execute(band);
        bins.reset();

        // The targets started out different, so equal means every pixel
        // was written, and written alike.
        EXPECT_TRUE(banded.color == atOnce.color);
        EXPECT_TRUE(banded.depth == atOnce.depth);
    }
}

}  // namespace
