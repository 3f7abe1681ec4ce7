// Frame times gathered into a fixed histogram: memory stays the same however
// many frames are measured, so a long run shows only what the program itself
// allocates.
#pragma once

#include <cstdint>
#include <vector>

namespace tools {

class TimeHistogram {
public:
    // Bins of binMs milliseconds from 0 to maxMs; slower samples go to an
    // overflow bin that reports the slowest sample seen.
    TimeHistogram(double binMs, double maxMs);

    void add(double ms);
    std::uint64_t count() const { return count_; }
    // The p-th quantile (0 < p <= 1) by nearest rank, as the middle of its
    // bin; 0 when empty.
    double quantile(double p) const;

private:
    double binMs_;
    std::vector<std::uint32_t> bins_;  // the last one is the overflow bin
    std::uint64_t count_ = 0;
    double slowestMs_ = 0.0;
};

}  // namespace tools
