#include "OrvelVideo/render/color/ColorSpaces.h"

#include <lcms2_plugin.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace orvel;

namespace {

std::uint32_t readBigEndian(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return std::uint32_t{bytes.at(at)} << 24 | std::uint32_t{bytes.at(at + 1)} << 16 |
           std::uint32_t{bytes.at(at + 2)} << 8 | std::uint32_t{bytes.at(at + 3)};
}

void writeBigEndian(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.at(at + std::size_t(i)) = std::uint8_t(value >> (24 - 8 * i));
}

// Where the tag with the signature starts in the profile's bytes.
std::size_t tagOffset(const std::vector<std::uint8_t>& bytes, std::uint32_t signature)
{
    const std::uint32_t count = readBigEndian(bytes, 128);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = 132 + std::size_t{i} * 12;
        if (readBigEndian(bytes, entry) == signature)
            return readBigEndian(bytes, entry + 4);
    }
    ADD_FAILURE() << "no such tag";
    return 0;
}

} // namespace

// A profile from a file whose description claims far more entries than its
// tag holds: it still opens, has no description, and Little CMS may not
// allocate more for it than the bound (it used to allocate and clear 200 MB
// for these 16 million entries).
TEST(ColorSpaces, AProfileReadFromBytesAllocatesWithinTheBound)
{
    const std::vector<std::uint8_t> sound = profileBytes(createProfile(adobeRgbColorSpace).get());
    ASSERT_FALSE(sound.empty());
    std::vector<std::uint8_t> inflated = sound;
    const std::size_t description = tagOffset(inflated, cmsSigProfileDescriptionTag);
    ASSERT_EQ(readBigEndian(inflated, description), std::uint32_t{cmsSigMultiLocalizedUnicodeType});
    writeBigEndian(inflated, description + 8, 0x00FC0001);

    const ProfileHandle named = openProfile(sound);
    ASSERT_TRUE(named);
    EXPECT_EQ(profileDescription(named.get()), "Adobe RGB (1998)");

    const ProfileHandle profile = openProfile(inflated);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profileDescription(profile.get()), "");

    const cmsContext context = cmsGetProfileContextID(profile.get());
    EXPECT_EQ(_cmsMalloc(context, cmsUInt32Number(maxProfileAllocation) + 1), nullptr);
    void* block = _cmsMalloc(context, 1 << 20);
    EXPECT_NE(block, nullptr);
    _cmsFree(context, block);
}
