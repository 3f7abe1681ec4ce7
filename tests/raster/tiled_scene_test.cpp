// The demo-like scene with its edge cases recorded into a TiledFrame and
// executed tile by tile must give the pixels of the same commands drawn at
// once, whatever order the tiles run in.
#include "common/demo_scene.h"
#include "raster/tiles.h"
#include "raster_fixture.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

TEST(TiledScene, MatchesDrawingAtOnceBitForBit) {
    rastertest::IsaGuard guard;
    // Odd sizes, one taller than a band of tiles many times over and narrower
    // than one tile.
    for (const auto& [width, height] : {std::pair<int, int>{203, 141}, std::pair<int, int>{37, 300}}) {
        const tools::DemoScene scene(width, height, true);
        for (raster::Isa isa : rastertest::availableIsas()) {
            SCOPED_TRACE(rastertest::isaName(isa));
            raster::forceIsa(isa);
            raster::Context context;
            rastertest::Target atOnce(width, height, 0xFF000000, 0.0f);
            tools::RasterCommands immediate(context, atOnce.colorTarget(), atOnce.depthTarget());
            scene.draw(immediate, 0.7f);

            rastertest::Target tiled(width, height, 0xFFFFFFFF, 1.0f);
            const raster::ColorTarget color = tiled.colorTarget();
            const raster::DepthTarget depth = tiled.depthTarget();
            raster::TiledFrame frame;
            frame.setTargets(color, &depth);
            tools::RasterCommands recorder(context, frame);
            scene.draw(recorder, 0.7f);
            ASSERT_GT(frame.tileCount(), 1);
            // Last tile first: tiles are independent of each other.
            std::vector<int> order(std::size_t(frame.tileCount()));
            std::iota(order.rbegin(), order.rend(), 0);
            for (int tile : order) frame.executeTile(tile);
            frame.finish();

            // The targets started out different, so equal means every pixel
            // was written, and written alike.
            EXPECT_TRUE(tiled.color == atOnce.color);
            EXPECT_TRUE(tiled.depth == atOnce.depth);
        }
    }
}

}  // namespace
