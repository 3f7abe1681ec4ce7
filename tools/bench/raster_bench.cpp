// quorel-raster-bench: what the program's frame costs on one core.
//
// It first runs the program headless and records its first frame
// (tools/common/recorded_scene.h: its clears, background copy and draws with
// their states, textures and vertices). Then, by default, it times for every
// instruction set the CPU has that frame drawn two ways, and the floor (its
// clears and copies alone, at once) in the same run:
//   at once  every command drawn over the whole target when it is given
//            (raster::drawTriangleList and friends), as the device does
//            without worker threads;
//   banded   the same commands binned into bands (frame::Bins), then every
//            band executed in turn on this one thread: the banded device's
//            work without its threads and without keeping bands.
// Columns: median and p90 of the thread's CPU time per frame (other
// processes on a busy machine inflate it less), then of wall-clock time, in
// ms; x floor, the CPU median over the floor's; banded / at once, the banded
// CPU median over the same instruction set's at once. Before timing, the
// banded frame's colour and depth must equal the frame drawn at once for
// every instruction set timed; otherwise it prints no figures and fails.
// The last line sums up the fastest path (the last one timed).
//   --frames=N          frames timed per figure (default 400)
//   --isa=scalar|sse2|avx2|avx512|neon  time only this path
//   --write-frame=PATH  renders the recorded frame once (at once), writes it
//                       as a PPM and exits
//   --assets=DIR        where the program's ten bitmaps are (default: beside
//                       this program, where the build puts them)
//   --micro             runs the Google Benchmark micro-benchmarks (fill
//                       rate, triangle rate) instead; --benchmark_* flags apply
#include "common/recorded_scene.h"
#include "common/stats.h"
#include "frame/bins.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace {

using raster::Isa;

// The program's first frame, recorded once in main before anything else.
const tools::RecordedFrame* g_recorded = nullptr;
int g_width = 0, g_height = 0;  // the recorded frame's size

// The recorded frame on targets of its own, drawn at once or through bands.
struct Frame {
    Frame() { bins.setTargets(colorTarget, &depthTarget); }

    const tools::RecordedFrame& scene = *g_recorded;
    std::vector<std::uint32_t> color = std::vector<std::uint32_t>(std::size_t(g_width) * g_height);
    std::vector<std::uint16_t> depth = std::vector<std::uint16_t>(std::size_t(g_width) * g_height);
    raster::ColorTarget colorTarget{color.data(), g_width, g_height, g_width};
    raster::DepthTarget depthTarget{depth.data(), g_width, g_height, g_width};
    raster::Context context;
    tools::RasterCommands immediate{context, colorTarget, depthTarget};
    frame::Bins bins;
    tools::RasterCommands recorder{context, bins};

    void render() { scene.replay(immediate); }
    void clearAndCopy() { scene.replayClearsAndCopies(immediate); }
    // Bins the frame, executes every band on this thread and forgets them.
    void renderBanded() {
        scene.replay(recorder);
        for (int band = 0; band < bins.bandCount(); ++band) bins.execute(band);
        bins.reset();
    }
};

void writePpm(const std::vector<std::uint32_t>& color, const char* path) {
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return;
    std::fprintf(file, "P6\n%d %d\n255\n", g_width, g_height);
    std::vector<unsigned char> row(std::size_t(g_width) * 3);
    for (int y = 0; y < g_height; ++y) {
        for (int x = 0; x < g_width; ++x) {
            const std::uint32_t c = color[std::size_t(y) * g_width + x];
            row[std::size_t(x) * 3] = (c >> 16) & 0xFF;
            row[std::size_t(x) * 3 + 1] = (c >> 8) & 0xFF;
            row[std::size_t(x) * 3 + 2] = c & 0xFF;
        }
        std::fwrite(row.data(), 1, row.size(), file);
    }
    std::fclose(file);
}

// The instruction sets timed here, in order, with their names for --isa.
struct NamedIsa {
    Isa isa;
    const char* name;
};
constexpr NamedIsa kIsas[] = {
    {Isa::Scalar, "scalar"}, {Isa::Sse2, "sse2"}, {Isa::Avx2, "avx2"}, {Isa::Avx512, "avx512"}, {Isa::Neon, "neon"}};

const char* isaName(Isa isa) {
    for (const NamedIsa& n : kIsas)
        if (n.isa == isa) return n.name;
    return "?";
}

