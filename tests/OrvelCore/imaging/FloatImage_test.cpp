/*
 * Checks how a picture is turned upright for an orientation number and how image sizes are
 * validated. A tiny picture with a distinct red value in each pixel lets a flip be told from a
 * rotation by reading the samples back in row order.
 */
#include "OrvelCore/imaging/FloatImage.h"

#include <gtest/gtest.h>
#include <stdexcept>

using orvel::FloatImage;

namespace {

// A 3 x 2 picture whose red sample names the pixel: 10 * row + column.
FloatImage numbered()
{
    FloatImage image(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            image.pixel(x, y)[0] = float(10 * y + x);
    return image;
}

} // namespace

TEST(FloatImage, OrientationsTurnThePictureUpright)
{
    // Stored picture:   0  1  2
    //                  10 11 12
    // Each row lists the upright picture's red samples, row by row.
    struct Case {
        // Orientations 5 to 8 exchange width and height; 0 and 9 lie outside 1 to 8 and leave the
        // picture as stored. For 6 the stored bottom left sample, 10, comes first, which is a
        // quarter turn clockwise.
        int orientation;
        std::int64_t width, height;
        std::vector<float> upright;
    };
    const Case cases[] = {
        {1, 3, 2, {0, 1, 2, 10, 11, 12}}, {2, 3, 2, {2, 1, 0, 12, 11, 10}}, {3, 3, 2, {12, 11, 10, 2, 1, 0}},
        {4, 3, 2, {10, 11, 12, 0, 1, 2}}, {5, 2, 3, {0, 10, 1, 11, 2, 12}}, {6, 2, 3, {10, 0, 11, 1, 12, 2}},
        {7, 2, 3, {12, 2, 11, 1, 10, 0}}, {8, 2, 3, {2, 12, 1, 11, 0, 10}}, {0, 3, 2, {0, 1, 2, 10, 11, 12}},
        {9, 3, 2, {0, 1, 2, 10, 11, 12}},
    };
    const FloatImage stored = numbered();
    for (const auto& c : cases) {
        const FloatImage out = orvel::orientedImage(stored, c.orientation);
        ASSERT_EQ(out.width(), c.width) << c.orientation;
        ASSERT_EQ(out.height(), c.height) << c.orientation;
        std::vector<float> reds;
        for (std::int64_t y = 0; y < out.height(); ++y)
            for (std::int64_t x = 0; x < out.width(); ++x)
                reds.push_back(out.pixel(x, y)[0]);
        EXPECT_EQ(reds, c.upright) << "orientation " << c.orientation;
    }
}

TEST(FloatImage, RefusesSizesThatOverflow)
{
    EXPECT_THROW(FloatImage(-1, 4), std::length_error);
    // The pixel count would be 2^80, beyond 64 bits.
    EXPECT_THROW(FloatImage(std::int64_t(1) << 40, std::int64_t(1) << 40), std::length_error);
    // A zero side is accepted and gives an empty image.
    const FloatImage empty(0, 7);
    EXPECT_TRUE(empty.empty());
    // A pixel takes 16 bytes, four float channels.
    EXPECT_EQ(FloatImage(5, 4).byteCount(), 5u * 4u * 16u);
}
