// Quantiles of the benchmark's fixed-memory histogram.
#include <gtest/gtest.h>

#include "common/stats.h"

namespace {

TEST(TimeHistogram, QuantilesByNearestRankToHalfABin) {
    tools::TimeHistogram times(0.01, 10.0);
    // 1.00, 1.01, ..., 1.99 ms, added out of order.
    for (int i = 99; i >= 0; --i) times.add(1.0 + 0.01 * i + 0.001);
    EXPECT_EQ(times.count(), 100u);
    EXPECT_NEAR(times.quantile(0.5), 1.495, 0.006);
    EXPECT_NEAR(times.quantile(0.9), 1.895, 0.006);
    EXPECT_NEAR(times.quantile(0.99), 1.985, 0.006);
    EXPECT_NEAR(times.quantile(1.0), 1.995, 0.006);
}

TEST(TimeHistogram, SlowSamplesReportTheSlowestAndBadSamplesCountAsZero) {
    tools::TimeHistogram times(0.5, 2.0);
    EXPECT_EQ(times.quantile(0.5), 0.0);  // empty
    times.add(-3.0);
    times.add(0.1);
    times.add(250.0);  // past the last bin
    EXPECT_EQ(times.quantile(0.5), 0.25);
    EXPECT_EQ(times.quantile(0.99), 250.0);
}

}  // namespace
