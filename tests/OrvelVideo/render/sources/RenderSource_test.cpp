/*
 * Checks what opening a photograph yields, using small pictures that the tests write into a
 * temporary directory. The first test builds a JPEG in two steps, pixels and profile through the
 * fixture and then metadata through Exiv2, before opening it. The second covers profile names,
 * HEIF orientation, a source wrapped around a video frame and the message for a missing file.
 */
#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/render/color/ColorSpaces.h"
#include "OrvelVideo/render/sources/MetadataReader.h"
#include "OrvelVideo/render/sources/RenderSource.h"
#include "PhotoFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

using namespace orvel;
using orvel::test::TempDir;

TEST(RenderSource, PhotographOpensUprightWithItsMetadata)
{
    TempDir dir;
    const auto path = dir / "photo.jpg";
    // The pixels are stored 30 x 20 and orientation 8 asks for a quarter turn, so the upright
    // picture expected below is 20 x 30.
    test::writeJpeg(path, 30, 20, test::gradientPattern(30, 20),
                    {.icc = profileBytes(createProfile(adobeRgbColorSpace).get()), .orientation = 8});
    initialiseExiv2();
    {
        // The inner scope releases Exiv2's image once the metadata is written, before the file is
        // opened for the checks.
        auto image = Exiv2::ImageFactory::open(path.string());
        image->readMetadata();
        image->exifData()["Exif.Image.Make"] = "Orvel";
        image->exifData()["Exif.Photo.PixelXDimension"] = std::uint32_t(30);
        image->exifData()["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
        image->exifData()["Exif.GPSInfo.GPSLatitudeRef"] = "N";
        // Both keywords share one key, so they go in through add(); assigning by key would
        // overwrite the first value with the second.
        Exiv2::Iptcdatum first(Exiv2::IptcKey("Iptc.Application2.Keywords"));
        first.setValue("film");
        Exiv2::Iptcdatum second(Exiv2::IptcKey("Iptc.Application2.Keywords"));
        second.setValue("grain");
        image->iptcData().add(first);
        image->iptcData().add(second);
        image->xmpData()["Xmp.dc.title"] = "Harbour at dusk";
        image->writeMetadata();
    }

    const RenderSource source = RenderSource::open(path);
    EXPECT_FALSE(source.identity.isNil());
    // The identity belongs to one opening, not to the file: opening the same path twice gives two
    // identities.
    EXPECT_NE(RenderSource::open(path).identity, source.identity);
    EXPECT_EQ(source.url, path);
    EXPECT_FALSE(source.isRaw);
    EXPECT_FALSE(source.isVideo);
    EXPECT_EQ(source.width, 20);
    EXPECT_EQ(source.height, 30);
    EXPECT_EQ(source.image->width(), 20);
    EXPECT_EQ(source.image->pixels().height(), 30);
    EXPECT_EQ(source.colorSpaceName, "Adobe RGB (1998)");
    EXPECT_TRUE(source.rawDefaults.empty());
    EXPECT_TRUE(source.rawCapabilities.empty());
    EXPECT_EQ(source.cameraCrop, CameraCropMetadata::full());

    const ImageProperties& metadata = source.metadata;
    EXPECT_EQ(metadata.orientation, 8);
    // The metadata keeps the stored width of 30 although the opened source is 20 wide.
    EXPECT_EQ(metadata.pixelWidth, 30);
    EXPECT_EQ(metadata.depth, 8);
    EXPECT_EQ(metadata.tiff.at("Make").text, "Orvel");
    EXPECT_EQ(metadata.exif.at("PixelXDimension").number(), 30.0);
    EXPECT_EQ(metadata.exif.at("ExposureTime"), (PropertyValue{"Rational", "1/250", {1.0 / 250}}));
    EXPECT_EQ(metadata.gps.at("GPSLatitudeRef").text, "N");
    // This must stop the test on failure, because std::next below would step past the range if
    // there were fewer than two keywords.
    ASSERT_EQ(metadata.iptc.count("Keywords"), 2u);
    auto keywords = metadata.iptc.equal_range("Keywords");
    EXPECT_EQ(keywords.first->second.text, "film");
    // The entries come back in the order they were added, "film" before "grain".
    EXPECT_EQ(std::next(keywords.first)->second.text, "grain");
    ASSERT_TRUE(source.imageMetadata);
    EXPECT_NE(source.imageMetadata->find("Harbour at dusk"), std::string::npos);
}

TEST(RenderSource, ProfileNamesAndVideoFrames)
{
    TempDir dir;
    const auto pattern = test::gradientPattern(16, 16);
    test::writePng(dir / "plain.png", 16, 16, pattern);
    test::writeHeic(dir / "wide.heic", 16, 12, pattern,
                    {.icc = profileBytes(createProfile(displayP3ColorSpace).get()), .orientation = 6});
    EXPECT_EQ(RenderSource::open(dir / "plain.png").colorSpaceName, "Color managed RGB");
    // HEIF turns its pixels by its own properties; the Exif orientation is
    // reported but not applied a second time.
    const RenderSource heif = RenderSource::open(dir / "wide.heic");
    EXPECT_EQ(heif.colorSpaceName, "Display P3");
    EXPECT_EQ(heif.metadata.tiff.at("Make").text, "Orvel");
    EXPECT_EQ(heif.metadata.orientation, 6);
    // Applying orientation 6 again would swap the sides and give a width of 12.
    EXPECT_EQ(heif.width, 16);

    auto frame = std::make_shared<SourceImage>(FloatImage(8, 6));
    const RenderSource video = RenderSource::fromVideoImage(frame);
    EXPECT_TRUE(video.isVideo);
    EXPECT_EQ(video.url, "/OrvelVideoFrame.mov");
    EXPECT_EQ(video.width, 8);
    EXPECT_EQ(video.height, 6);
    EXPECT_EQ(video.colorSpaceName, "Video");
    // Compares the pointers: the source shares the frame it was given and does not copy it.
    EXPECT_EQ(video.image, frame);
    // Apart from the float flag, a video frame's properties are expected to equal default ones.
    ImageProperties floatOnly;
    floatOnly.isFloat = true;
    EXPECT_EQ(video.metadata, floatOnly);
    EXPECT_EQ(video.cameraCrop, CameraCropMetadata::full());
    EXPECT_FALSE(video.imageMetadata);

    try {
        RenderSource::open(dir / "missing.jpg");
        ADD_FAILURE() << "opened a missing file";
    } catch (const RenderError& error) {
        EXPECT_STREQ(error.message(),
                     "Cannot open this photograph. Choose a supported JPEG, TIFF, PNG, HEIC or RAW file.");
    }
}
