/*
 * Checks the inverse Cineon curve in two ways. The fixture tests write small curve files to a
 * temporary directory, have CineonStreamMapping expand them into a 65³ texture on the shared GPU
 * device, and read the texels back. The last test needs no device: it reads the curve resource
 * directly and checks its values.
 */
#include "OrvelCore/tables/CineonStreamMapping.h"

#include "OrvelCore/gpu/Gpu.h"
#include "OrvelCore/support/FileRead.h"
#include "OrvelCore/support/ResourceLocator.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>

namespace orvel {
namespace {

// Writes value(0) to value(samples - 1) as 32-bit floats, low byte first on any host; 65 samples
// make 260 bytes. The parameter is a plain function pointer, so only lambdas without captures fit.
std::string curveBytes(int samples, float (*value)(int))
{
    std::string bytes;
    for (int i = 0; i < samples; ++i) {
        const auto word = std::bit_cast<std::uint32_t>(value(i));
        for (int b = 0; b < 4; ++b)
            bytes.push_back(static_cast<char>((word >> (8 * b)) & 0xFF));
    }
    return bytes;
}

class CineonInverse : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so a machine without a device reports
    // a failure and not a null dereference.
    void SetUp() override
    {
        device = gpu::Device::shared();
        ASSERT_NE(device, nullptr);
    }
    const gpu::Device* device = nullptr;
    test::TempDir dir;
};

TEST_F(CineonInverse, EachChannelIsLookedUpAlongItsOwnAxis)
{
    // Multiples of 1/64 are exact in a float, which allows the exact comparisons below.
    test::writeFile(dir / "ramp.f32", curveBytes(65, [](int i) { return i / 64.0f; }));
    const gpu::ImageRef cube = CineonStreamMapping::loadInverseTexture(*device, dir / "ramp.f32");
    ASSERT_EQ(cube->width(), 65u);
    ASSERT_EQ(cube->height(), 65u);
    ASSERT_EQ(cube->depth(), 65u);
    EXPECT_EQ(cube->format(), gpu::PixelFormat::rgba32Float);
    EXPECT_EQ(cube->label(), "Recovered native Cineon inverse65");

    gpu::Queue queue(*device);
    const auto texels = cube->readFloats(queue);
    // Points with three different coordinates, such as (3, 17, 60), would expose swapped axes; 0
    // and 64 cover both ends.
    for (const auto [x, y, z] : {std::array{0, 0, 0}, std::array{64, 0, 0}, std::array{3, 17, 60},
                                 std::array{64, 64, 64}, std::array{10, 64, 1}}) {
        // Four floats per texel, x fastest: (3, 17, 60) is texel (60 * 65 + 17) * 65 + 3 = 254608.
        const float* t = &texels[((static_cast<std::size_t>(z) * 65 + y) * 65 + x) * 4];
        EXPECT_EQ(t[0], x / 64.0f);
        EXPECT_EQ(t[1], y / 64.0f);
        EXPECT_EQ(t[2], z / 64.0f);
        EXPECT_EQ(t[3], 1.0f);
    }
}

TEST_F(CineonInverse, RefusesFilesThatAreNot65Floats)
{
    // One sample short, one too many, and an empty file.
    for (int samples : {64, 66, 0}) {
        test::writeFile(dir / "bad.f32", curveBytes(samples, [](int) { return 0.5f; }));
        try {
            CineonStreamMapping::loadInverseTexture(*device, dir / "bad.f32");
            ADD_FAILURE() << samples << " samples were accepted";
        } catch (const FileReadError& error) {
            EXPECT_NE(std::string(error.what()).find("isn\u2019t in the correct format"), std::string::npos)
                << error.what();
        }
    }
    EXPECT_THROW(CineonStreamMapping::loadInverseTexture(*device, dir / "missing.f32"), FileReadError);
}

// The curve the build ships: Cineon code values 95 (reference black) and 685
// (reference white) must land on 0 and 1 between the samples.
TEST(CineonCurveResource, MapsReferenceBlackToZeroAndWhiteToOne)
{
    const std::string bytes = readFileBytes(resourceDirectory() / "Cineon" / "inverse-curve.f32");
    ASSERT_EQ(bytes.size(), 260u);
    float curve[65];
    std::memcpy(curve, bytes.data(), sizeof curve); // little-endian host
    // codeWhere needs a strictly rising curve: it makes the crossing unique and keeps the divisor
    // above zero.
    for (int i = 1; i < 65; ++i)
        ASSERT_GT(curve[i], curve[i - 1]) << i;
    // Finds the code value at which the curve reaches a linear value, interpolating between
    // samples. Samples lie 1023 / 64, about 15.98 codes, apart, so code 95 falls between samples 5
    // (79.9) and 6 (95.9). The -1 for a value never reached fails the checks below.
    const auto codeWhere = [&](float linear) {
        for (int i = 1; i < 65; ++i)
            if (curve[i] >= linear) {
                const float t = (linear - curve[i - 1]) / (curve[i] - curve[i - 1]);
                return (i - 1 + t) * 1023.0f / 64.0f;
            }
        return -1.0f;
    };
    EXPECT_NEAR(codeWhere(0.0f), 95.0f, 1.0f);
    EXPECT_NEAR(codeWhere(1.0f), 685.0f, 1.0f);
    EXPECT_LT(curve[0], 0.0f);   // below black: slightly negative, not clipped
    EXPECT_GT(curve[64], 10.0f); // code 1023 is far above white
}

} // namespace
} // namespace orvel
