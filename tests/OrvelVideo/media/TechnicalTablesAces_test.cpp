#include "OrvelVideo/media/TechnicalTables.h"
#include "OrvelVideo/media/TechnicalTablesAces.h"
#include "OrvelVideo/media/TechnicalTablesContent.h"

#include "OrvelCore/support/ResourceLocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using orvel::aces2::OutputTransform;
using orvel::camerainput::Vec3;

namespace {

const OutputTransform& transform()
{
    static const OutputTransform* const t = new OutputTransform();
    return *t;
}

} // namespace

// Points fixed by the reference transform's own design constants
// (ampas/aces-core, lib/Lib.Academy.Tonescale.ctl of the 2.0 release): for a
// 100-nit display the tone scale puts 18 % grey at 10 nits (its c_d =
// 10.013 nits grey target before the flare term), reaches the peak at
// r_hit = 128 (the "scene-referred value hitting the roof for SDR"), and
// black stays black; neutrals stay neutral through the colour appearance
// model (the reference discounts the ACES white).
TEST(Aces2OutputTransform, DesignPointsOfTheReference)
{
    const Vec3 grey = transform().displayLinear({0.18, 0.18, 0.18});
    EXPECT_NEAR(grey[0] * 100.0, 10.0, 0.02);
    EXPECT_NEAR(grey[1], grey[0], 1e-9);
    EXPECT_NEAR(grey[2], grey[0], 1e-9);
    EXPECT_NEAR(transform().tonescale(0.18), 10.0, 0.02);

    EXPECT_NEAR(transform().displayLinear({128, 128, 128})[1], 1.0, 1e-6);
    EXPECT_NEAR(transform().tonescale(128.0), 100.0, 1e-4);
    const Vec3 black = transform().rec709Code({0, 0, 0});
    for (double c : black)
        EXPECT_EQ(c, 0.0);
    // BT.1886 code value of 10 nits on a 100-nit display.
    EXPECT_NEAR(transform().rec709Code({0.18, 0.18, 0.18})[0], std::pow(0.1, 1.0 / 2.4), 1e-3);
}

// Values this port computed when it was written (double precision), kept to
// catch unintended changes to it; they are not from another implementation.
TEST(Aces2OutputTransform, RecordedColourPointsOfThisPort)
{
    struct Case {
        Vec3 aces;
        Vec3 code;
    };
    const Case cases[] = {
        {{1, 1, 1}, {0.721975252, 0.721975252, 0.721975252}},
        {{0.18, 0.05, 0.02}, {0.510769314, 0.109035552, 0.101940927}},
        {{0.02, 0.18, 0.05}, {0.0, 0.377903425, 0.261295471}},
        {{0.05, 0.02, 0.3}, {0.0, 0.110852036, 0.335099716}},
        {{2, 0.1, 0.1}, {1.0, 0.329483527, 0.408476997}},
    };
    for (const Case& c : cases) {
        const Vec3 got = transform().rec709Code(c.aces);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(got[i], c.code[i], 1e-6) << c.aces[0] << " " << c.aces[1] << " " << c.aces[2];
    }
}

TEST(Aces2OutputTransform, ChromaticityModelRoundTrips)
{
    const auto p = OutputTransform::jmhParams(orvel::camerainput::rec709Primaries);
    for (const Vec3 rgb : {Vec3{0.2, 0.5, 0.1}, Vec3{0.9, 0.1, 0.4}, Vec3{0.01, 0.02, 0.5}}) {
        const Vec3 back = OutputTransform::jmhToRgb(OutputTransform::rgbToJMh(rgb, p), p);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(back[i], rgb[i], 1e-9);
    }
    EXPECT_NEAR(OutputTransform::jToY(OutputTransform::yToJ(42.0, p), p), 42.0, 1e-9);
}

// The neutral table the build wrote: a grey ramp of Apple Log code values
// comes out grey and rising, and matches the rendering it was made from.
TEST(TechnicalTableContent, NeutralTableIsAGreyMonotonicRamp)
{
    const auto table = orvel::VideoTechnicalLUTs::read(orvel::resourceDirectory() / "TechnicalLUTs" /
                                                       "BMAppleLog2to70965.orvellut");
    ASSERT_EQ(table.dimension, orvel::technicaltables::shippedDimension);
    const int n = table.dimension;
    const auto& d = *table.data;
    double previous = -1.0;
    for (int i = 0; i < n; ++i) {
        const std::size_t at = 4 * ((static_cast<std::size_t>(i) * n + i) * n + i);
        EXPECT_GE(d[at], previous) << i;
        EXPECT_NEAR(d[at + 1], d[at], 1e-4);
        EXPECT_NEAR(d[at + 2], d[at], 1e-4);
        EXPECT_EQ(d[at + 3], 1.0f);
        previous = d[at];
    }
    const std::size_t probe = 4 * ((std::size_t{40} * n + 12) * n + 30);
    const Vec3 expected = orvel::technicaltables::neutralRendering(
        {30.0 / (n - 1), 12.0 / (n - 1), 40.0 / (n - 1)}, transform());
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(d[probe + c], expected[c], 1e-6);
}

// Every entry of both shipped tables is a finite code value of 0 ... 1.
TEST(TechnicalTableContent, ShippedTablesHoldCodeValuesOnly)
{
    for (const auto conversion : orvel::allVideoLog2Conversions) {
        const auto table =
            orvel::VideoTechnicalLUTs::read(orvel::resourceDirectory() / "TechnicalLUTs" /
                                            (std::string(orvel::technicalTable(conversion)) + ".orvellut"));
        for (float v : *table.data)
            ASSERT_TRUE(std::isfinite(v) && v >= 0.0f && v <= 1.0f)
                << orvel::technicalTable(conversion) << " " << v;
    }
}

TEST(TechnicalTableContent, DaylightRenderingIsWarmerThanTheNeutralOne)
{
    // Apple Log code of 18 % grey.
    const double greyCode = orvel::camerainput::appleLogEncode(0.18);
    const Vec3 neutral =
        orvel::technicaltables::neutralRendering({greyCode, greyCode, greyCode}, transform());
    const Vec3 daylight =
        orvel::technicaltables::daylightRendering({greyCode, greyCode, greyCode}, transform());
    EXPECT_GT(daylight[0] - daylight[2], neutral[0] - neutral[2] + 0.01);
    EXPECT_NEAR(neutral[0], neutral[2], 1e-6);
    EXPECT_EQ(orvel::technicaltables::daylightRendering({0, 0, 0}, transform())[1], 0.0);
}
