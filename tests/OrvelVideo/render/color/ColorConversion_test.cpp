#include "OrvelVideo/render/color/ColorConversion.h"
#include "OrvelVideo/render/color/ColorSpaces.h"

#include <gtest/gtest.h>

using namespace orvel;

// An embedded profile whose colour space is grey, RGB, or a value no
// colour space has: only the matching one converts, and the others leave the
// pixels alone.
TEST(ColorConversion, OnlyAProfileOfThePicturesColourSpaceConverts)
{
    const std::vector<std::uint8_t> rgb = profileBytes(createProfile(adobeRgbColorSpace).get());
    std::vector<std::uint8_t> unknown = rgb;
    // The header's colour-space field (bytes 16 to 19), as a damaged file may have it.
    unknown[16] = 0xFE;
    unknown[17] = unknown[18] = unknown[19] = 0xFF;
    const struct {
        const char* name;
        const std::vector<std::uint8_t>& bytes;
        bool gray;
        bool converts;
    } cases[] = {
        {"RGB profile, RGB picture", rgb, false, true},
        {"RGB profile, grey picture", rgb, true, false},
        {"unknown colour space", unknown, false, false},
        {"unknown colour space, grey picture", unknown, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProfileHandle profile = openProfile(c.bytes);
        if (!profile) {
            EXPECT_FALSE(c.converts);
            continue;
        }
        FloatImage pixels(2, 1);
        pixels.pixel(0, 0)[0] = 0.5f;
        pixels.pixel(1, 0)[3] = 1.0f;
        const FloatImage before = pixels;
        EXPECT_EQ(convertToEngineEncoding(pixels, c.gray, profile.get()), c.converts);
        if (!c.converts) {
            EXPECT_EQ(std::vector<float>(pixels.data(), pixels.data() + 8),
                      std::vector<float>(before.data(), before.data() + 8));
        }
    }
}
