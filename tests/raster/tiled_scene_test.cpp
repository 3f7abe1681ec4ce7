// The demo-like scene with its edge cases binned into bands and executed band
// by band must give the pixels of the same commands drawn at once, whatever
// order the bands run in.
#include "common/demo_scene.h"
#include "frame/bins.h"
#include "raster_fixture.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

TEST(BandedScene, MatchesDrawingAtOnceBitForBit) {
    rastertest::IsaGuard guard;
    // Odd sizes, one many bands tall and narrow.
    for (const auto& [width, height] : {std::pair<int, int>{203, 141}, std::pair<int, int>{37, 300}}) {
        const tools::DemoScene scene(width, height, true);
        for (raster::Isa isa : rastertest::availableIsas()) {
            SCOPED_TRACE(rastertest::isaName(isa));
            raster::forceIsa(isa);
            raster::Context context;
            rastertest::Target atOnce(width, height, 0xFF000000, 0.0f);
            tools::RasterCommands immediate(context, atOnce.colorTarget(), atOnce.depthTarget());
            scene.draw(immediate, 0.7f);

            rastertest::Target banded(width, height, 0xFFFFFFFF, 1.0f);
            const raster::ColorTarget color = banded.colorTarget();
            const raster::DepthTarget depth = banded.depthTarget();
            frame::Bins bins;
            bins.setTargets(color, &depth);
            tools::RasterCommands recorder(context, bins);
            scene.draw(recorder, 0.7f);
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
}

}  // namespace
