/*
 * Checks clip lookup, tick spacing, frame snapping and time labels for the film roll, then the
 * MediaTime fractions that snapping returns. Tables of input and expected output are looped
 * through one function, and each row streams its input so a failure names it. MediaTime results
 * are compared with ==, which looks at value and timescale separately, so a test also pins the
 * timescale an answer comes back in.
 */
#include "OrvelVideo/media/FilmRollMath.h"
#include "OrvelVideo/media/MediaTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

using orvel::MediaTime;
namespace FilmRollMath = orvel::FilmRollMath;

TEST(FilmRollMath, IndexFindsTheClipAndGivesBoundariesToTheLaterOne)
{
    const std::vector<double> durations{2, 3, 4};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The clips start at 0, 2 and 5 s and the roll ends at 9 s. The end itself, and a hair past
    // it, still belongs to the last clip, while 9.01 is outside.
    const std::pair<double, std::optional<std::size_t>> cases[] = {
        {0, 0},
        {-0.0, 0},
        {1.999, 0},
        {2, 1},
        {5, 2},
        {9, 2},
        {9.0000005, 2},
        {9.01, std::nullopt},
        {-1, std::nullopt},
        {nan, std::nullopt},
        {inf, std::nullopt},
    };
    for (const auto& [time, expected] : cases)
        EXPECT_EQ(FilmRollMath::index(time, durations), expected) << time;
    // An empty roll has no clip, even at time 0.
    EXPECT_EQ(FilmRollMath::index(0, {}), std::nullopt);
}

TEST(FilmRollMath, TickStepKeepsTicksSixtyFourPointsApart)
{
    // Scale times step is the gap in points: 320 gives 0.2 (64 points), while 100 gives 1 because
    // 0.5 would leave only 50. The step stops growing at 3600, so at 0.01 the ticks are 36 points
    // apart.
    const std::pair<double, double> cases[] = {{700, 0.1}, {320, 0.2},   {100, 1},     {64, 1},
                                               {1, 120},   {0.05, 1800}, {0.01, 3600}, {0, 3600}};
    for (const auto& [scale, step] : cases)
        EXPECT_EQ(FilmRollMath::tickStep(scale), step) << scale;
}

TEST(FilmRollMath, SnappedGivesTheFrameStartAtTheFrameTimescale)
{
    const MediaTime frame{1, 25};
    // 1.05 s × 25 is 26.25 frames, rounded down to 26.
    EXPECT_EQ(FilmRollMath::snapped(1.05, frame), (MediaTime{26, 25}));
    // Times before the start clamp to frame 0.
    EXPECT_EQ(FilmRollMath::snapped(-0.5, frame), (MediaTime{0, 25}));
    // The frame number is capped at the largest signed 32-bit integer.
    EXPECT_EQ(FilmRollMath::snapped(std::numeric_limits<double>::infinity(), frame),
              (MediaTime{2147483647, 25}));
    EXPECT_EQ(FilmRollMath::snapped(1e300, frame), (MediaTime{2147483647, 25}));
    // 0 / 0 is not a number: the largest frame, times a zero duration.
    EXPECT_EQ(FilmRollMath::snapped(0, MediaTime{0, 600}), (MediaTime{0, 600}));
    // NTSC frames stay exact: 1 s lies in frame 29 (29 × 1001 / 30000 = 0.9676 s).
    EXPECT_EQ(FilmRollMath::snapped(1.0, MediaTime{1001, 30000}), (MediaTime{29029, 30000}));
}

TEST(FilmRollMath, LabelWritesMillisecondTimecode)
{
    // Rounding to milliseconds comes before the split into fields, so 59.9996 carries into the
    // minute. Hours run on past 24, and negative or NaN times read as zero.
    const std::pair<double, const char*> cases[] = {
        {0, "00:00:00.000"},
        {-3, "00:00:00.000"},
        {61.5, "00:01:01.500"},
        {59.9996, "00:01:00.000"},
        {3600, "01:00:00.000"},
        {90061.25, "25:01:01.250"},
        {0.0005, "00:00:00.001"},
        {std::numeric_limits<double>::quiet_NaN(), "00:00:00.000"},
        {360000000, "100000:00:00.000"},
    };
    for (const auto& [time, text] : cases)
        EXPECT_EQ(FilmRollMath::label(time), text) << time;
}

TEST(MediaTime, CompareIsExactAcrossTimescales)
{
    EXPECT_EQ(orvel::compare({1, 25}, {2, 50}), std::strong_ordering::equal);
    // Equal in time, yet not ==, because the fields differ.
    EXPECT_NE((MediaTime{1, 25}), (MediaTime{2, 50}));
    EXPECT_EQ(orvel::compare({1001, 30000}, {1, 30}), std::strong_ordering::greater);
    EXPECT_EQ(orvel::compare({-1, 3}, {0, 1}), std::strong_ordering::less);
    // Products beyond 64 bits still compare exactly.
    const std::int64_t big = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(orvel::compare({big, 2147483647}, {big - 1, 2147483646}), std::strong_ordering::less);
    // A default MediaTime is no real time: it sorts after 5 s and ties with a zero timescale.
    EXPECT_EQ(orvel::compare({}, {5, 1}), std::strong_ordering::greater);
    EXPECT_EQ(orvel::compare({}, {3, 0}), std::strong_ordering::equal);
}

TEST(MediaTime, ArithmeticAndScaleConversion)
{
    // 25 and 30 share the timescale 150: 6/150 + 5/150.
    EXPECT_EQ(orvel::add({1, 25}, {1, 30}), (MediaTime{11, 150}));
    EXPECT_EQ(orvel::subtract({1, 25}, {1, 30}), (MediaTime{1, 150}));
    EXPECT_EQ(orvel::add({1, 25}, {}), MediaTime{});
    EXPECT_EQ(orvel::multiplied({1001, 30000}, 3), (MediaTime{3003, 30000}));
    // A product that overflows 64 bits gives the invalid time instead of wrapping.
    EXPECT_EQ(orvel::multiplied({std::numeric_limits<std::int64_t>::max(), 1}, 2), MediaTime{});
    // Timescales whose common multiple does not fit: the larger one, rounded.
    const MediaTime sum = orvel::add({1, 2147483647}, {1, 2147483646});
    EXPECT_EQ(sum.timescale, 2147483647);
    EXPECT_EQ(sum.value, 2);

    const std::pair<MediaTime, MediaTime> conversions[] = {
        {{1, 4}, {1, 2}},                                  // 0.5 ticks, away from zero
        {{-1, 4}, {-1, 2}},                                // -0.5 ticks
        {{1, 6}, {0, 2}},                                  // 0.333 ticks
        {{5, 10}, {300, 600}}, {{1001, 30000}, {20, 600}}, // 20.02
    };
    for (const auto& [from, to] : conversions)
        EXPECT_EQ(orvel::convertScale(from, to.timescale), to) << from.value << "/" << from.timescale;
    // A zero target timescale, or a value that overflows at the new one, also gives the invalid
    // time.
    EXPECT_EQ(orvel::convertScale({1, 1}, 0), MediaTime{});
    EXPECT_EQ(orvel::convertScale({std::numeric_limits<std::int64_t>::max(), 1}, 600), MediaTime{});

    EXPECT_EQ(MediaTime::fromSeconds(1.0 / 25, 60000), (MediaTime{2400, 60000}));
    EXPECT_EQ(MediaTime::fromSeconds(std::numeric_limits<double>::infinity(), 600), MediaTime{});
}
