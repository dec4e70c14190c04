#include "OrvelVideo/render/sources/QuickImagePreview.h"
#include "OrvelVideo/render/sources/RawDecoder.h"
#include "OrvelVideo/render/sources/RenderSource.h"
#include "PhotoFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

using namespace orvel;
using orvel::test::TempDir;

TEST(QuickImagePreview, ThumbnailsFitTheBoundAndStandUpright)
{
    TempDir dir;
    const auto pattern = test::gradientPattern(120, 80);
    test::writeJpeg(dir / "photo.jpg", 120, 80, pattern, {.orientation = 6});
    test::writeTiff(dir / "photo.tif", 120, 80, pattern, {.bits = 16});
    test::writeDng(dir / "camera.dng", 120, 80, pattern);
    struct Case {
        const char* name;
        std::int64_t bound, width, height;
    };
    for (const Case& c : {Case{"photo.jpg", 30, 20, 30},
                          {"photo.tif", 60, 60, 40},
                          {"camera.dng", 40, 40, 27},
                          {"photo.jpg", 500, 80, 120}}) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.bound);
        const std::optional<FloatImage> thumbnail = QuickImagePreview::load(dir / c.name, c.bound);
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ(thumbnail->width(), c.width);
        EXPECT_EQ(thumbnail->height(), c.height);
    }
    // The upright thumbnail has the upright picture's colours: its top right
    // is the stored top left (orientation 6 turns it a quarter right).
    const std::optional<FloatImage> turned = QuickImagePreview::load(dir / "photo.jpg", 40);
    EXPECT_NEAR(turned->pixel(turned->width() - 1, 0)[0], pattern(0, 0, 0), 0.05f);

    test::writeFile(dir / "broken.jpg", "no picture");
    EXPECT_FALSE(QuickImagePreview::load(dir / "broken.jpg", 64));
    EXPECT_FALSE(QuickImagePreview::load(dir / "photo.jpg", 0));
}

TEST(QuickImagePreview, UsesTheEmbeddedPreviewWhenItIsLargeEnough)
{
    TempDir dir;
    // A photograph whose embedded thumbnail is plain black, unlike its picture.
    test::writeJpeg(dir / "thumb.jpg", 40, 30, [](int, int, int c) { return c == 3 ? 1.0f : 0.0f; });
    test::writeJpeg(dir / "photo.jpg", 400, 300, [](int, int, int) { return 1.0f; });
    {
        auto image = Exiv2::ImageFactory::open((dir / "photo.jpg").string());
        image->readMetadata();
        Exiv2::ExifThumb(image->exifData()).setJpegThumbnail((dir / "thumb.jpg").string());
        image->writeMetadata();
    }
    const auto small = QuickImagePreview::load(dir / "photo.jpg", 40);
    ASSERT_TRUE(small);
    EXPECT_LT(small->pixel(10, 10)[0], 0.1f);
    // Asked for more than the thumbnail holds, the picture itself is decoded.
    const auto large = QuickImagePreview::load(dir / "photo.jpg", 200);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->width(), 200);
    EXPECT_GT(large->pixel(10, 10)[0], 0.9f);
}

TEST(QuickImagePreview, RawFilesUseAnyEmbeddedPreviewTheyCanRead)
{
    TempDir dir;
    const auto pattern = test::gradientPattern(120, 80);
    // The camera's preview is black but for a white block at its stored top
    // left, unlike the developed picture; the camera was turned a quarter.
    test::DngOptions options;
    options.orientation = 6;
    options.previewWidth = 60;
    options.previewHeight = 40;
    options.previewPattern = [](int x, int y, int) { return x < 10 && y < 10 ? 1.0f : 0.0f; };
    test::writeDng(dir / "camera.dng", 120, 80, pattern, options);

    const auto small = QuickImagePreview::load(dir / "camera.dng", 30);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width(), 20);
    EXPECT_EQ(small->height(), 30);
    EXPECT_GT(small->pixel(small->width() - 1, 0)[1], 0.9f); // the block, turned to the top right
    EXPECT_LT(small->pixel(0, small->height() - 1)[1], 0.05f);
    // Developing is slow, so a preview smaller than asked is still taken.
    const auto large = QuickImagePreview::load(dir / "camera.dng", 200);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->width(), 40);
    EXPECT_EQ(large->height(), 60);

    // A preview beyond the size limits is passed over for the picture itself.
    options.previewWidth = 16385;
    options.previewHeight = 1;
    test::writeDng(dir / "wide-preview.dng", 120, 80, pattern, options);
    EXPECT_FALSE(rawEmbeddedPreview(dir / "wide-preview.dng", 40));
    const auto developed = QuickImagePreview::load(dir / "wide-preview.dng", 40);
    ASSERT_TRUE(developed);
    EXPECT_EQ(developed->width(), 27);
    EXPECT_EQ(developed->height(), 40);
    EXPECT_GT(developed->pixel(13, 20)[1], 0.2f);

    // Neither a preview nor sensor data that can be read: none, not an error.
    test::writeDng(dir / "short.dng", 120, 80, pattern, {.stripPastEnd = true});
    EXPECT_FALSE(QuickImagePreview::load(dir / "short.dng", 40));
}
