// Clears and point-sampled stretch copies: the memory-bound floor of a frame.
#include "raster/raster.h"

#include <algorithm>
#include <cstring>

namespace raster {
namespace {

bool clipToTarget(Rect rect, int width, int height, Rect* out) {
    out->left = std::max(rect.left, 0);
    out->top = std::max(rect.top, 0);
    out->right = std::min(rect.right, width);
    out->bottom = std::min(rect.bottom, height);
    return out->left < out->right && out->top < out->bottom;
}

// Source index of destination pixel d: floor((d + 0.5) * srcSize / dstSize),
// computed exactly in integers as floor((2d + 1) * srcSize / (2 * dstSize)).
int sourceIndex(int d, int srcSize, int dstSize) {
    return int((std::int64_t(2 * std::int64_t(d) + 1) * srcSize) / (2 * std::int64_t(dstSize)));
}

struct Run {
    int dst, src, length;
};

}  // namespace

void clearColor(const ColorTarget& target, const Rect& rect, std::uint32_t argb) {
    Rect r;
    if (!target.pixels || target.pitch < target.width || !clipToTarget(rect, target.width, target.height, &r))
        return;
    const std::size_t count = std::size_t(r.right - r.left);
    for (int y = r.top; y < r.bottom; ++y)
        std::fill_n(target.pixels + std::ptrdiff_t(y) * target.pitch + r.left, count, argb);
}

void clearDepth(const DepthTarget& target, const Rect& rect, float z) {
    Rect r;
    if (!target.values || target.pitch < target.width || !clipToTarget(rect, target.width, target.height, &r))
        return;
    const float clamped = z > 0.0f ? (z < 1.0f ? z : 1.0f) : 0.0f;
    const auto value = std::uint16_t(clamped * 65535.0f + 0.5f);
    const std::size_t count = std::size_t(r.right - r.left);
    for (int y = r.top; y < r.bottom; ++y)
        std::fill_n(target.values + std::ptrdiff_t(y) * target.pitch + r.left, count, value);
}

void stretchCopy(const std::uint32_t* src, int srcPitch, const Rect& srcRect, std::uint32_t* dst,
                 int dstPitch, const Rect& dstRect) {
    stretchCopy(src, srcPitch, srcRect, dst, dstPitch, dstRect, dstRect);
}

void stretchCopy(const std::uint32_t* src, int srcPitch, const Rect& srcRect, std::uint32_t* dst,
                 int dstPitch, const Rect& dstRect, const Rect& clip) {
    const int srcW = srcRect.right - srcRect.left, srcH = srcRect.bottom - srcRect.top;
    const int dstW = dstRect.right - dstRect.left, dstH = dstRect.bottom - dstRect.top;
    if (!src || !dst || srcW <= 0 || srcH <= 0 || dstW <= 0 || dstH <= 0) return;
    // The destination pixels written, relative to dstRect.
    const int firstX = std::max(clip.left, dstRect.left) - dstRect.left;
    const int endX = std::min(clip.right, dstRect.right) - dstRect.left;
    const int firstY = std::max(clip.top, dstRect.top) - dstRect.top;
    const int endY = std::min(clip.bottom, dstRect.bottom) - dstRect.top;
    if (firstX >= endX || firstY >= endY) return;
    const int width = endX - firstX;

    // The column mapping as runs of consecutive source pixels; near 1:1
    // ratios (799 -> 792) give a few long runs that copy at memcpy speed.
    // Ratios with many short runs (enlarging, or shrinking a lot) map pixel
    // by pixel instead. No memory is allocated: copies run on the device's
    // worker threads, every frame.
    constexpr int kMaxRuns = 64;
    Run runs[kMaxRuns];
    int runCount = 0;
    for (int d = firstX; d < endX && runCount <= kMaxRuns; ++d) {
        const int s = srcRect.left + sourceIndex(d, srcW, dstW);
        if (runCount > 0 && runs[runCount - 1].src + runs[runCount - 1].length == s &&
            runs[runCount - 1].dst + runs[runCount - 1].length == d - firstX)
            ++runs[runCount - 1].length;
        else if (runCount < kMaxRuns)
            runs[runCount++] = {d - firstX, s, 1};
        else
            runCount = kMaxRuns + 1;  // too many: pixel by pixel
    }
    const bool perPixel = runCount > kMaxRuns || runCount * 8 > width;

    const std::uint32_t* previousSource = nullptr;
    const std::uint32_t* previousDest = nullptr;
    for (int dy = firstY; dy < endY; ++dy) {
        const int sy = srcRect.top + sourceIndex(dy, srcH, dstH);
        const std::uint32_t* sRow = src + std::ptrdiff_t(sy) * srcPitch;
        std::uint32_t* dRow = dst + std::ptrdiff_t(dstRect.top + dy) * dstPitch + dstRect.left + firstX;
        if (sRow == previousSource) {
            std::memcpy(dRow, previousDest, sizeof(std::uint32_t) * std::size_t(width));
        } else if (perPixel) {
            // sourceIndex stepped along the row: (2d + 1) * srcW / (2 * dstW)
            // as a quotient and a remainder, without a division per pixel.
            const std::int64_t divisor = 2 * std::int64_t(dstW), step = 2 * std::int64_t(srcW);
            const std::int64_t numerator = (2 * std::int64_t(firstX) + 1) * srcW;
            std::int64_t quotient = numerator / divisor, remainder = numerator % divisor;
            const std::int64_t quotientStep = step / divisor, remainderStep = step % divisor;
            const std::uint32_t* sFirst = sRow + srcRect.left;
            for (int i = 0; i < width; ++i) {
                dRow[i] = sFirst[quotient];
                quotient += quotientStep;
                remainder += remainderStep;
                if (remainder >= divisor) remainder -= divisor, ++quotient;
            }
        } else {
            for (int r = 0; r < runCount; ++r)
                std::memcpy(dRow + runs[r].dst, sRow + runs[r].src, sizeof(std::uint32_t) * std::size_t(runs[r].length));
        }
        previousSource = sRow;
        previousDest = dRow;
    }
}

}  // namespace raster
