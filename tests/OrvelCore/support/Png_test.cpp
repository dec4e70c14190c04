/*
 * Checks the PNG functions by encoding small 8-bit images, reading their header back and decoding
 * them to four 8-bit channels per pixel. Layouts with 16-bit samples or a palette come from a test
 * fixture instead of the encoder. The last test expects PngError for oversized, cut off, foreign
 * and empty images.
 */
#include "OrvelCore/support/Png.h"

#include "tests/support/PngFixture.h"
#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Png, EightBitImagesRoundTripAndExpandToRgba)
{
    // Grey is copied to red, green and blue, and a missing alpha becomes 255: with two channels,
    // the pixel 9, 0 turns into 9, 9, 9, 0.
    struct Case {
        int channels;
        std::vector<std::uint8_t> samples; // 2 x 1 pixels
        std::vector<std::uint8_t> rgba;
    } cases[] = {
        {1, {0, 255}, {0, 0, 0, 255, 255, 255, 255, 255}},
        {2, {9, 0, 200, 128}, {9, 9, 9, 0, 200, 200, 200, 128}},
        {3, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 255, 4, 5, 6, 255}},
        {4, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const auto& c : cases) {
        auto bytes = orvel::encodePng8(2, 1, c.channels, c.samples.data());
        auto info = orvel::readPngInfo(bytes);
        EXPECT_EQ(info.width, 2u);
        EXPECT_EQ(info.height, 1u);
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.bitDepth, 8);
        auto image = orvel::decodePngRgba8(bytes);
        EXPECT_EQ(image.pixels, c.rgba) << c.channels;
    }
}

TEST(Png, OtherLayoutsComeOutAsEightBitRgba)
{
    using orvel::test::PngSpec;
    // A spec begins with width, height, PNG colour type and bit depth; type 4 is grey with alpha,
    // 6 is RGBA and 3 is a palette. Its function returns the samples of one pixel, so 0x1234 at x
    // = 0 comes out as 0x12.
    struct Case {
        const char* what;
        PngSpec spec;
        std::vector<std::uint8_t> rgba;
    } cases[] = {
        // 16-bit samples keep their high byte; no gamma is applied.
        {"16-bit grey + alpha",
         {2, 1, 4, 16, 0.45,
          [](auto x, auto) {
              return std::array<std::uint16_t, 4>{std::uint16_t(x ? 0xABCD : 0x1234), 0xFFFF, 0, 0};
          }},
         {0x12, 0x12, 0x12, 0xFF, 0xAB, 0xAB, 0xAB, 0xFF}},
        {"16-bit RGBA",
         {1, 1, 6, 16, 0,
          [](auto, auto) {
              return std::array<std::uint16_t, 4>{0x0100, 0x0200, 0x0300, 0x8000};
          }},
         {1, 2, 3, 0x80}},
        // The fixture's palette maps index i to (i, 255 - i, i / 2).
        {"palette",
         {2, 1, 3, 8, 0,
          [](auto x, auto) {
              // The sample is the palette index, here equal to x. Index 1 gives 1, 254, 0, since 1
              // / 2 rounds down.
              return std::array<std::uint16_t, 4>{std::uint16_t(x), 0, 0, 0};
          }},
         {0, 255, 0, 255, 1, 254, 0, 255}},
    };
    for (auto& c : cases) {
        auto decoded = orvel::decodePngRgba8(orvel::test::pngBytes(c.spec));
        EXPECT_EQ(decoded.pixels, c.rgba) << c.what;
    }
}

TEST(Png, BadInputIsRefused)
{
    std::vector<std::uint8_t> samples(8 * 8, 7);
    auto bytes = orvel::encodePng8(8, 8, 1, samples.data());
    EXPECT_THROW(orvel::decodePngRgba8(bytes, 4), orvel::PngError); // larger than allowed
    EXPECT_THROW(orvel::decodePngRgba8(bytes.substr(0, bytes.size() / 2)), orvel::PngError);
    EXPECT_THROW(orvel::readPngInfo("GIF89a"), orvel::PngError);
    EXPECT_THROW(orvel::encodePng8(0, 1, 1, samples.data()), orvel::PngError);
}

} // namespace
