// The instruction set of the pixel loops: detected once from the CPU, forced
// by tests and benchmarks, and the one place that picks a loop by it. NEON is
// part of the AArch64 baseline, so it is chosen without asking the CPU.
#include "raster/pipeline.h"

#include <atomic>

namespace raster {
namespace {

bool cpuHasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
    return avx2Compiled() && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

bool cpuHasAvx512() {
#if defined(__x86_64__) || defined(__i386__)
    return avx512Compiled() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512dq");
#else
    return false;
#endif
}

Isa bestIsa() {
    if (cpuHasAvx512()) return Isa::Avx512;
    if (cpuHasAvx2()) return Isa::Avx2;
    if (simd128Compiled()) return Isa::Simd128;
    if (neonCompiled()) return Isa::Neon;
#if defined(__SSE2__)
    return Isa::Sse2;
#else
    return Isa::Scalar;
#endif
}

std::atomic<int>& isaSetting() {
    static std::atomic<int> isa{int(bestIsa())};
    return isa;
}

}  // namespace

Isa activeIsa() { return Isa(isaSetting().load(std::memory_order_relaxed)); }

void forceIsa(Isa isa) {
    if (isa == Isa::Avx512 && !cpuHasAvx512()) isa = cpuHasAvx2() ? Isa::Avx2 : Isa::Sse2;
    if (isa == Isa::Avx2 && !cpuHasAvx2()) isa = Isa::Sse2;
    if (isa == Isa::Simd128 && !simd128Compiled()) isa = Isa::Scalar;
    if (isa == Isa::Neon && !neonCompiled()) isa = Isa::Scalar;
#if !defined(__SSE2__)
    if (isa == Isa::Sse2) isa = Isa::Scalar;
#endif
    isaSetting().store(int(isa), std::memory_order_relaxed);
}

ShadeFn shadeFunction(Isa isa, unsigned variant) {
    if (isa == Isa::Avx512 && avx512Compiled()) return avx512ShadeFunction(variant);
    if (isa == Isa::Avx2 && avx2Compiled()) return avx2ShadeFunction(variant);
    if (isa == Isa::Simd128) return simd128Compiled() ? simd128ShadeFunction(variant) : scalarShadeFunction(variant);
    if (isa == Isa::Neon) return neonCompiled() ? neonShadeFunction(variant) : scalarShadeFunction(variant);
    if (isa != Isa::Scalar) return sse2ShadeFunction(variant);
    return scalarShadeFunction(variant);
}

}  // namespace raster