// The micro-benchmarks' instruction sets: x86's four, or scalar and NEON.
void isaArgs(benchmark::internal::Benchmark* b) {
#if defined(__aarch64__)
    b->Arg(int(Isa::Scalar))->Arg(int(Isa::Neon));
#else
    for (Isa isa : {Isa::Scalar, Isa::Sse2, Isa::Avx2, Isa::Avx512}) b->Arg(int(isa));
#endif
}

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
    static Frame frame;
    for (auto _ : state) {
        frame.clearAndCopy();
        benchmark::DoNotOptimize(frame.color.data());
    }
    state.SetItemsProcessed(state.iterations() * g_width * g_height);
}
BENCHMARK(BM_ClearAndCopy);

void BM_Frame(benchmark::State& state) {
    if (!selectIsa(state)) return;
    static Frame frame;
    for (auto _ : state) {
        frame.render();
        benchmark::DoNotOptimize(frame.color.data());
    }
}
BENCHMARK(BM_Frame)->Apply(isaArgs)->Unit(benchmark::kMicrosecond);

// Two triangles covering the whole target, textured (the frame's first
// draw's texture and state, opaque), lit, fogged, depth-tested (ALWAYS, so every pixel is shaded and written).
void BM_FillRate(benchmark::State& state) {
    if (!selectIsa(state)) return;
    static Frame frame;
    raster::Context context;
    struct V {
        float x, y, z, nx, ny, nz, u, v;
    };
    const V quad[6] = {{-1, 1, 0.5f, 0, 0, -1, 0, 0}, {1, -1, 0.5f, 0, 0, -1, 4, 4}, {-1, -1, 0.5f, 0, 0, -1, 0, 4},
                       {-1, 1, 0.5f, 0, 0, -1, 0, 0}, {1, 1, 0.5f, 0, 0, -1, 4, 0},  {1, -1, 0.5f, 0, 0, -1, 4, 4}};
    raster::DrawState s = *frame.scene.firstDrawState();
    s.view = s.projection = s.world = raster::Matrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    s.depthFunc = raster::Compare::Always;
    s.blend = s.alphaTest = false;
    const raster::VertexStream stream{reinterpret_cast<const std::uint8_t*>(quad), sizeof(quad), 32, 0x112};
    for (auto _ : state) {
        raster::drawTriangleList(context, s, stream, 0, 2, frame.colorTarget, &frame.depthTarget);
        benchmark::DoNotOptimize(frame.color.data());
    }
    state.SetItemsProcessed(state.iterations() * g_width * g_height);
    state.counters["pixels"] = g_width * g_height;
}
BENCHMARK(BM_FillRate)->Apply(isaArgs)->Unit(benchmark::kMicrosecond);

// A grid of small triangles (about 8 pixels each) over the whole target.
void BM_TriangleRate(benchmark::State& state) {
    if (!selectIsa(state)) return;
    static Frame frame;
    raster::Context context;
    struct V {
        float x, y, z, nx, ny, nz, u, v;
    };
    constexpr int kColumns = 198, kRows = 141;  // 4x4-pixel cells
    std::vector<V> vertices;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            const float x0 = -1 + 2.0f * c / kColumns, x1 = -1 + 2.0f * (c + 1) / kColumns;
            const float y0 = 1 - 2.0f * r / kRows, y1 = 1 - 2.0f * (r + 1) / kRows;
            vertices.push_back({x0, y0, 0.5f, 0, 0, -1, 0, 0});
            vertices.push_back({x1, y1, 0.5f, 0, 0, -1, 1, 1});
            vertices.push_back({x0, y1, 0.5f, 0, 0, -1, 0, 1});
            vertices.push_back({x0, y0, 0.5f, 0, 0, -1, 0, 0});
            vertices.push_back({x1, y0, 0.5f, 0, 0, -1, 1, 0});
            vertices.push_back({x1, y1, 0.5f, 0, 0, -1, 1, 1});
        }
    raster::DrawState s = *frame.scene.firstDrawState();
    s.view = s.projection = s.world = raster::Matrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    s.depthFunc = raster::Compare::Always;
    s.blend = s.alphaTest = false;
    const raster::VertexStream stream{reinterpret_cast<const std::uint8_t*>(vertices.data()),
                                      vertices.size() * sizeof(V), 32, 0x112};
    const std::uint32_t triangles = std::uint32_t(vertices.size() / 3);
    for (auto _ : state) {
        raster::drawTriangleList(context, s, stream, 0, triangles, frame.colorTarget, &frame.depthTarget);
        benchmark::DoNotOptimize(frame.color.data());
    }
    state.SetItemsProcessed(state.iterations() * triangles);
}
BENCHMARK(BM_TriangleRate)->Apply(isaArgs)->Unit(benchmark::kMicrosecond);

