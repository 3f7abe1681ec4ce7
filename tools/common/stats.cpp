/*
 * Counts samples in fixed-width bins and finds quantiles by adding the counts up from the fastest
 * bin.
 */
#include "common/stats.h"

#include <cmath>

namespace tools {

// Bins of 0.5 up to 10 give 20 regular bins plus the overflow bin.
TimeHistogram::TimeHistogram(double binMs, double maxMs)
    : binMs_(binMs), bins_(static_cast<std::size_t>(std::ceil(maxMs / binMs)) + 1, 0) {}

void TimeHistogram::add(double ms) {
    if (!(ms >= 0.0)) ms = 0.0;  // also NaN
    const double bin = std::floor(ms / binMs_);
    const std::size_t overflow = bins_.size() - 1;
    // Compared as doubles first: converting a huge or infinite value to an integer would be
    // undefined.
    const std::size_t index = bin < static_cast<double>(overflow) ? static_cast<std::size_t>(bin) : overflow;
    ++bins_[index];  // the tools measure at most 10^9 frames: no 32-bit overflow
    ++count_;
    if (ms > slowestMs_) slowestMs_ = ms;
}

double TimeHistogram::quantile(double p) const {
    if (count_ == 0) return 0.0;
    // With 10 samples, p = 0.95 gives rank 10.
    std::uint64_t rank = static_cast<std::uint64_t>(std::ceil(p * static_cast<double>(count_)));
    if (rank < 1) rank = 1;
    if (rank > count_) rank = count_;
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i + 1 < bins_.size(); ++i) {
        seen += bins_[i];
        if (seen >= rank) return (static_cast<double>(i) + 0.5) * binMs_;
    }
    return slowestMs_;
}

}  // namespace tools
