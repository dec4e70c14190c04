/*
 * Tests the camera colour maths on the CPU, in double precision and without a GPU. It starts from
 * the single curves and gamut matrices, goes on to exposure, white balance, roll-off and
 * saturation, and ends with the uniform records that carry these settings to the kernels. Where a
 * published or exact value exists the test compares with it; elsewhere it checks a property such
 * as direction, order or a kept ratio.
 */
#include "OrvelVideo/media/CameraInputColor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

using namespace orvel;
using namespace orvel::camerainput;

// The makers' published code values of 18 % grey (and of black where they
// give one), and each curve's round trip.
TEST(CameraInputColor, PublishedGreyPointsAndRoundTrips)
{
    EXPECT_NEAR(slog3Encode(0.18), 420.0 / 1023.0, 1e-9); // S-Log3: 18 % grey at 10-bit code 420
    EXPECT_NEAR(slog3Decode(95.0 / 1023.0), 0.0, 1e-12);  // black at code 95
    EXPECT_NEAR(vlogEncode(0.18), 0.423, 5e-4);           // V-Log: 18 % grey at 42.3 %
    EXPECT_NEAR(vlogEncode(0.0), 0.125, 1e-12);           // black at 12.5 %
    EXPECT_NEAR(appleLogEncode(0.18), 0.4883,
                5e-4); // Apple Log: 18 % grey near 48.8 % (the curve's constants)
    EXPECT_NEAR(bt709Encode(0.18), 0.409, 1e-3);
    // The values run from below black to far above white, so the curves are met on more than one
    // of their segments. The tolerance grows with the value: at 20 it is twenty times that at 1.
    for (double linear : {-0.02, 0.0, 0.005, 0.05, 0.18, 0.9, 4.0, 20.0}) {
        EXPECT_NEAR(slog3Decode(slog3Encode(linear)), linear, 1e-9 * std::max(1.0, linear));
        EXPECT_NEAR(vlogDecode(vlogEncode(linear)), linear, 1e-9 * std::max(1.0, linear));
        EXPECT_NEAR(bt709Decode(bt709Encode(linear)), linear, 1e-12 * std::max(1.0, std::fabs(linear)));
        EXPECT_NEAR(srgbDecode(srgbEncode(linear)), linear, 1e-12 * std::max(1.0, std::fabs(linear)));
        if (linear >= -0.05) {
            EXPECT_NEAR(appleLogDecode(appleLogEncode(linear)), linear, 1e-9 * std::max(1.0, linear));
        }
    }
}

TEST(CameraInputColor, GamutMatricesKeepWhiteAndTheRec709Defaults)
{
    for (VideoInput profile : allVideoInputs) {
        // Equal channels come back unchanged only if each row of the matrix sums to 1, so a
        // neutral white must stay neutral for each profile.
        const Vec3 white = transformed(rgbToRgb(gamutOf(profile), rec709Primaries), {1, 1, 1});
        for (double c : white)
            EXPECT_NEAR(c, 1.0, 1e-9) << label(profile);
    }
    // Compared exactly: with default settings no rounding may creep in from a matrix multiplied by
    // its own inverse.
    EXPECT_EQ(inputMatrix(VideoInput::rec709, VideoInputSettings{}), identity);
    EXPECT_EQ(appleLog2PrepareMatrix(VideoInputSettings{}), identity);
    // A saturated S-Gamut3.Cine red lies outside Rec.709.
    const Vec3 red = transformed(rgbToRgb(sGamut3CinePrimaries, rec709Primaries), {1, 0, 0});
    // The matrix must not clamp: a value above 1 together with a negative green is how a colour
    // outside the smaller gamut is carried on to later steps.
    EXPECT_GT(red[0], 1.0);
    EXPECT_LT(red[1], 0.0);
}