struct Figures {
    double cpuMedian, cpuP90, wallMedian, wallP90;
};

double seconds(clockid_t clock) {
    timespec t;
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Times each piece of work over `frames` frames, taking turns frame by frame,
// so that a change in the machine's load weighs on all of them alike.
std::vector<Figures> timeFrames(int frames, const std::vector<std::function<void()>>& works) {
    for (int i = 0; i < frames / 10 + 5; ++i)
        for (const auto& work : works) work();  // warm caches and scratch
    // Half-microsecond bins up to 100 ms, as quorel-bench keeps them.
    std::vector<tools::TimeHistogram> cpu(works.size(), {0.0005, 100.0}), wall(works.size(), {0.0005, 100.0});
    for (int i = 0; i < frames; ++i)
        for (std::size_t w = 0; w < works.size(); ++w) {
            const double c0 = seconds(CLOCK_THREAD_CPUTIME_ID), w0 = seconds(CLOCK_MONOTONIC);
            works[w]();
            const double c1 = seconds(CLOCK_THREAD_CPUTIME_ID), w1 = seconds(CLOCK_MONOTONIC);
            cpu[w].add((c1 - c0) * 1e3);
            wall[w].add((w1 - w0) * 1e3);
        }
    std::vector<Figures> figures;
    for (std::size_t w = 0; w < works.size(); ++w)
        figures.push_back({cpu[w].quantile(0.5), cpu[w].quantile(0.9), wall[w].quantile(0.5), wall[w].quantile(0.9)});
    return figures;
}

// Compares the frame drawn through bands with the frame drawn at once, on
// targets that start out different; says on standard error what differs.
bool bandedMatchesAtOnce(Frame& atOnce, Frame& banded, const char* isa) {
    std::fill(atOnce.color.begin(), atOnce.color.end(), 0u);
    std::fill(banded.color.begin(), banded.color.end(), 0xFFFFFFFFu);
    std::fill(atOnce.depth.begin(), atOnce.depth.end(), std::uint16_t(0));
    std::fill(banded.depth.begin(), banded.depth.end(), std::uint16_t(0xFFFF));
    atOnce.render();
    banded.renderBanded();
    long colourDiffs = 0, depthDiffs = 0, first = -1;
    for (std::size_t p = 0; p < atOnce.color.size(); ++p) {
        const bool differs = atOnce.color[p] != banded.color[p] || atOnce.depth[p] != banded.depth[p];
        colourDiffs += atOnce.color[p] != banded.color[p];
        depthDiffs += atOnce.depth[p] != banded.depth[p];
        if (differs && first < 0) first = long(p);
    }
    if (first < 0) return true;
    std::fprintf(stderr,
                 "%s: the banded frame differs from the frame drawn at once in %ld colours and %ld depths, "
                 "first at (%ld, %ld): colour %08X, not %08X; depth %u, not %u\n",
                 isa, colourDiffs, depthDiffs, first % g_width, first / g_width, unsigned(banded.color[first]),
                 unsigned(atOnce.color[first]), unsigned(banded.depth[first]), unsigned(atOnce.depth[first]));
    return false;
}

int runFrameFigures(int frames, bool onlyOne, Isa only) {
    std::vector<Isa> isas;
    for (const NamedIsa& n : kIsas) {
        const Isa isa = n.isa;
        if (onlyOne && isa != only) continue;
        raster::forceIsa(isa);
        if (raster::activeIsa() == isa) isas.push_back(isa);
    }
    if (isas.empty()) {
        std::fprintf(stderr, "the requested instruction set is not available on this CPU\n");
        return 1;
    }
    Frame frame, other;
    bool same = true;
    for (Isa isa : isas) {
        raster::forceIsa(isa);
        same = bandedMatchesAtOnce(frame, other, isaName(isa)) && same;
    }
    if (!same) {
        std::fprintf(stderr, "no figures: the banded path must draw the same pixels\n");
        return 1;
    }

    std::printf("the program's frame, %dx%d, %d frames per figure, one thread, in %d bands; ms per frame\n",
                g_width, g_height, frames, frame.bins.bandCount());
    std::printf("%-22s %10s %10s %10s %10s %8s %14s\n", "", "cpu med", "cpu p90", "wall med", "wall p90",
                "x floor", "banded/at once");
    const Figures floor = timeFrames(frames, {[&] { frame.clearAndCopy(); }})[0];
    auto show = [&floor](const std::string& name, const Figures& f, const Figures* atOnce) {
        std::printf("%-22s %10.3f %10.3f %10.3f %10.3f %8.2f", name.c_str(), f.cpuMedian, f.cpuP90, f.wallMedian,
                    f.wallP90, f.cpuMedian / floor.cpuMedian);
        if (atOnce) std::printf(" %14.2f", f.cpuMedian / atOnce->cpuMedian);
        std::printf("\n");
    };
    show("floor (clear + copy)", floor, nullptr);
    Figures best{}, bestBanded{};
    for (Isa isa : isas) {
        raster::forceIsa(isa);
        const std::vector<Figures> f = timeFrames(frames, {[&] { frame.render(); }, [&] { frame.renderBanded(); }});
        best = f[0];
        bestBanded = f[1];
        show(std::string(isaName(isa)) + " at once", best, nullptr);
        show(std::string(isaName(isa)) + " banded", bestBanded, &best);
    }
    // The last line sums up the fastest path (the last one timed).
    std::printf(
        "isa=%s frame_ms=%.3f frame_p90_ms=%.3f floor_ms=%.3f ratio=%.2f banded_ms=%.3f banded_p90_ms=%.3f "
        "banded_ratio=%.2f banded_vs_frame=%.2f\n",
        isaName(isas.back()), best.cpuMedian, best.cpuP90, floor.cpuMedian, best.cpuMedian / floor.cpuMedian,
        bestBanded.cpuMedian, bestBanded.cpuP90, bestBanded.cpuMedian / floor.cpuMedian,
        bestBanded.cpuMedian / best.cpuMedian);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    const char* framePath = nullptr;
    bool micro = false, onlyOne = false;
    Isa only = Isa::Scalar;
    int frames = 400;
    std::string assets;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--assets=", 9) == 0) {
            assets = argv[i] + 9;
            continue;
        }
        if (std::strncmp(argv[i], "--write-frame=", 14) == 0) {
            framePath = argv[i] + 14;
        } else if (std::strncmp(argv[i], "--isa=", 6) == 0) {
            const std::string name = argv[i] + 6;
            const NamedIsa* named = nullptr;
            for (const NamedIsa& n : kIsas)
                if (name == n.name) named = &n;
            if (named == nullptr) {
                std::fprintf(stderr, "--isa takes scalar, sse2, avx2, avx512 or neon\n");
                return 2;
            }
            only = named->isa;
            onlyOne = true;
            raster::forceIsa(only);
        } else if (std::strncmp(argv[i], "--frames=", 9) == 0) {
            frames = std::atoi(argv[i] + 9);
            if (frames < 1 || frames > 1000000) {
                std::fprintf(stderr, "--frames takes a count from 1 to 1000000\n");
                return 2;
            }
        } else if (std::strcmp(argv[i], "--micro") == 0) {
            micro = true;
        } else {
            rest.push_back(argv[i]);
        }
    }
    tools::RecordSetup setup;
    setup.assets = assets;
    std::vector<tools::RecordedFrame> recorded;
    std::string error;
    if (!tools::recordProgramFrames(setup, &recorded, &error) || recorded[0].firstDrawState() == nullptr) {
        std::fprintf(stderr, "quorel-raster-bench: recording the program's frame: %s\n",
                     error.empty() ? "it draws nothing" : error.c_str());
        return 1;
    }
    g_recorded = &recorded[0];
    g_width = recorded[0].width;
    g_height = recorded[0].height;
    if (framePath) {
        Frame frame;
        frame.render();
        writePpm(frame.color, framePath);
        return 0;
    }
    if (!micro) return runFrameFigures(frames, onlyOne, only);
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
