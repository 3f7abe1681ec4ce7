// The tools' command lines: what is accepted, and that every bad option is
// refused with a message naming it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/options.h"

namespace {

using Args = std::vector<std::string>;

// Only the output is passed, so every other value checked here is what the parser leaves when an
// option is absent.
TEST(CaptureOptions, DefaultsNeedOnlyTheOutput) {
    tools::CaptureOptions options;
    std::string error;
    ASSERT_TRUE(tools::parseCaptureOptions({"--out", "a.png"}, &options, &error)) << error;
    EXPECT_EQ(options.out, "a.png");
    EXPECT_EQ(options.frames, 1u);
    EXPECT_EQ(options.ticks, 0u);
    // A separate flag tells a clock that was given from one that was not, so no clock value has to
    // be set aside to mean absent.
    EXPECT_FALSE(options.clockGiven);
    EXPECT_TRUE(options.keys.empty());
    EXPECT_TRUE(options.assets.empty());
}

// Mixes "--name value" with "--name=value" in one call. The clock value 4294967295 is the largest
// that fits 32 bits; one more is refused in the table below.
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
    // Key names ignore case and may be parted by spaces or commas. Letters and digits have their
    // uppercase ASCII code as virtual key code, so "k" becomes 'K'. The repeated Up stays as two
    // presses, in the order given.
    const std::vector<DWORD> expected = {'K', 'F', VK_UP, VK_UP, VK_SPACE, VK_ESCAPE, '7'};
    EXPECT_EQ(options.keys, expected);
}

TEST(CaptureOptions, KeysAndTicksAtFramesAClockThatMovesAndHashesInsteadOfAPicture) {
    tools::CaptureOptions options;
    std::string error;
    // A comma followed by a space counts as one separator, so "3:K, 3:up" yields two entries and
    // no empty one between them.
    ASSERT_TRUE(tools::parseCaptureOptions({"--hashes", "h.txt", "--keys-at", "3:K, 3:up 40:7", "--ticks-at", "5 9,9",
                                            "--clock-step-ms", "17", "--frames", "600"},
                                           &options, &error))
        << error;
    // With --hashes given, the parser accepts a command line without --out.
    EXPECT_TRUE(options.out.empty());
    EXPECT_EQ(options.hashes, "h.txt");
    // Two keys at the same frame are both kept, in the order written.
    const std::vector<tools::TimedKey> keys = {{3, 'K'}, {3, VK_UP}, {40, '7'}};
    EXPECT_EQ(options.keysAt, keys);
    // The repeated 9 stays, so a frame may be listed for more than one tick.
    EXPECT_EQ(options.ticksAt, (std::vector<std::uint64_t>{5, 9, 9}));
    EXPECT_EQ(options.clockStepMs, 17u);
}

// Help lifts the demand for an output, which would otherwise refuse this command line.
TEST(CaptureOptions, HelpNeedsNothingElse) {
    tools::CaptureOptions options;
    std::string error;
    ASSERT_TRUE(tools::parseCaptureOptions({"--help"}, &options, &error));
    EXPECT_TRUE(options.help);
}

// Shared by the capture and bench tables. The label becomes part of the test name, so it must be
// unique within its table and made of letters, digits and underscores.
struct BadCase {
    const char* label;
    Args args;
    const char* mentioned;  // the message must name the culprit
};
// Shown by ctest and on failure in place of a byte dump.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.label; }

class BadCaptureOptions : public testing::TestWithParam<BadCase> {};

// A refusal needs both a false result and a message containing the expected text, so a case
// refused for some unrelated reason still fails.
TEST_P(BadCaptureOptions, AreRefusedWithAMessage) {
    tools::CaptureOptions options;
    std::string error;
    EXPECT_FALSE(tools::parseCaptureOptions(GetParam().args, &options, &error));
    EXPECT_NE(error.find(GetParam().mentioned), std::string::npos) << error;
}