TEST(CameraInputColor, AdjustmentsMoveTheWayTheirNamesSay)
{
    const Vec3 grey{0.18, 0.18, 0.18};
    VideoInputSettings s;
    s.exposure = 6;
    // Exposure counts in stops, so 6 multiplies by 2^6 = 64 and takes 0.18 to 11.52, while -6
    // divides by the same factor.
    EXPECT_NEAR(transformed(inputMatrix(VideoInput::rec709, s), grey)[1], 0.18 * 64, 1e-9);
    s.exposure = -6;
    EXPECT_NEAR(transformed(inputMatrix(VideoInput::rec709, s), grey)[1], 0.18 / 64, 1e-12);

    const Vec3 warm = transformed(whiteBalance(100, 0), grey);
    const Vec3 cool = transformed(whiteBalance(-100, 0), grey);
    // Only the direction and a least strength are fixed, so the white balance can be tuned without
    // breaking this test.
    EXPECT_GT(warm[0], warm[2] * 1.3);
    EXPECT_LT(cool[0], cool[2] * 0.9);
    const Vec3 magenta = transformed(whiteBalance(0, 100), grey);
    const Vec3 green = transformed(whiteBalance(0, -100), grey);
    // Positive tint puts green below both other channels and negative tint puts it above both.
    EXPECT_LT(magenta[1], std::min(magenta[0], magenta[2]));
    EXPECT_GT(green[1], std::max(green[0], green[2]));

    // Roll-off: identity at 0 and below the knee, monotonic and bounded above it.
    const Vec3 bright{3.0, 1.5, 0.3};
    EXPECT_EQ(rollOff(bright, shoulderOf(0)), bright);
    EXPECT_EQ(rollOff(grey, shoulderOf(1)), grey);
    double previous = 0;
    // Growing by a factor of 1.3, the input goes from 0.1 to about 42. The output must rise at
    // each step yet stay under 1, so bright highlights keep their order and never clip.
    for (double v = 0.1; v < 50; v *= 1.3) {
        const double out = rollOff({v, 0, 0}, shoulderOf(1))[0];
        EXPECT_GT(out, previous);
        EXPECT_LT(out, 1.0);
        previous = out;
    }
    const Vec3 rolled = rollOff(bright, shoulderOf(0.5));
    // All channels are scaled by one factor, so 1.5 / 3.0 stays 0.5. Rolling off each channel by
    // itself would change this ratio and shift the hue.
    EXPECT_NEAR(rolled[1] / rolled[0], 0.5, 1e-12); // hue kept

    // Saturation keeps luma; 0 is grey, 1 the identity.
    const Vec3 colour{0.6, 0.2, 0.1};
    const auto luma = [](const Vec3& c) {
        return rec709Luma[0] * c[0] + rec709Luma[1] * c[1] + rec709Luma[2] * c[2];
    };
    for (double saturation : {0.0, 0.5, 2.0})
        EXPECT_NEAR(luma(saturate(colour, saturation)), luma(colour), 1e-12);
    EXPECT_NEAR(saturate(colour, 0)[0], saturate(colour, 0)[2], 1e-12);
    EXPECT_EQ(saturate(colour, 1), colour);
}

TEST(CameraInputColor, TheRecordMatchesTheKernelsLayout)
{
    VideoInputSettings s;
    s.profile = VideoInput::vlog;
    s.rolloff = 0.5;
    s.saturation = 1.25;
    const CameraInputUniforms u = cameraInputUniforms(s);
    EXPECT_EQ(u.curve, static_cast<std::uint32_t>(Curve::vlog));
    // A roll-off of 0.5 starts the shoulder at 0.75.
    EXPECT_FLOAT_EQ(u.knee, 0.75f);
    EXPECT_FLOAT_EQ(u.headroom, 1.0f);
    EXPECT_FLOAT_EQ(u.saturation, 1.25f);
    EXPECT_EQ(u.matrix[3], 0.0f);
    // 48 bytes is the room of twelve floats, three rows of four, with matrix[3] as padding. The
    // kernel reads the record by position, so a field moved here has to move there too.
    EXPECT_EQ(offsetof(CameraInputUniforms, curve), 48u);
}

// Without adjustments the table's preparation only clamps: the same as
// decoding, the identity and encoding again.
TEST(CameraInputColor, NeutralPreparationIsTheClampOfTheRoundTrip)
{
    VideoInputSettings s;
    s.profile = VideoInput::appleLog2;
    EXPECT_EQ(prepareAppleLog2Uniforms(s).curve, preparePassThrough);
    // The codes reach a tenth beyond both ends, so the clamp is met at 0 and at 1.
    for (double code = -0.1; code <= 1.1; code += 0.01) {
        const double roundTrip = std::clamp(appleLogEncode(appleLogDecode(code)), 0.0, 1.0);
        EXPECT_NEAR(prepareAppleLog2({code, code, code}, s)[0], roundTrip, 1e-9) << code;
    }
    s.exposure = 0.1;
    // Even a small exposure must leave the pass-through and choose the real curve, as exposure has
    // to act on linear light.
    EXPECT_EQ(prepareAppleLog2Uniforms(s).curve, static_cast<std::uint32_t>(Curve::appleLog));
}
