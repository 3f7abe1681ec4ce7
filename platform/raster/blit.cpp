// Clears and point-sampled stretch copies: the memory-bound floor of a frame.
#include "raster/raster.h"

#include <algorithm>
#include <cstring>

namespace raster {
namespace {

// Intersects a half-open rectangle with the target and returns false when nothing is left, so an
// empty, inverted or outside rectangle clears nothing. On an 8 x 3 target, left -5, top 2, right
// 10, bottom 4 becomes 0, 2, 8, 3.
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
    // Widened before multiplying, so large sizes cannot overflow int. For d in [0, dstSize) the
    // result stays in [0, srcSize): 3 pixels shrunk to 2 read columns 1 * 3 / 4 = 0 and 3 * 3 / 4
    // = 2.
    return int((std::int64_t(2 * std::int64_t(d) + 1) * srcSize) / (2 * std::int64_t(dstSize)));
}

// sourceIndex for d, d + 1, d + 2, ... stepped as a quotient and a
// remainder, without a division per pixel.
class SourceWalk {
public:
    SourceWalk(int d, int srcSize, int dstSize)
        : divisor_(2 * std::int64_t(dstSize)), step_(2 * std::int64_t(srcSize)) {
        // One step of d adds 2 * srcSize to this numerator, so the step's quotient and remainder
        // need dividing only once. dstSize must be positive.
        const std::int64_t numerator = (2 * std::int64_t(d) + 1) * srcSize;
        quotient_ = numerator / divisor_;
        remainder_ = numerator % divisor_;
        quotientStep_ = step_ / divisor_;
        remainderStep_ = step_ % divisor_;
    }
    int index() const { return int(quotient_); }
    void next() {
        quotient_ += quotientStep_;
        remainder_ += remainderStep_;
        // Both remainders are below the divisor, so one subtraction is enough. For 3 -> 2 (divisor
        // 4, step 6) index 0 remainder 3 becomes 1 remainder 5, which carries to 2 remainder 1.
        if (remainder_ >= divisor_) remainder_ -= divisor_, ++quotient_;
    }

private:
    std::int64_t divisor_, step_, quotient_, remainder_, quotientStep_, remainderStep_;
};

}  // namespace

void clearColor(const ColorTarget& target, const Rect& rect, std::uint32_t argb) {
    Rect r;
    if (!target.pixels || target.pitch < target.width || !clipToTarget(rect, target.width, target.height, &r))
        return;
    const std::size_t count = std::size_t(r.right - r.left);
    // Filled row by row, since pitch, counted in pixels, may exceed the width; the pixels between
    // rows stay untouched.
    for (int y = r.top; y < r.bottom; ++y)
        std::fill_n(target.pixels + std::ptrdiff_t(y) * target.pitch + r.left, count, argb);
}

void clearDepth(const DepthTarget& target, const Rect& rect, float z) {
    Rect r;
    if (!target.values || target.pitch < target.width || !clipToTarget(rect, target.width, target.height, &r))
        return;
    // Written so that NaN fails the first comparison and becomes 0; the conversion below then gets
    // a value in range.
    const float clamped = z > 0.0f ? (z < 1.0f ? z : 1.0f) : 0.0f;
    // Adding a half rounds to nearest: 0.5 gives 32768, and 1.0 gives 65535.5, cut to 65535.
    const auto value = std::uint16_t(clamped * 65535.0f + 0.5f);
    const std::size_t count = std::size_t(r.right - r.left);
    for (int y = r.top; y < r.bottom; ++y)
        std::fill_n(target.values + std::ptrdiff_t(y) * target.pitch + r.left, count, value);
}

void stretchCopy(const std::uint32_t* src, int srcPitch, const Rect& srcRect, std::uint32_t* dst,
                 int dstPitch, const Rect& dstRect) {
    // The destination rectangle is its own clip, so dst must have room for all of it.
    stretchCopy(src, srcPitch, srcRect, dst, dstPitch, dstRect, dstRect);
}

void stretchCopy(const std::uint32_t* src, int srcPitch, const Rect& srcRect, std::uint32_t* dst,
                 int dstPitch, const Rect& dstRect, const Rect& clip) {
    StretchPlan plan;
    // The clip limits which pixels are written but not the scale, so a picture copied in clipped
    // pieces matches one copied whole.
    if (dst && planStretch(src, srcPitch, srcRect, dstRect, clip.left, clip.right, &plan))
        stretchRows(plan, dst, dstPitch, clip.top, clip.bottom);
}