// The cases with bad numbers also pass a valid --out, so a missing output cannot be what refuses
// them. They cover what a lenient parser lets through: a sign, a suffix as in "3x", an empty
// value, and numbers past the limit, such as 4294967296, which is one more than 32 bits hold.
// Frames count from 1, so "0:K" is refused.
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
        BadCase{"PunctuationKey", {"--keys", "?", "--out", "a.png"}, "?"},
        BadCase{"KeyAtFrameZero", {"--keys-at", "0:K", "--out", "a.png"}, "--keys-at"},
        BadCase{"KeyAtWithoutFrame", {"--keys-at", "K", "--out", "a.png"}, "FRAME:KEY"},
        BadCase{"KeyAtUnknownKey", {"--keys-at", "4:Enter", "--out", "a.png"}, "Enter"},
        BadCase{"TickAtNotAFrame", {"--ticks-at", "5 x", "--out", "a.png"}, "--ticks-at"},
        BadCase{"ClockStepPast32Bits", {"--clock-step-ms", "4294967296", "--out", "a.png"}, "--clock-step-ms"},
        BadCase{"EmptyHashes", {"--hashes", ""}, "--hashes"}),
    [](const testing::TestParamInfo<BadCase>& info) { return std::string(info.param.label); });

// Parses nothing first to see the default size, then parses again into the same object.
TEST(BenchOptions, DefaultsAndSizes) {
    tools::BenchOptions options;
    std::string error;
    ASSERT_TRUE(tools::parseBenchOptions({}, &options, &error)) << error;
    EXPECT_EQ(options.width, 792);
    EXPECT_EQ(options.height, 566);
    // The capital X works as separator too, and a warmup of zero is valid.
    ASSERT_TRUE(tools::parseBenchOptions({"--size", "64X48", "--frames", "5", "--warmup", "0"},
                                         &options, &error))
        << error;
    EXPECT_EQ(options.width, 64);
    EXPECT_EQ(options.height, 48);
    EXPECT_EQ(options.frames, 5u);
    EXPECT_EQ(options.warmup, 0u);
}

TEST(BenchOptions, PacedKeysAndReuse) {
    tools::BenchOptions options;
    std::string error;
    ASSERT_TRUE(tools::parseBenchOptions({}, &options, &error)) << error;
    EXPECT_EQ(options.pacedSeconds, 0.0);  // measured frames, not a paced run
    // Reuse has three states: -1 when the option is absent, 0 for off and 1 for on.
    EXPECT_EQ(options.reuse, -1);
    EXPECT_TRUE(options.keys.empty());
    // "OFF" shows that the value ignores case, and "Up up,SPACE k" that bench keys follow the same
    // spelling rules as capture keys.
    ASSERT_TRUE(tools::parseBenchOptions({"--paced", "10", "--keys", "Up up,SPACE k", "--reuse", "OFF",
                                          "--warmup", "3"},
                                         &options, &error))
        << error;
    EXPECT_EQ(options.pacedSeconds, 10.0);
    const std::vector<DWORD> expected = {VK_UP, VK_UP, VK_SPACE, 'K'};
    EXPECT_EQ(options.keys, expected);
    EXPECT_EQ(options.reuse, 0);
    EXPECT_EQ(options.warmup, 3u);
    // The object still holds 10 paced seconds and four keys from the parse before. Giving --frames
    // is accepted all the same, so the clash of --frames and --paced is judged on this call's
    // arguments, and the empty --keys leaves no keys behind.
    ASSERT_TRUE(tools::parseBenchOptions({"--reuse=on", "--frames", "7", "--keys", ""}, &options, &error))
        << error;
    EXPECT_EQ(options.reuse, 1);
    EXPECT_EQ(options.frames, 7u);
    EXPECT_TRUE(options.keys.empty());
}

// Covers the edges of what is accepted: no digit before the dot, leading zeros read as decimal,
// nine digits after the dot, and exactly one day, 86400 seconds, with or without zeros after the
// dot.
TEST(BenchOptions, PacedSecondsTakeAFraction) {
    const struct {
        const char* text;
        double seconds;
    } cases[] = {{"0.5", 0.5}, {".25", 0.25}, {"007", 7.0}, {"1.000000001", 1.000000001},
                 {"0.000000001", 1e-9}, {"86400", 86400.0}, {"86400.000", 86400.0}};
    // Each text gets fresh options, so a value left from the previous one cannot make a case pass.
    for (const auto& c : cases) {
        tools::BenchOptions options;
        std::string error;
        ASSERT_TRUE(tools::parseBenchOptions({std::string("--paced=") + c.text}, &options, &error))
            << c.text << ": " << error;
        EXPECT_DOUBLE_EQ(options.pacedSeconds, c.seconds) << c.text;
    }
}

