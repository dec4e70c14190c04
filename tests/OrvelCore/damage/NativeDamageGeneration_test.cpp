/*
 * Checks the damage generator against independent replays: expected values come from
 * std::mt19937_64, from a second copy of the generator, or from the arithmetic written out in the
 * test. The random stream is the shared state throughout, since uniform draws, normal samples,
 * asset selection and per-patch parameters consume one sequence. Most tests therefore copy the
 * generator first, run the code, repeat the expected draws on the copy and compare the two states.
 * A draw added, dropped or moved shifts every later value and fails here, even if the result still
 * looks plausible.
 */
#include "OrvelCore/damage/NativeDamageGeneration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace orvel {
namespace {

using NativeDamageGeneration::AssetSelection;
using NativeDamageGeneration::Quota;
using NativeDamageGeneration::SizeClass;

// A copy of `rng` advanced by `draws` outputs.
NativeDamageMT64 advanced(NativeDamageMT64 rng, int draws)
{
    // Steps the by-value parameter, so the caller's generator stays where it was. Zero draws give
    // back an equal copy.
    for (int i = 0; i < draws; ++i)
        rng.next();
    return rng;
}

// ---- Generator

TEST(NativeDamageMT64, MatchesTheReferenceGenerator)
{
    // The published outputs of MT19937-64 seeded with 5489 by
    // init_genrand64: the first five and the 10000th.
    NativeDamageMT64 standard(5489);
    const std::uint64_t first[] = {14514284786278117030ull, 4620546740167642908ull, 13109570281517897720ull,
                                   17462938647148434322ull, 355488278567739596ull};
    for (std::uint64_t expected : first)
        EXPECT_EQ(standard.next(), expected);
    std::uint64_t value = 0;
    // Starts at 5 because the loop above has used five outputs; the last pass, i = 9999, leaves
    // the 10000th in value.
    for (int i = 5; i < 10000; ++i)
        value = standard.next();
    EXPECT_EQ(value, 9981545732273789042ull);

    // Well past two regenerations of the state, for seeds at the edges.
    for (std::uint32_t seed : {0u, 1u, 5489u, 0x9E3779B9u, 0xFFFFFFFFu}) {
        NativeDamageMT64 ours(seed);
        std::mt19937_64 reference(seed);
        // The state has 312 words, so outputs from 937 onwards come from the fourth batch, and a
        // mistake in regenerating the state has room to show.
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(ours.next(), reference()) << "seed " << seed << " output " << i;
    }
}

// The unit value is not half-open: rounding to float can give exactly 1, so code that scales it to
// an index has to allow for the upper end.
TEST(NativeDamageMT64, UnitFloatRoundsToSinglePrecision)
{
    EXPECT_EQ(nativeDamageUnit(0), 0.0f);
    EXPECT_EQ(nativeDamageUnit(std::numeric_limits<std::uint64_t>::max()), 1.0f); // rounds up to 2^64
    EXPECT_EQ(nativeDamageUnit(std::uint64_t(1) << 63), 0.5f);
    NativeDamageMT64 rng(7);
    // A temporary generator with the same seed supplies the raw first output, so rng itself has
    // not moved when unitFloat() draws it.
    const std::uint64_t first = NativeDamageMT64(7).next();
    // The integer is rounded twice, to double and then to float, and the comparison is exact.
    // Converting straight to float could differ in the last bit for some outputs.
    EXPECT_EQ(rng.unitFloat(), static_cast<float>(static_cast<double>(first) / 0x1p64));
}

// Replays the masking method by hand: take the low bits of an output and draw again while they
// exceed the span. Both the values and the number of outputs consumed have to match, since
// rejected draws move the stream too.
TEST(NativeDamageMT64, ClosedIntRejectsOutOfRangeValues)
{
    // The spans cover both kinds of range. 0...3 fills its mask of 3 and never rejects, while
    // 0...4 needs mask 7 and rejects 5, 6 and 7. The negative lower bounds exercise the unsigned
    // arithmetic.
    struct Case {
        std::int32_t lower, upper;
    } cases[] = {{0, 3}, {0, 4}, {-3, 2}, {10, 11}, {0, 9}, {-100, 1000}};
    for (const auto& c : cases) {
        NativeDamageMT64 rng(2024);
        std::mt19937_64 reference(2024);
        for (int round = 0; round < 200; ++round) {
            // Subtracts as unsigned, so -3...2 gives 5 and a range wider than the largest int32
            // does not overflow.
            const std::uint32_t span = std::uint32_t(c.upper) - std::uint32_t(c.lower);
            std::uint32_t mask = 1;
            // Grows the mask to the smallest run of one bits that covers the span: for 0...9 it
            // goes 1, 3, 7, 15.
            while (mask < span)
                mask = mask * 2 + 1;
            std::uint32_t v;
            do
                v = std::uint32_t(reference()) & mask;
            while (v > span);
            // Adds modulo 2^32 and converts back to signed: lower -3 with v = 4 gives 1.
            ASSERT_EQ(rng.closedInt(c.lower, c.upper), std::int32_t(std::uint32_t(c.lower) + v))
                << c.lower << "..." << c.upper << " round " << round;
        }
        // After 200 rounds the next raw outputs agree only if both sides consumed the same number,
        // rejected ones included.
        EXPECT_EQ(rng.next(), reference()) << "draws taken for " << c.lower << "..." << c.upper;
    }

    NativeDamageMT64 rng(3);
    const NativeDamageMT64 fresh = rng;
    EXPECT_EQ(rng.closedInt(5, 5), 5);
    EXPECT_EQ(rng, fresh) << "equal bounds take no draw";
    // The value is ignored; this call is made for its effect on the state.
    rng.closedInt(0, 3);
    EXPECT_EQ(rng, advanced(fresh, 1)) << "a span of four never rejects";
    // rng has taken one draw by now, so this is the second output of the seed, the one the next
    // call will use.
    const std::uint64_t draw = advanced(fresh, 1).next();
    // The full int32 range is a case of its own: the low 32 bits come back as they are, without
    // the lower bound being added as in the replay above.
    EXPECT_EQ(
        rng.closedInt(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()),
        std::int32_t(std::uint32_t(draw)));
}

// ---- Normal samples

TEST(NativeDamageNormal, KeepsTheSecondValueOfEachPair)
{
    // Samples come in pairs from one accepted point. The first call returns one value and stores
    // the other in spare; the second call returns the stored one and empties it.
    NativeDamageMT64 rng(11);
    const NativeDamageMT64 start = rng;
    NativeDamageNormal normal;
    const float first = normal.sample(0.5f, 2.0f, rng);
    ASSERT_TRUE(normal.spare.has_value());
    // Copied now because the next sample() clears it.
    const float spare = *normal.spare;
    const NativeDamageMT64 afterFirst = rng;
    const float second = normal.sample(0.5f, 2.0f, rng);
    EXPECT_EQ(rng, afterFirst) << "the second value takes no draw";
    EXPECT_FALSE(normal.spare.has_value());
    // The spare is kept as a standard normal value. Mean and deviation are applied when it is
    // handed out, so a spare made under one pair of settings takes the settings of the call that
    // uses it.
    EXPECT_EQ(second, std::fma(spare, 2.0f, 0.5f));

    // The first value from the accepted pair of draws (polar method).
    NativeDamageMT64 replay = start;
    int draws = 0;
    float u, v, s;
    // Repeats until the point lies in the unit circle and is not the origin, where log(s) / s
    // would have no finite value. s = 1 is accepted and gives a factor of zero.
    do {
        // Maps the unit range onto -1...1. u has to be drawn before v, or the two values of the
        // pair swap.
        u = std::fma(replay.unitFloat(), 2.0f, -1.0f);
        v = std::fma(replay.unitFloat(), 2.0f, -1.0f);
        s = std::fma(u, u, v * v);
        draws += 2;
    } while (s > 1.0f || s == 0.0f);
    EXPECT_EQ(replay, afterFirst) << draws << " draws";
    // The checks below are exact, so the factor is built in float in this order: log times -2,
    // then the division by s, then the root.
    const float factor = std::sqrt((std::log(s) * -2.0f) / s);
    EXPECT_EQ(first, std::fma(u * factor, 2.0f, 0.5f));
    // v goes to the spare without mean or deviation, while u became the returned value above.
    EXPECT_EQ(spare, v * factor);
}

// A statistical check on a fixed seed, so it gives the same answer on every run. The standard
// error of the mean is 0.2 / sqrt(20000), about 0.0014, which puts the 0.01 tolerance near seven
// standard errors.
TEST(NativeDamageNormal, SamplesHaveTheAskedMeanAndSpread)
{
    NativeDamageMT64 rng(99);
    NativeDamageNormal normal;
    double sum = 0, squares = 0;
    constexpr int count = 20000;
    for (int i = 0; i < count; ++i) {
        const double x = normal.sample(-0.2f, 0.2f, rng);
        sum += x;
        squares += x * x;
    }
    const double mean = sum / count;
    EXPECT_NEAR(mean, -0.2, 0.01);
    // The deviation comes from the mean of the squares less the square of the mean.
    EXPECT_NEAR(std::sqrt(squares / count - mean * mean), 0.2, 0.01);
}

// ---- Selection

TEST(NativeDamageGeneration, SelectionQuotas)
{
    // Each row is one call of select() with the result worked out by hand. In the row with weights
    // 1, 0.5, 0 the target is 12 and the weighted parts 12, 6 and 0 add up to the denominator 18.
    // The first class gets 12 * 12 / 18 = 8; the second would get 6 * 12 / 18 = 4 but has three
    // assets.
    struct Case {
        const char* what;
        float amount;
        float balance;
        bool jitter, freeze;
        std::vector<SizeClass> classes;
        // Patches already present. They use up part of the target and shift the ordinals of the
        // new ones.
        std::int64_t existing;
        // The target is the amount cut down to a whole number, so 6.9 gives 6.
        std::int64_t target, denominator;
        // One entry per class: requested is the class's own share, admitted what still fits under
        // the target. With 3 existing and a target of 10 there is room for 7, so requests of 5 and
        // 5 admit 5 and then 2.
        std::vector<std::int64_t> requested, admitted;
    } cases[] = {
        {"one class caps at its assets", 10, 1, false, false, {{100, 4}}, 0, 10, 10, {4}, {4}},
        {"balance 0 leaves the first class",
         6.9f,
         0,
         false,
         false,
         {{1, 9}, {2, 9}, {3, 9}},
         0,
         6,
         6,
         {6, 0, 0},
         {6, 0, 0}},
        {"weights 1, 0.5, 0",
         12,
         0.5f,
         false,
         false,
         {{1, 20}, {2, 3}, {3, 5}},
         0,
         12,
         18,
         {8, 3, 0},
         {8, 3, 0}},
        {"equal weights share the target",
         10,
         1,
         false,
         false,
         {{1, 24}, {2, 24}, {3, 24}, {4, 24}},
         0,
         10,
         40,
         {2, 2, 2, 2},
         {2, 2, 2, 2}},
        {"admitted stops at the target", 10, 1, false, false, {{1, 8}, {2, 8}}, 3, 10, 20, {5, 5}, {5, 2}},
        {"freeze takes the amount as it is", 8, 1, true, true, {{1, 30}}, 0, 8, 8, {8}, {8}},
    };
    for (const auto& c : cases) {
        NativeDamageMT64 rng(5);
        const auto result = NativeDamageGeneration::select(c.amount, 1, c.balance, c.jitter, c.freeze,
                                                           c.classes, c.existing, rng);
        EXPECT_EQ(result.targetCount, c.target) << c.what;
        EXPECT_EQ(result.integerWeightDenominator, c.denominator) << c.what;
        // Fatal, because the loop below indexes the quotas by class.
        ASSERT_EQ(result.quotas.size(), c.classes.size()) << c.what;
        std::int64_t total = 0;
        for (std::size_t l = 0; l < c.classes.size(); ++l) {
            const Quota& q = result.quotas[l];
            EXPECT_EQ(q.ordinal, std::int64_t(l));
            EXPECT_EQ(q.nativeKey, c.classes[l].nativeKey);
            // No row has jitter in force: it is off, or freeze overrides it. The jittered amount
            // is then the target itself.
            EXPECT_EQ(q.jitteredAmount, c.target) << c.what;
            EXPECT_EQ(q.requested, c.requested[l]) << c.what << " class " << l;
            EXPECT_EQ(q.admitted, c.admitted[l]) << c.what << " class " << l;
            total += q.admitted;
        }
        ASSERT_EQ(std::int64_t(result.assets.size()), total) << c.what;
        for (std::size_t k = 0; k < result.assets.size(); ++k) {
            const AssetSelection& a = result.assets[k];
            // New ordinals continue after the existing patches: with 3 present and 7 admitted they
            // run from 3 to 9.
            EXPECT_EQ(a.ordinal, c.existing + std::int64_t(k));
            // sizeClassOrdinal is the position in the list passed in, while nativeSizeKey is the
            // key stored at that position; the two are not interchangeable.
            const auto& sizeClass = c.classes[std::size_t(a.sizeClassOrdinal)];
            EXPECT_EQ(a.nativeSizeKey, sizeClass.nativeKey);
            // Checks the range alone, as the index depends on the draws. The next test replays
            // those exactly.
            EXPECT_TRUE(a.index >= 0 && a.index < sizeClass.assetCount);
        }
    }
}

// Fixes the order of the draws. A class finishes its jitter and index draws before the next class
// starts, so reordering the work inside select() changes the patches a seed produces.
TEST(NativeDamageGeneration, SelectionDrawsInItsFixedOrder)
{
    const std::vector<SizeClass> classes = {{1, 5}, {2, 1}, {3, 7}};
    NativeDamageMT64 rng(77);
    NativeDamageMT64 replay = rng;
    const auto result = NativeDamageGeneration::select(9, 1, 1, true, false, classes, 0, rng);
    // Per class: the jitter draw, then one index draw per admitted patch
    // (none for the class of a single asset).
    std::size_t next = 0;
    for (std::size_t l = 0; l < classes.size(); ++l) {
        // With a target of 9 the jitter range is 4...9; with a target of 3, further down, it is
        // 1...3. The lower end is half the target, rounded down.
        EXPECT_EQ(result.quotas[l].jitteredAmount, replay.closedInt(4, 9)) << "class " << l;
        for (std::int64_t k = 0; k < result.quotas[l].admitted; ++k, ++next) {
            const std::int64_t expected =
                classes[l].assetCount == 1 ? 0 : replay.closedInt(0, std::int32_t(classes[l].assetCount - 1));
            // at() throws if fewer assets came back than the quotas promise, instead of reading
            // past the end.
            EXPECT_EQ(result.assets.at(next).index, expected);
        }
    }
    EXPECT_EQ(next, result.assets.size());
    EXPECT_EQ(rng, replay);

    // A class of weight 0 still takes its jitter draw.
    NativeDamageMT64 only(78);
    NativeDamageMT64 expected = only;
    const auto first = NativeDamageGeneration::select(3, 1, 0, true, false, classes, 0, only);
    expected.closedInt(1, 3);
    // Balance 0 puts the whole weight on the first class, whose five assets give the index range
    // 0...4.
    for (std::int64_t k = 0; k < first.quotas[0].admitted; ++k)
        expected.closedInt(0, 4);
    // One jitter draw for each of the two classes of weight 0, with no index draws after them.
    expected.closedInt(1, 3);
    expected.closedInt(1, 3);
    EXPECT_EQ(only, expected);
    EXPECT_EQ(first.quotas[1].admitted + first.quotas[2].admitted, 0);

    // Nothing to add: no quotas, no draws.
    NativeDamageMT64 full(79);
    const NativeDamageMT64 untouched = full;
    // The target of 5 is already met by 5 existing patches. The target is still reported, though
    // nothing is selected.
    const auto none = NativeDamageGeneration::select(5, 1, 1, true, false, classes, 5, full);
    EXPECT_TRUE(none.quotas.empty() && none.assets.empty());
    EXPECT_EQ(none.targetCount, 5);
    EXPECT_EQ(full, untouched);
}

// The last argument of select() lets the caller replace a drawn index. The draw is still taken
// first, so the stream moves as it would without the callback.
TEST(NativeDamageGeneration, FrozenIndexReplacesTheDrawnOne)
{
    NativeDamageMT64 rng(1);
    NativeDamageMT64 replay = rng;
    std::vector<std::pair<std::int64_t, std::int64_t>> calls;
    const auto result = NativeDamageGeneration::select(3, 5, 1, true, true, {{9, 6}}, 1, rng,
                                                       [&](std::int64_t ordinal, std::int64_t drawn) {
                                                           calls.emplace_back(ordinal, drawn);
                                                           // Gives 10 and 20 although the class has six assets.
                                                           // The returned index is used as it is, so keeping it
                                                           // in range is the callback's job.
                                                           return ordinal * 10;
                                                       });
    // Frozen: the temporal multiplier and the jitter are ignored.
    EXPECT_EQ(result.targetCount, 3);
    ASSERT_EQ(result.assets.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(calls[k].first, std::int64_t(k) + 1);
        EXPECT_EQ(calls[k].second, replay.closedInt(0, 5)) << "the index is still drawn";
        EXPECT_EQ(result.assets[k].index, (std::int64_t(k) + 1) * 10);
    }
    // The replay held two index draws and no jitter draw, so freezing takes the jitter draw out of
    // the stream as well.
    EXPECT_EQ(rng, replay);
}

TEST(NativeDamageGeneration, NegativeCounterAndCacheHash)
{
    // 10 * 0.29 is about 2.9 and is cut to 2, not rounded to 3.
    EXPECT_EQ(NativeDamageGeneration::initialNegativeCounter(10, 0.29f), 2);
    EXPECT_EQ(NativeDamageGeneration::initialNegativeCounter(10, 1.0f), 10);
    EXPECT_EQ(NativeDamageGeneration::initialNegativeCounter(7, 0.0f), 0);

    // consumeInverse() lowers the counter first and answers whether it is still above zero. From 3
    // the counter goes 2, 1, 0 and the answers are true, true, false.
    struct Case {
        std::int64_t start;
        std::vector<bool> inverses;
    } cases[] = {{1, {false}}, {3, {true, true, false}}, {0, {false, false}}, {2, {true, false, false}}};
    for (const auto& c : cases) {
        std::int64_t counter = c.start;
        for (std::size_t k = 0; k < c.inverses.size(); ++k)
            EXPECT_EQ(NativeDamageGeneration::consumeInverse(counter), c.inverses[k])
                << c.start << " call " << k;
        // The counter falls by one on each call, also past zero: two calls from 0 leave -2.
        EXPECT_EQ(counter, c.start - std::int64_t(c.inverses.size()));
    }

    // The floats lose their fractions before they are scaled: 3.9 counts as 3 * 10, 4.5 as 4 *
    // 1000 and 6.99 as 6 * 10000. The integer 2 is scaled by a million and the 5 is added as it
    // is.
    EXPECT_EQ(NativeDamageGeneration::cacheHash(5, 2, 3.9f, 4.5f, 6.99f),
              5u + 2000000u + 30u + 4000u + 60000u);
    EXPECT_EQ(NativeDamageGeneration::cacheHash(~0ull, 0, 1, 0, 0), 9u); // wraps
}

// ---- Options

TEST(NativeDamageBundleOptions, KindsOptionsAndFlips)
{
    using namespace NativeDamageBundleOptions;
    // Raw names are matched with their case, so "Dust" finds nothing and the result is empty, not
    // an error.
    EXPECT_EQ(kindFromRawValue("hairs"), Kind::hairs);
    EXPECT_EQ(kindFromRawValue("Dust"), std::nullopt);
    for (Kind kind : allKinds)
        EXPECT_EQ(kindFromRawValue(rawValue(kind)), kind);

    const Options dust = options(Kind::dust), scratches = options(Kind::scratches);
    EXPECT_EQ(dust, options(Kind::hairs));
    EXPECT_EQ(dust, (Options{true, true, true, true}));
    EXPECT_EQ(scratches, (Options{true, true, false, false}));
    EXPECT_TRUE(scratches.usesIdentityWarpMatrix());
    EXPECT_FALSE(dust.usesIdentityWarpMatrix());
    const std::array<float, 8> corners = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(dust.effectiveWarpCorners(corners), corners);
    // With the identity warp the given corners are dropped and zeros returned, so drawn corner
    // offsets have no effect on scratches.
    EXPECT_EQ(scratches.effectiveWarpCorners(corners), (std::array<float, 8>{}));
    // One byte per flag in the order of the members, 1 for true.
    EXPECT_EQ((Options{false, true, true, false}).patchStateBytes48to4B(),
              (std::array<std::uint8_t, 4>{1, 0, 1, 0}));
    const auto generator = scratches.parameterGeneratorOptions();
    EXPECT_TRUE(generator.scaleX && generator.scaleY && !generator.rotate);

    // The code is read as two bits: the higher sets the first member, the lower the second, so
    // code 2 gives {true, false}.
    const Flip expected[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    for (int code = 0; code < 4; ++code)
        EXPECT_EQ(flip(code), expected[code]) << code;
}

// ---- Per-patch parameters

TEST(NativeDamageParameterGenerator, DrawsInItsFixedOrder)
{
    // Replays one patch draw by draw, with and without rotation. The order is five uniform values,
    // eight warp samples, the angle if asked for, and the flip code last.
    for (bool rotate : {false, true}) {
        NativeDamageMT64 rng(31);
        NativeDamageMT64 replay = rng;
        NativeDamageParameterGenerator generator;
        std::int64_t counter = 2;
        const NativeDamageParameterGenerator::Options options{true, false, rotate};
        const auto p = generator.draw(0.8f, 0.6f, 0.4f, options, counter, rng);

        // Position takes d[0] and d[1], opacity d[2] and the horizontal scale d[3]. The fifth
        // value is drawn although scaleY is off, so switching the option does not shift later
        // values.
        std::uint64_t d[5];
        for (auto& draw : d)
            draw = replay.next();
        // Warp and angle use separate samplers. A shared one could hand a warp spare to the angle
        // and change the number of draws.
        NativeDamageNormal warp, angle;
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(p.warpCorners[k], warp.sample(-0.2f, 0.2f, replay)) << k;
        // Without rotation the angle takes no draw at all, so this option does change what follows
        // in the stream.
        EXPECT_EQ(p.angle, rotate ? angle.sample(0, 1, replay) : 0.0f);
        const int flip = replay.closedInt(0, 3);
        EXPECT_EQ(rng, replay) << "rotate " << rotate;

        EXPECT_TRUE(p.inverse);
        EXPECT_EQ(counter, 1);
        EXPECT_EQ(p.position, (std::array<float, 2>{nativeDamageUnit(d[0]), nativeDamageUnit(d[1])}));
        // The uniform value runs over 0.7...1 of the given opacity, here 0.42 to 0.6. The scale
        // below runs over 0.4...1 of its own, here 0.32 to 0.8.
        EXPECT_EQ(p.opacity, 0.6f * std::fma(0.3f, nativeDamageUnit(d[2]), 0.7f));
        EXPECT_EQ(p.scale[0], 0.8f * std::fma(0.6f, nativeDamageUnit(d[3]), 0.4f));
        EXPECT_EQ(p.scale[1], 1.0f) << "scaleY off";
        EXPECT_EQ(p.chromaticity, 0.4f);
        EXPECT_EQ(p.verticalFlip, flip >= 2);
        EXPECT_EQ(p.horizontalFlip, flip % 2 == 1);
        EXPECT_FALSE(generator.warpNormal().spare.has_value()) << "eight values use up four pairs";
        EXPECT_EQ(generator.angleNormal().spare.has_value(), rotate);
    }
}

// The generator keeps its angle sampler between patches, so the second patch's angle is the value
// left over from the first. A new generator per patch would give other angles from the same
// stream.
TEST(NativeDamageParameterGenerator, AngleSpareCarriesToTheNextPatch)
{
    NativeDamageMT64 rng(8);
    NativeDamageParameterGenerator generator;
    std::int64_t counter = 0;
    const NativeDamageParameterGenerator::Options options{true, true, true};
    generator.draw(1, 1, 1, options, counter, rng);
    // Reading the spare relies on rotate being on: one angle was sampled, so its partner is
    // waiting.
    const float spare = *generator.angleNormal().spare;
    const auto second = generator.draw(1, 1, 1, options, counter, rng);
    EXPECT_EQ(second.angle, spare);
    EXPECT_FALSE(generator.angleNormal().spare.has_value());
    EXPECT_FALSE(second.inverse);

    // Opacity and chromaticity are replaced; the other members, drawn values included, stay as
    // they were.
    const auto frozen = NativeDamageParameterGenerator::frozenAppearance(second, 0.25f, 0.5f);
    auto expected = second;
    expected.opacity = 0.25f;
    expected.chromaticity = 0.5f;
    EXPECT_EQ(frozen, expected);
}

TEST(NativeDamageParameterGenerator, ViewportMapping)
{
    // In the third row position 0.5 less origin 0.25, over size 0.5, gives 0.5 across, and 0.5
    // less 0.5 gives 0 down. The first two rows show the effect of the source: scales are
    // unchanged at 3840 by 2160 and halved at 1920 by 1080.
    struct Case {
        std::array<float, 2> position, scale, source, origin, size;
        std::array<float, 2> mappedPosition, mappedScale;
        float viewportScale;
    } cases[] = {
        {{0.3f, 0.6f},
         {0.5f, 0.25f},
         {3840, 2160},
         {0, 0},
         {1, 1},
         {0.3f, 0.6f},
         {0.5f, 0.25f},
         3840.0f / 2160.0f},
        {{0.5f, 0.5f}, {1, 1}, {1920, 1080}, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0.5f, 0.5f}, 1.0f / 0.5625f},
        {{0.5f, 0.5f}, {1, 2}, {480, 960}, {0.25f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0}, {0.5f, 1}, 0.25f / 0.25f},
    };
    for (const auto& c : cases) {
        const auto v =
            NativeDamageParameterGenerator::viewport(c.position, c.scale, c.source, c.origin, c.size);
        for (int k = 0; k < 2; ++k) {
            EXPECT_FLOAT_EQ(v.position[k], c.mappedPosition[k]);
            EXPECT_FLOAT_EQ(v.scale[k], c.mappedScale[k]);
        }
        EXPECT_FLOAT_EQ(v.viewportScale, c.viewportScale);
    }
}

} // namespace
} // namespace orvel
