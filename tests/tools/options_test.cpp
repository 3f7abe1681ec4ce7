// The tools' command lines: what is accepted, and that every bad option is
// refused with a message naming it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/options.h"

namespace {

using Args = std::vector<std::string>;

TEST(CaptureOptions, DefaultsNeedOnlyTheOutput) {
    tools::CaptureOptions options;
    std::string error;
    ASSERT_TRUE(tools::parseCaptureOptions({"--out", "a.png"}, &options, &error)) << error;
    EXPECT_EQ(options.out, "a.png");
    EXPECT_EQ(options.frames, 1u);
    EXPECT_EQ(options.ticks, 0u);
    EXPECT_FALSE(options.clockGiven);
    EXPECT_TRUE(options.keys.empty());
    EXPECT_TRUE(options.assets.empty());
}

TEST(CaptureOptions, EveryOptionInBothSpellings) {
    tools::CaptureOptions options;
    std::string error;
    ASSERT_TRUE(tools::parseCaptureOptions({"--frames", "25", "--keys", "k f Up,up space Escape 7",
                                            "--ticks=3", "--clock-ms", "4294967295",
                                            "--assets=dir", "--out=x.png"},
                                           &options, &error))
        << error;
    EXPECT_EQ(options.frames, 25u);
    EXPECT_EQ(options.ticks, 3u);
    EXPECT_TRUE(options.clockGiven);
    EXPECT_EQ(options.clockMs, 4294967295u);
    EXPECT_EQ(options.assets, "dir");
    EXPECT_EQ(options.out, "x.png");
    const std::vector<DWORD> expected = {'K', 'F', VK_UP, VK_UP, VK_SPACE, VK_ESCAPE, '7'};
    EXPECT_EQ(options.keys, expected);
}

TEST(CaptureOptions, HelpNeedsNothingElse) {
    tools::CaptureOptions options;
    std::string error;
    ASSERT_TRUE(tools::parseCaptureOptions({"--help"}, &options, &error));
    EXPECT_TRUE(options.help);
}

struct BadCase {
    const char* label;
    Args args;
    const char* mentioned;  // the message must name the culprit
};
// Shown by ctest and on failure in place of a byte dump.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.label; }

class BadCaptureOptions : public testing::TestWithParam<BadCase> {};

TEST_P(BadCaptureOptions, AreRefusedWithAMessage) {
    tools::CaptureOptions options;
    std::string error;
    EXPECT_FALSE(tools::parseCaptureOptions(GetParam().args, &options, &error));
    EXPECT_NE(error.find(GetParam().mentioned), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadCaptureOptions,
    testing::Values(
        BadCase{"MissingOut", {"--frames", "2"}, "--out"},
        BadCase{"EmptyOut", {"--out", ""}, "--out"},
        BadCase{"ValueMissingAtEnd", {"--out"}, "--out needs a value"},
        BadCase{"UnknownOption", {"--out", "a.png", "--fps", "3"}, "--fps"},
        BadCase{"Positional", {"a.png"}, "a.png"},
        BadCase{"SingleDash", {"-frames", "2", "--out", "a.png"}, "-frames"},
        BadCase{"ZeroFrames", {"--frames", "0", "--out", "a.png"}, "--frames"},
        BadCase{"NegativeFrames", {"--frames", "-1", "--out", "a.png"}, "--frames"},
        BadCase{"HugeFrames", {"--frames", "99999999999999999999999", "--out", "a.png"}, "--frames"},
        BadCase{"FramesWithSuffix", {"--frames", "3x", "--out", "a.png"}, "--frames"},
        BadCase{"ClockPast32Bits", {"--clock-ms", "4294967296", "--out", "a.png"}, "--clock-ms"},
        BadCase{"EmptyTicks", {"--ticks", "", "--out", "a.png"}, "--ticks"},
        BadCase{"UnknownKey", {"--keys", "K Enter", "--out", "a.png"}, "Enter"},
        BadCase{"PunctuationKey", {"--keys", "?", "--out", "a.png"}, "?"}),
    [](const testing::TestParamInfo<BadCase>& info) { return std::string(info.param.label); });

TEST(BenchOptions, DefaultsAndSizes) {
    tools::BenchOptions options;
    std::string error;
    ASSERT_TRUE(tools::parseBenchOptions({}, &options, &error)) << error;
    EXPECT_EQ(options.width, 792);
    EXPECT_EQ(options.height, 566);
    ASSERT_TRUE(tools::parseBenchOptions({"--size", "64X48", "--frames", "5", "--warmup", "0"},
                                         &options, &error))
        << error;
    EXPECT_EQ(options.width, 64);
    EXPECT_EQ(options.height, 48);
    EXPECT_EQ(options.frames, 5u);
    EXPECT_EQ(options.warmup, 0u);
}

TEST(BenchOptions, BadSizesAreRefused) {
    for (const char* size : {"0x10", "10x0", "10", "x10", "10x", "8193x10", "-5x5", "10x10x10"}) {
        tools::BenchOptions options;
        std::string error;
        EXPECT_FALSE(tools::parseBenchOptions({"--size", size}, &options, &error)) << size;
        EXPECT_NE(error.find("--size"), std::string::npos) << error;
    }
}

}  // namespace