// A suite of its own because these cases go to the bench parser; the case type is the same.
class BadBenchOptions : public testing::TestWithParam<BadCase> {};

// The same double check as for the capture options: refused, and with the expected text in the
// message.
TEST_P(BadBenchOptions, AreRefusedWithAMessage) {
    tools::BenchOptions options;
    std::string error;
    EXPECT_FALSE(tools::parseBenchOptions(GetParam().args, &options, &error));
    EXPECT_NE(error.find(GetParam().mentioned), std::string::npos) << error;
}

// Sits just outside the accepted values: 86400.5 is past a day and 1.0000000001 has ten digits
// after the dot where nine are allowed. A dot may lead but not trail. "1e3", "nan" and "inf" are
// refused although strtod would read them. In PacedWithFrames both values are fine alone, and only
// the combination is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadBenchOptions,
    testing::Values(
        BadCase{"PacedZero", {"--paced", "0"}, "--paced"},
        BadCase{"PacedZeroFraction", {"--paced", "0.000"}, "--paced"},
        BadCase{"PacedNegative", {"--paced", "-1"}, "--paced"},
        BadCase{"PacedEmpty", {"--paced", ""}, "--paced"},
        BadCase{"PacedMissingAtEnd", {"--paced"}, "--paced needs a value"},
        BadCase{"PacedWord", {"--paced", "ten"}, "'ten'"},
        BadCase{"PacedUnit", {"--paced", "10s"}, "--paced"},
        BadCase{"PacedExponent", {"--paced", "1e3"}, "--paced"},
        BadCase{"PacedNotANumber", {"--paced", "nan"}, "--paced"},
        BadCase{"PacedInfinite", {"--paced", "inf"}, "--paced"},
        BadCase{"PacedTrailingDot", {"--paced", "5."}, "--paced"},
        BadCase{"PacedDotAlone", {"--paced", "."}, "--paced"},
        BadCase{"PacedTwoDots", {"--paced", "1.2.3"}, "--paced"},
        BadCase{"PacedComma", {"--paced", "0,5"}, "--paced"},
        BadCase{"PacedPastADay", {"--paced", "86400.5"}, "--paced"},
        BadCase{"PacedHuge", {"--paced", "99999999999999999999999"}, "--paced"},
        BadCase{"PacedTooFine", {"--paced", "1.0000000001"}, "--paced"},
        BadCase{"PacedWithFrames", {"--frames", "10", "--paced", "1"}, "--frames and --paced"},
        BadCase{"ReuseYes", {"--reuse", "yes"}, "--reuse takes on or off"},
        BadCase{"ReuseNumber", {"--reuse", "1"}, "'1'"},
        BadCase{"ReuseEmpty", {"--reuse="}, "--reuse"},
        BadCase{"UnknownKey", {"--keys", "Up Enter"}, "Enter"},
        BadCase{"KeysMissingAtEnd", {"--paced", "1", "--keys"}, "--keys needs a value"}),
    [](const testing::TestParamInfo<BadCase>& info) { return std::string(info.param.label); });

TEST(BenchOptions, BadSizesAreRefused) {
    // Both sides must be positive and complete, with nothing after the second: "0x10" has no
    // width, "x10" and "10x" lack a side, and "10x10x10" has one too many. A width of 8193 is
    // refused as too large.
    for (const char* size : {"0x10", "10x0", "10", "x10", "10x", "8193x10", "-5x5", "10x10x10"}) {
        tools::BenchOptions options;
        std::string error;
        EXPECT_FALSE(tools::parseBenchOptions({"--size", size}, &options, &error)) << size;
        EXPECT_NE(error.find("--size"), std::string::npos) << error;
    }
}

}  // namespace