// Works out the columns only; rows are mapped when they are written. The plan keeps the src
// pointer, not the pixels, so the source must outlive it. After a false return the plan may be
// half filled and must not be used.
bool planStretch(const std::uint32_t* src, int srcPitch, const Rect& srcRect, const Rect& dstRect, int clipLeft,
                 int clipRight, StretchPlan* plan) {
    const int srcW = srcRect.right - srcRect.left, srcH = srcRect.bottom - srcRect.top;
    const int dstW = dstRect.right - dstRect.left, dstH = dstRect.bottom - dstRect.top;
    if (!src || srcW <= 0 || srcH <= 0 || dstW <= 0 || dstH <= 0) return false;
    StretchPlan& p = *plan;
    p.src = src, p.srcPitch = srcPitch, p.srcRect = srcRect, p.dstRect = dstRect;
    // Columns count from the destination rectangle's left edge, as SourceWalk expects.
    p.firstX = std::max(clipLeft, dstRect.left) - dstRect.left;
    p.endX = std::min(clipRight, dstRect.right) - dstRect.left;
    if (p.firstX >= p.endX) return false;

    // Near 1:1 ratios (799 -> 792) give a few long segments that copy at memcpy
    // speed; many short segments (enlarging, or shrinking a lot) are mapped pixel
    // by pixel instead. A plan holds no allocated memory: copies go on the
    // device's worker threads, every frame.
    p.segmentCount = 0;
    bool tooMany = false;
    SourceWalk column(p.firstX, srcW, dstW);
    for (int d = p.firstX; d < p.endX && !tooMany; ++d, column.next()) {
        const int s = srcRect.left + column.index();
        StretchPlan::Segment* last = p.segmentCount > 0 ? &p.segments[p.segmentCount - 1] : nullptr;
        // A run goes on while source and destination both advance by one; a skipped or repeated
        // source column starts a new one. 4 -> 3 reads columns 0, 2, 3: one run of 1 and one of 2.
        if (last && last->src + last->length == s && last->dst + last->length == d - p.firstX)
            ++last->length;
        else if (p.segmentCount < StretchPlan::kMaxSegments)
            p.segments[p.segmentCount++] = {d - p.firstX, s, 1};
        else
            tooMany = true;
    }
    // With tooMany the segment list is incomplete, so it must not be used. Otherwise runs must
    // average at least 8 pixels: 799 -> 792 skips 7 columns, and its 8 runs pass since 64 <= 792.
    p.perPixel = tooMany || p.segmentCount * 8 > p.endX - p.firstX;
    return true;
}

// Reads the plan without changing it and keeps the row cache local, so separate calls can write
// different bands of rows from one plan.
void stretchRows(const StretchPlan& p, std::uint32_t* dst, int dstPitch, int clipTop, int clipBottom) {
    const Rect& srcRect = p.srcRect;
    const Rect& dstRect = p.dstRect;
    const int srcW = srcRect.right - srcRect.left, srcH = srcRect.bottom - srcRect.top;
    const int dstW = dstRect.right - dstRect.left, dstH = dstRect.bottom - dstRect.top;
    const int firstY = std::max(clipTop, dstRect.top) - dstRect.top;
    const int endY = std::min(clipBottom, dstRect.bottom) - dstRect.top;
    if (!dst || p.firstX >= p.endX || firstY >= endY) return;
    const int width = p.endX - p.firstX;

    const std::uint32_t* previousSource = nullptr;
    const std::uint32_t* previousDest = nullptr;
    for (int dy = firstY; dy < endY; ++dy) {
        const int sy = srcRect.top + sourceIndex(dy, srcH, dstH);
        const std::uint32_t* sRow = p.src + std::ptrdiff_t(sy) * p.srcPitch;
        std::uint32_t* dRow = dst + std::ptrdiff_t(dstRect.top + dy) * dstPitch + dstRect.left + p.firstX;
        // Enlarging repeats source rows (2 -> 4 reads 0, 0, 1, 1), so a repeat copies the row just
        // written instead of sampling again.
        if (sRow == previousSource) {
            std::memcpy(dRow, previousDest, sizeof(std::uint32_t) * std::size_t(width));
        } else if (p.perPixel) {
            const std::uint32_t* sFirst = sRow + srcRect.left;
            SourceWalk walk(p.firstX, srcW, dstW);
            // dRow already includes firstX, so i starts at 0 while the walk starts at firstX.
            for (int i = 0; i < width; ++i, walk.next()) dRow[i] = sFirst[walk.index()];
        } else {
            for (int r = 0; r < p.segmentCount; ++r)
                std::memcpy(dRow + p.segments[r].dst, sRow + p.segments[r].src,
                            sizeof(std::uint32_t) * std::size_t(p.segments[r].length));
        }
        previousSource = sRow;
        previousDest = dRow;
    }
}

// Writes columns [x0, x1) of one target row with the same mapping as stretchRows, so both give the
// same pixels.
void stretchSpan(const StretchPlan& p, std::uint32_t* dst, int dstPitch, int y, int x0, int x1) {
    const Rect& srcRect = p.srcRect;
    const Rect& dstRect = p.dstRect;
    const int srcW = srcRect.right - srcRect.left, srcH = srcRect.bottom - srcRect.top;
    const int dstW = dstRect.right - dstRect.left, dstH = dstRect.bottom - dstRect.top;
    if (!dst || y < dstRect.top || y >= dstRect.bottom) return;
    // Columns relative to the destination rectangle, within what the plan writes.
    const int first = std::max(x0 - dstRect.left, p.firstX), end = std::min(x1 - dstRect.left, p.endX);
    if (first >= end) return;
    const int dy = y - dstRect.top;
    const std::uint32_t* sRow = p.src + std::ptrdiff_t(srcRect.top + sourceIndex(dy, srcH, dstH)) * p.srcPitch;
    // Unlike in stretchRows, this row starts at the rectangle's left edge without firstX, so d and
    // a index it directly.
    std::uint32_t* dRow = dst + std::ptrdiff_t(y) * dstPitch + dstRect.left;
    if (p.perPixel) {
        SourceWalk walk(first, srcW, dstW);
        for (int d = first; d < end; ++d, walk.next()) dRow[d] = sRow[srcRect.left + walk.index()];
        return;
    }
    for (int r = 0; r < p.segmentCount; ++r) {
        const StretchPlan::Segment& segment = p.segments[r];
        // Segment positions count from firstX; adding it back puts them in the same columns as
        // first and end.
        const int a = std::max(p.firstX + segment.dst, first), b = std::min(p.firstX + segment.dst + segment.length, end);
        // When the span starts inside a segment, the source moves on by the same number of pixels
        // as were cut from its front.
        if (a < b)
            std::memcpy(dRow + a, sRow + segment.src + (a - p.firstX - segment.dst), sizeof(std::uint32_t) * std::size_t(b - a));
    }
}

}  // namespace raster
