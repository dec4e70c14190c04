/*
 * Checks the built-in film looks: their order, the shape of their tables and the colours in them.
 * Each look yields three 33-point tables, index 0 for under, 1 for normal and 2 for over exposure.
 * Two helpers find a look by id and the centre entry of a table; the colour tests compare lattice
 * entries with fixed numbers or with the formula worked out again in the test.
 */
#include "OrvelCore/tables/BuiltinLooks.h"

#include <gtest/gtest.h>

using orvel::BuiltinLooks;
using orvel::FilmLUT;

namespace {

// An unknown id throws, which fails the calling test with the id in the message. The result refers
// to an element of all(), so it relies on that list outliving the call.
const orvel::BuiltinLook& look(const std::string& id)
{
    for (const auto& candidate : BuiltinLooks::all())
        if (candidate.id == id)
            return candidate;
    throw std::runtime_error("no look " + id);
}

// Red runs fastest, then green, then blue. Index 16 of 0..32 is input 0.5 on each axis, so this is
// entry 16 + 33 * 544 = 17968, the exact middle of 35937.
const FilmLUT::Entry& midGrey(const FilmLUT& lut)
{
    return lut.rgba()[16 + 33 * (16 + 33 * 16)];
}

TEST(BuiltinLooks, ListsTheEightLooksInOrder)
{
    std::vector<std::string> ids;
    for (const auto& l : BuiltinLooks::all())
        ids.push_back(l.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"original", "orvel100", "portrait400", "chrome200", "night500",
                                             "softprint", "silver400", "silverfine"}));
    EXPECT_EQ(look("chrome200").category, "Color Positive");
    EXPECT_TRUE(look("silverfine").monochrome);
}

TEST(BuiltinLooks, EveryTableIsA33CubeOverTheUnitDomainWithOpaqueEntries)
{
    for (const auto& l : BuiltinLooks::all()) {
        const auto tables = l.tables();
        ASSERT_EQ(tables.size(), 3u) << l.id;
        for (const auto& t : tables) {
            EXPECT_EQ(t.title(), l.name);
            EXPECT_EQ(t.size(), 33);
            EXPECT_EQ(t.domainMin(), (FilmLUT::Rgb{0, 0, 0}));
            EXPECT_EQ(t.domainMax(), (FilmLUT::Rgb{1, 1, 1}));
            EXPECT_FALSE(t.nativeSampling());
            ASSERT_EQ(t.rgba().size(), 35937u);
            for (const auto& e : t.rgba()) {
                // ASSERT ends the test at the first bad entry; EXPECT could print a failure for
                // each of the 33³ entries.
                ASSERT_EQ(e[3], 1.0f) << l.id;
                for (int c = 0; c < 3; ++c)
                    ASSERT_TRUE(e[c] >= 0.0f && e[c] <= 1.0f) << l.id;
            }
        }
        EXPECT_NE(tables[0].textureIdentity(), tables[1].textureIdentity());
    }
    // Two calls to tables() give different identities, so code that caches textures by identity
    // must keep the tables it got instead of asking again.
    EXPECT_NE(look("orvel100").tables()[1].textureIdentity(), look("orvel100").tables()[1].textureIdentity());
}

TEST(BuiltinLooks, OriginalIsTheIdentity)
{
    // Steps of 1/32 are exact in a float, so exact comparison works: index 8 must hold 0.25.
    for (const auto& t : look("original").tables())
        for (int b = 0; b < 33; ++b)
            for (int g = 0; g < 33; ++g)
                for (int r = 0; r < 33; ++r)
                    ASSERT_EQ(t.rgba()[r + 33 * (g + 33 * b)],
                              (FilmLUT::Entry{float(r) / 32, float(g) / 32, float(b) / 32, 1.0f}));
}

TEST(BuiltinLooks, MidGreyFollowsExposure)
{
    const auto orvel = look("orvel100").tables();
    // Rows are the under, normal and over tables, columns red, green and blue. Green stays put
    // while red rises and blue falls with exposure. The tolerance just covers the rounding to four
    // decimals.
    const FilmLUT::Rgb expected[] = {
        {0.5281f, 0.5174f, 0.5067f}, {0.5385f, 0.5174f, 0.4962f}, {0.5503f, 0.5174f, 0.4845f}};
    for (int t = 0; t < 3; ++t)
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(midGrey(orvel[t])[ch], expected[t][ch], 6e-5f) << "table " << t << " channel " << ch;

    // Monochrome looks are neutral at normal exposure only: W = ∓0.012 tints
    // the under table cool and the over table warm.
    const auto silver = look("silver400").tables();
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_NEAR(midGrey(silver[1])[ch], 0.5139f, 6e-5f);
    EXPECT_LT(midGrey(silver[0])[0], midGrey(silver[0])[2]);
    EXPECT_GT(midGrey(silver[2])[0], midGrey(silver[2])[2]);
}

// The exposure shifts contrast by 0.035 and warmth by 0.006 a stop: at +2 EV
// chrome200 has contrast 1.26 and warmth 0.002, at −2 EV night500 0.97 and −0.039.
TEST(BuiltinLooks, ExposureShiftsContrastAndWarmth)
{
    // Mixes 68% of the input with 32% of a smoothstep, which leaves 0, 0.5 and 1 where they are.
    const auto curve = [](float x) { return 0.68f * x + 0.32f * x * x * (3 - 2 * x); };
    const auto expectRed = [&](const char* id, int table, float contrast, float warmth, float lift) {
        // Input (0.75, 0.5, 0.5): lattice point (24, 16, 16).
        const float r = 0.75f, g = 0.5f, b = 0.5f;
        const float s = look(id).saturation;
        const float y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
        // For this input y is 0.5 + 0.2126 * 0.25 = 0.55315. Contrast pivots around 0.5, and the
        // sum is clamped before the curve is applied.
        const float red = lift + 0.5f + contrast * (y + s * (r - y) + warmth * (0.7f * y + 0.3f) - 0.5f);
        const auto tables = look(id).tables();
        const auto& e = tables[static_cast<std::size_t>(table)].rgba()[24 + 33 * (16 + 33 * 16)];
        EXPECT_NEAR(e[0], curve(std::clamp(red, 0.0f, 1.0f)), 1e-6f) << id;
    };
    expectRed("chrome200", 2, 1.26f, 0.002f, -0.025f);
    expectRed("night500", 0, 0.97f, -0.039f, 0.025f);
    EXPECT_EQ(curve(0.5f), 0.5f);
}

} // namespace
