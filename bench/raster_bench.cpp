// quorel-raster-bench: fill rate, triangle rate and a demo-like frame per
// instruction set, plus the clear + background copy floor of every frame.
//   --write-frame=PATH  renders the demo-like frame once, writes it as a PPM
//                       and exits (add --isa=scalar|sse2|avx2 to choose the path)
#include "demo_frame.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using raster::Isa;

const char* isaName(Isa isa) { return isa == Isa::Scalar ? "scalar" : isa == Isa::Sse2 ? "sse2" : "avx2"; }

// Turns the benchmark argument into an instruction set, then reads back the active one to learn
// whether the request took effect. On false the run is already marked as skipped, and the caller
// must return without entering its timing loop.
bool selectIsa(benchmark::State& state) {
    const Isa wanted = Isa(state.range(0));
    raster::forceIsa(wanted);
    if (raster::activeIsa() != wanted) {
        state.SkipWithError("instruction set not available on this CPU");
        return false;
    }
    state.SetLabel(isaName(wanted));
    return true;
}

void BM_ClearAndCopy(benchmark::State& state) {
    // The library may call this function several times while it settles on an iteration count;
    // static builds the frame once, outside the timed loop.
    static bench::DemoFrame frame;
    for (auto _ : state) {
        frame.clearAndCopy();
        benchmark::DoNotOptimize(frame.color.data());
    }
    // Items are pixels, so the reported rate is pixels per second: 792 x 566 gives 448,272 per
    // iteration. iterations() stands first, which keeps the product in its 64-bit type.
    state.SetItemsProcessed(state.iterations() * bench::DemoFrame::kWidth * bench::DemoFrame::kHeight);
}
BENCHMARK(BM_ClearAndCopy);

void BM_Frame(benchmark::State& state) {
    if (!selectIsa(state)) return;
    static bench::DemoFrame frame;
    raster::Context context;
    for (auto _ : state) {
        frame.render(context);
        benchmark::DoNotOptimize(frame.color.data());
    }
}
// Both ends are included: arguments 0, 1 and 2 give one run per instruction set.
BENCHMARK(BM_Frame)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// Two triangles covering the whole 792x566 target, textured, lit, fogged,
// depth-tested (ALWAYS, so every pixel is shaded and written).
void BM_FillRate(benchmark::State& state) {
    if (!selectIsa(state)) return;
    static bench::DemoFrame frame;
    raster::Context context;
    struct V {
        float x, y, z, nx, ny, nz, u, v;
    };
    // With all three matrices set to identity, x and y from -1 to 1 reach the target's edges. Both
    // triangles start at the top left corner and wind the same way, so a cull mode treats them
    // alike.
    const V quad[6] = {{-1, 1, 0.5f, 0, 0, -1, 0, 0}, {1, -1, 0.5f, 0, 0, -1, 4, 4}, {-1, -1, 0.5f, 0, 0, -1, 0, 4},
                       {-1, 1, 0.5f, 0, 0, -1, 0, 0}, {1, 1, 0.5f, 0, 0, -1, 4, 0},  {1, -1, 0.5f, 0, 0, -1, 4, 4}};
    raster::DrawState s = frame.base;
    s.view = s.projection = s.world = raster::Matrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    s.zFunc = 8;
    s.texture = &frame.textureA.texture;
    // The stride of 32 is the size of V, eight 4-byte floats; change both together.
    const raster::VertexStream stream{reinterpret_cast<const std::uint8_t*>(quad), sizeof(quad), 32, 0x112};
    for (auto _ : state) {
        raster::drawTriangleList(context, s, stream, 0, 2, frame.colorTarget, &frame.depthTarget);
        benchmark::DoNotOptimize(frame.color.data());
    }
    state.SetItemsProcessed(state.iterations() * bench::DemoFrame::kWidth * bench::DemoFrame::kHeight);
    state.counters["pixels"] = bench::DemoFrame::kWidth * bench::DemoFrame::kHeight;
}
BENCHMARK(BM_FillRate)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// A grid of small triangles (about 8 pixels each) over the whole target.
void BM_TriangleRate(benchmark::State& state) {
    if (!selectIsa(state)) return;
    static bench::DemoFrame frame;
    raster::Context context;
    struct V {
        float x, y, z, nx, ny, nz, u, v;
    };
    // 198 columns of 4 pixels make 792, and 141 rows over 566 lines are just over 4 high. That is
    // 27,918 cells, 55,836 triangles and 167,508 vertices.
    constexpr int kColumns = 198, kRows = 141;  // 4x4-pixel cells
    std::vector<V> vertices;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            // The right edge of cell c and the left edge of cell c + 1 come from the same
            // expression, so neighbours meet without gaps. Column 0 spans -1 to about -0.9899 and
            // column 197 ends at 1; y falls from 1 as r grows.
            const float x0 = -1 + 2.0f * c / kColumns, x1 = -1 + 2.0f * (c + 1) / kColumns;
            const float y0 = 1 - 2.0f * r / kRows, y1 = 1 - 2.0f * (r + 1) / kRows;
            vertices.push_back({x0, y0, 0.5f, 0, 0, -1, 0, 0});
            vertices.push_back({x1, y1, 0.5f, 0, 0, -1, 1, 1});
            vertices.push_back({x0, y1, 0.5f, 0, 0, -1, 0, 1});
            vertices.push_back({x0, y0, 0.5f, 0, 0, -1, 0, 0});
            vertices.push_back({x1, y0, 0.5f, 0, 0, -1, 1, 0});
            vertices.push_back({x1, y1, 0.5f, 0, 0, -1, 1, 1});
        }
    raster::DrawState s = frame.base;
    s.view = s.projection = s.world = raster::Matrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    s.zFunc = 8;
    s.texture = &frame.textureA.texture;
    const raster::VertexStream stream{reinterpret_cast<const std::uint8_t*>(vertices.data()),
                                      vertices.size() * sizeof(V), 32, 0x112};
    const std::uint32_t triangles = std::uint32_t(vertices.size() / 3);
    for (auto _ : state) {
        raster::drawTriangleList(context, s, stream, 0, triangles, frame.colorTarget, &frame.depthTarget);
        benchmark::DoNotOptimize(frame.color.data());
    }
    state.SetItemsProcessed(state.iterations() * triangles);
}
BENCHMARK(BM_TriangleRate)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    const char* framePath = nullptr;
    // Starts at 0 so that the program name stays first in rest, where Initialize expects it.
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--write-frame=", 14) == 0) {
            framePath = argv[i] + 14;
        } else if (std::strncmp(argv[i], "--isa=", 6) == 0) {
            const std::string name = argv[i] + 6;
            raster::forceIsa(name == "scalar" ? Isa::Scalar : name == "sse2" ? Isa::Sse2 : Isa::Avx2);
        } else {
            rest.push_back(argv[i]);
        }
    }
    // Rendering waits until all arguments are read, so --isa works before or after --write-frame.
    if (framePath) {
        bench::DemoFrame frame;
        raster::Context context;
        frame.render(context);
        frame.writePpm(framePath);
        return 0;
    }
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
