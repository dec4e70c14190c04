/*
 * Exports prepared pictures through exportPhotograph and reads the files back to check pixels,
 * profiles, sizes, metadata and what a failed export leaves on disk. A small function stands in
 * for the engine's render step, so the expected values are known and a test can also interfere
 * while the render runs. Stored codes are read with decodeStoredPhoto, values in the engine's
 * encoding with openPhotograph, and metadata with Exiv2. An export refuses a destination that
 * exists, so tests that export repeatedly use new names or remove the file first.
 */
#include "OrvelCore/app/AppIdentity.h"
#include "OrvelCore/imaging/SrgbTransfer.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/ResourceLocator.h"
#include "OrvelVideo/render/color/ColorSpaces.h"
#include "OrvelVideo/render/export/ExportMetadata.h"
#include "OrvelVideo/render/export/ExportPixels.h"
#include "OrvelVideo/render/export/ExportWriters.h"
#include "OrvelVideo/render/sources/MetadataReader.h"
#include "OrvelVideo/render/sources/PhotoDecoding.h"
#include "OrvelVideo/render/export/PhotoExport.h"
#include "OrvelVideo/render/sources/PhotoReader.h"
#include "OrvelVideo/render/sources/RenderSource.h"
#include "PhotoFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sys/resource.h>
#include <unistd.h>

#include <exiv2/exiv2.hpp>
#include <tiffio.h>

using namespace orvel;
using orvel::test::TempDir;

namespace {

constexpr const char* writeFailed =
    "The export could not be written. Check destination permissions and free space.";

// A smooth picture in the engine's encoding, inside the sRGB gamut.
FloatImage rendered(std::int64_t width, std::int64_t height)
{
    // Width and height must be at least 2, since the ramps divide by one less than each. Red rises
    // from 0.05 to 0.95 across the picture and green does the same downwards; blue swings between
    // 0.1 and 0.9 along the diagonals.
    FloatImage image(width, height);
    for (std::int64_t y = 0; y < height; ++y)
        for (std::int64_t x = 0; x < width; ++x) {
            float* p = image.pixel(x, y);
            p[0] = 0.05f + 0.9f * float(x) / float(width - 1);
            p[1] = 0.05f + 0.9f * float(y) / float(height - 1);
            p[2] = 0.5f + 0.4f * std::sin(float(x + y) * 0.3f);
            p[3] = 1;
        }
    return image;
}

ExportSettings settingsFor(ExportFormat format, int depth = 8,
                           ExportColorSpace space = ExportColorSpace::sRGB)
{
    ExportSettings settings;
    settings.format = format;
    settings.bitDepth = depth;
    settings.colorSpace = space;
    return settings;
}

// A render step that hands over a prepared picture.
FullResolutionRender handing(const FloatImage& image)
{
    // Keeps a reference to the picture, so the picture must outlive the returned function. Each
    // call returns a copy, which the exporter may change freely.
    return [&image](const RenderSource&, const EditRecipe&, const auto&, const auto&) { return image; };
}

void exportImage(const FloatImage& image, const std::filesystem::path& to, const ExportSettings& settings,
                 const RenderSource& source = {}, const EditRecipe& recipe = EditRecipe::initial())
{
    // The function made by handing lives only for this call, so its reference to the caller's
    // picture stays valid.
    exportPhotograph(handing(image), source, recipe, std::nullopt, std::nullopt, settings, to);
}

// The export's message, or "" when it succeeds; `render` runs in place of
// the engine.
std::string exportMessage(const std::function<FloatImage()>& render, const std::filesystem::path& to,
                          const ExportSettings& settings)
{
    // Catches RenderError alone: another kind of exception goes on to the test and fails it, so a
    // low-level error cannot pass for a proper message.
    try {
        exportPhotograph(
            [&](const RenderSource&, const EditRecipe&, const auto&, const auto&) { return render(); }, {},
            EditRecipe::initial(), std::nullopt, std::nullopt, settings, to);
        return "";
    } catch (const RenderError& error) {
        return error.message();
    }
}

std::string profileDescriptionOf(const std::vector<std::uint8_t>& icc)
{
    // Gives an empty text when the bytes do not open as a profile, so a file without a profile
    // shows up as a wrong description.
    ProfileHandle profile = openProfile(icc);
    return profile ? profileDescription(profile.get()) : "";
}

// Metadata as Exiv2 reads it back from a written file.
struct ReadBack {
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp;
    std::string xmpPacket;

    bool hasExif(const std::string& key) const { return exif.findKey(Exiv2::ExifKey(key)) != exif.end(); }
    std::string exifText(const std::string& key) const
    {
        const auto found = exif.findKey(Exiv2::ExifKey(key));
        // The marker tells a missing entry from one that is present but empty, and lets one
        // comparison cover both presence and value.
        return found == exif.end() ? "<none>" : found->toString();
    }
    std::string xmpText(const std::string& key) const
    {
        const auto found = xmp.findKey(Exiv2::XmpKey(key));
        return found == xmp.end() ? "<none>" : found->toString();
    }
    bool hasXmpGps() const
    {
        // Searching backwards from position 0 can only match at the start, so GPSLatitude counts
        // and a name with GPS further on does not.
        for (const auto& datum : xmp)
            if (datum.groupName() == "exif" && datum.tagName().rfind("GPS", 0) == 0)
                return true;
        return false;
    }
};

ReadBack readBack(const std::filesystem::path& path)
{
    initialiseExiv2();
    auto image = Exiv2::ImageFactory::open(path.string());
    image->readMetadata();
    // Copies the metadata out, since the image that owns it is destroyed when the function
    // returns.
    ReadBack out{image->exifData(), image->iptcData(), image->xmpData(), image->xmpPacket()};
    return out;
}

std::size_t occurrences(const std::string& text, const std::string& piece)
{
    std::size_t count = 0;
    // Goes on one character after each hit, so overlapping hits count as well: "aa" is found twice
    // in "aaa".
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

// Files in the folder other than the expected ones (temporary leftovers).
std::vector<std::string> strayFiles(const std::filesystem::path& folder,
                                    const std::set<std::string>& expected)
{
    // Looks at the folder's own entries only, not inside subfolders. Their order is not defined,
    // which does not matter while callers compare with an empty list.
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (!expected.contains(entry.path().filename().string()))
            out.push_back(entry.path().filename().string());
    return out;
}

std::string run(const std::string& command)
{
    // Returns what the command prints. If it cannot be started or prints nothing the result is
    // empty, and the caller's comparison then fails. Its exit status is not looked at.
    std::string out;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        ::pclose(pipe);
    }
    return out;
}

// The picture's colours as Little CMS converts them from sRGB into `target`,
// clipped to 0...1: red, green, blue per pixel.
std::vector<float> convertedWithProfiles(const FloatImage& image, void* target)
{
    const ProfileHandle srgb = createProfile(srgbColorSpace);
    // Describes a pixel as three float colours and one extra float, so Little CMS steps over alpha
    // without converting it.
    const cmsUInt32Number rgba =
        COLORSPACE_SH(PT_RGB) | CHANNELS_SH(3) | EXTRA_SH(1) | BYTES_SH(4) | FLOAT_SH(1);
    // The flags ask for the full calculation instead of a precomputed shortcut, whose small errors
    // would count against the tight limits for 16-bit files.
    TransformHandle transform(cmsCreateTransform(srgb.get(), rgba, target, TYPE_RGB_FLT,
                                                 INTENT_RELATIVE_COLORIMETRIC,
                                                 cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE));
    // Three floats per pixel, without alpha. Code that compares this with a picture has to use i *
    // 3 here and i * 4 there.
    std::vector<float> out(std::size_t(image.width() * image.height() * 3));
    cmsDoTransform(transform.get(), image.data(), out.data(),
                   cmsUInt32Number(image.width() * image.height()));
    for (float& v : out)
        v = std::clamp(v, 0.0f, 1.0f);
    return out;
}

const char* extension(ExportFormat format)
{
    return format == ExportFormat::jpeg ? ".jpg" : format == ExportFormat::png ? ".png" : ".tiff";
}

TEST(PhotoExport, EveryFormatDepthAndSpaceReadsBackWithItsProfileAndPixels)
{
    TempDir folder;
    const FloatImage image = rendered(40, 24);
    struct Space {
        ExportColorSpace space;
        const char* description;
    };
    const Space spaces[] = {{ExportColorSpace::sRGB, "sRGB IEC61966-2.1"},
                            {ExportColorSpace::displayP3, "Display P3"},
                            {ExportColorSpace::adobeRGB, "Adobe RGB (1998)"}};
    for (ExportFormat format : allExportFormats)
        for (int depth : {8, 16})
            for (const Space& space : spaces) {
                // Format, depth and space all go into the name because an export never replaces a
                // file; two combinations with one name would make the second fail.
                const std::string name = std::string(rawValue(format)) + "-" + std::to_string(depth) + "-" +
                                         std::string(rawValue(space.space));
                SCOPED_TRACE(name);
                const auto path = folder / (name + extension(format));
                exportImage(image, path, settingsFor(format, depth, space.space));

                const StoredPhoto stored = decodeStoredPhoto(path);
                EXPECT_EQ(stored.pixels.width(), 40);
                EXPECT_EQ(stored.pixels.height(), 24);
                // JPEG holds 8 bits per channel, so asking for 16 is accepted and gives 8.
                EXPECT_EQ(stored.properties.depth, format == ExportFormat::jpeg ? 8 : depth);
                EXPECT_FALSE(stored.properties.hasAlpha);
                EXPECT_EQ(profileDescriptionOf(stored.iccProfile), space.description);

                // The stored codes are the picture converted by Little CMS
                // from sRGB into the stored profile, within rounding (and
                // JPEG's loss). sRGB files hold the engine's values as they
                // are: measured through the stored profile, whose colorants
                // are rounded to 1/65536, dark channels of bright colours
                // would move by a few 16-bit codes.
                const ProfileHandle target = space.space == ExportColorSpace::sRGB
                                                 ? createProfile(srgbColorSpace)
                                                 : openProfile(stored.iccProfile);
                const std::vector<float> expected = convertedWithProfiles(image, target.get());
                // Allowed error in codes, then as a fraction: 8/255, about 0.031, for JPEG at
                // either depth; 2/65535, about 0.00003, for 16-bit PNG and TIFF; 1/255, about
                // 0.004, for their 8-bit files.
                const float codes = format == ExportFormat::jpeg ? 8 : depth == 16 ? 2 : 1;
                const float tolerance =
                    codes / float(depth == 16 && format != ExportFormat::jpeg ? 65535 : 255);
                float worst = 0;
                for (std::int64_t i = 0; i < 40 * 24; ++i)
                    for (int c = 0; c < 3; ++c)
                        worst =
                            std::max(worst, std::fabs(stored.pixels.data()[i * 4 + c] - expected[i * 3 + c]));
                EXPECT_LT(worst, tolerance);

                // Read back through the embedded profile into the engine's
                // encoding, a 16-bit file gives the exported picture again.
                if (stored.properties.depth == 16) {
                    const FloatImage back = openPhotograph(path).pixels;
                    float error = 0;
                    for (std::int64_t i = 0; i < 40 * 24; ++i)
                        for (int c = 0; c < 3; ++c)
                            error =
                                std::max(error, std::fabs(back.data()[i * 4 + c] - image.data()[i * 4 + c]));
                    EXPECT_LT(error, 5e-4);
                }
            }
}

TEST(PhotoExport, LargeTiffsAreCompressedStripByStripIntoOneValidFile)
{
    TempDir folder;
    // Big enough to need several strips: 1000 x 400 pixels of three channels are 1.2 million bytes
    // at 8 bits and twice that at 16. In a file of a single strip, the joining of strips would go
    // untested.
    const FloatImage image = rendered(1000, 400);
    for (int depth : {8, 16}) {
        const auto path = folder / ("large" + std::to_string(depth) + ".tiff");
        exportImage(image, path, settingsFor(ExportFormat::tiff, depth));
        TIFF* tiff = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(tiff, nullptr);
        EXPECT_GT(TIFFNumberOfStrips(tiff), 1u);
        TIFFClose(tiff);
        // sRGB files hold the engine's values, so every code is known.
        const FloatImage stored = decodeStoredPhoto(path).pixels;
        const float maximum = depth == 16 ? 65535.0f : 255.0f;
        float worst = 0;
        // Adding 0.5 and rounding down gives the nearest code: 0.05 x 255 is 12.75, so code 13,
        // stored as 13/255. One 16-bit step is about 0.000015, so the limit of 0.000001 lets no
        // code be off by even one.
        for (std::int64_t i = 0; i < 1000 * 400; ++i)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst,
                                 std::fabs(stored.data()[i * 4 + c] -
                                           std::floor(image.data()[i * 4 + c] * maximum + 0.5f) / maximum));
        EXPECT_LT(worst, 1e-6) << depth;
    }
}

TEST(PhotoExport, OtherToolsSeeTheSizeDepthAndProfile)
{
    TempDir folder;
    struct Case {
        ExportSettings settings;
        const char* expected;
    };
    // The JPEG case asks for 16 bits and expects 8. The three formats have different extensions,
    // so the shared base name does not make the files collide.
    const Case cases[] = {
        {settingsFor(ExportFormat::jpeg, 16, ExportColorSpace::sRGB), "JPEG 40x24 8 sRGB IEC61966-2.1"},
        {settingsFor(ExportFormat::png, 16, ExportColorSpace::displayP3), "PNG 40x24 16 Display P3"},
        {settingsFor(ExportFormat::tiff, 8, ExportColorSpace::adobeRGB), "TIFF 40x24 8 Adobe RGB (1998)"},
    };
    for (const Case& c : cases) {
        const auto path = folder / (std::string("file") + extension(c.settings.format));
        exportImage(rendered(40, 24), path, c.settings);
        // Needs ImageMagick's identify on the path. Its error output is thrown away, so a warning
        // does not disturb the comparison, but a missing tool shows only as empty text.
        const std::string out =
            run("identify -format '%m %wx%h %z %[icc:description]' '" + path.string() + "' 2>/dev/null");
        EXPECT_EQ(out, c.expected);
    }
    // Reads the file that the last case of the loop left behind.
    const std::string compression =
        run("identify -format '%C' '" + (folder / "file.tiff").string() + "' 2>/dev/null");
    EXPECT_EQ(compression, "LZW");
}

TEST(PhotoExport, ColoursOutsideSrgbSurviveInWiderSpaces)
{
    // A saturated Display P3 red that sRGB cannot show: in the engine's
    // encoding its channels leave 0...1.
    ProfileHandle p3 = createProfile(displayP3ColorSpace);
    ProfileHandle linear = createProfile(linearSrgbColorSpace);
    // Goes to linear sRGB first, where float values may leave 0...1 instead of being clipped, and
    // then through srgbEncode into the engine's encoding.
    TransformHandle toLinear(cmsCreateTransform(p3.get(), TYPE_RGB_FLT, linear.get(), TYPE_RGB_FLT,
                                                INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE));
    const float wide[3] = {1.0f, 0.1f, 0.05f};
    float engine[3];
    cmsDoTransform(toLinear.get(), wide, engine, 1);
    for (float& c : engine)
        c = srgbEncode(c);
    // Checks the premise: if red were not above 1 and green not below 0, the colour would fit into
    // sRGB and the test would prove nothing.
    ASSERT_GT(engine[0], 1.0f);
    ASSERT_LT(engine[1], 0.0f);

    FloatImage image(8, 8);
    // The comma joins both assignments into the loop's single statement: three colours are copied,
    // then alpha is set to 1.
    for (std::int64_t i = 0; i < 64; ++i)
        std::copy(engine, engine + 3, image.data() + i * 4), image.data()[i * 4 + 3] = 1;
    TempDir folder;
    exportImage(image, folder / "wide.png", settingsFor(ExportFormat::png, 16, ExportColorSpace::displayP3));
    // Reading goes back through the embedded profile, so values outside 0...1 must come out again.
    // Clipping anywhere on the way would bring red down to 1 and green up to 0.
    const FloatImage back = openPhotograph(folder / "wide.png").pixels;
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(back.pixel(3, 3)[c], engine[c], 2e-3) << c;
}

TEST(PhotoExport, ResizingGivesTheLongEdgeAndKeepsTheShape)
{
    struct Case {
        std::int64_t width, height, longEdge;
        bool upscale;
        std::optional<std::pair<std::int64_t, std::int64_t>> size;
    };
    // The short edge is rounded down: 2000 x 1000 / 3000 is 666.67 and gives 666, and 7 x 2999 /
    // 3000 is 6.998 and gives 6. For 5000 x 1 the result would be 0 and is raised to 1. No size
    // means that no scaling step is needed.
    const Case cases[] = {
        {4000, 3000, 1000, false, std::pair{1000, 750}},
        {3000, 2000, 1000, false, std::pair{1000, 666}},
        {2000, 3000, 1000, false, std::pair{666, 1000}},
        {7, 3000, 2999, false, std::pair{6, 2999}},
        {5000, 1, 64, false, std::pair{64, 1}}, // never below one pixel
        {1000, 800, 3000, false, std::nullopt}, // no enlargement unless allowed
        {1000, 800, 3000, true, std::pair{3000, 2400}},
        {3000, 2000, 3000, true, std::nullopt}, // already the size
    };
    for (const Case& c : cases) {
        ExportSettings settings;
        settings.resize = true;
        settings.longEdge = c.longEdge;
        settings.allowUpscale = c.upscale;
        const auto scaling = exportScaling(c.width, c.height, settings);
        // Stops the test when only one side has a size, because the comparison that follows reads
        // the expected one.
        ASSERT_EQ(scaling.has_value(), c.size.has_value()) << c.width << "x" << c.height;
        if (scaling) {
            EXPECT_EQ(std::pair(scaling->width, scaling->height), *c.size) << c.width << "x" << c.height;
        }
    }
    // A long edge by itself does nothing while resize is not switched on.
    ExportSettings off;
    off.longEdge = 64;
    EXPECT_FALSE(exportScaling(4000, 3000, off));

    // And the files get that size.
    TempDir folder;
    ExportSettings reduce = settingsFor(ExportFormat::tiff, 16);
    reduce.resize = true;
    reduce.longEdge = 64;
    // 150 x 64 / 200 is 48, and for the enlargement below 150 x 300 / 200 is 225, so neither size
    // depends on rounding.
    exportImage(rendered(200, 150), folder / "small.tiff", reduce);
    EXPECT_EQ(decodeStoredPhoto(folder / "small.tiff").pixels.width(), 64);
    EXPECT_EQ(decodeStoredPhoto(folder / "small.tiff").pixels.height(), 48);
    reduce.longEdge = 300;
    reduce.allowUpscale = true;
    exportImage(rendered(200, 150), folder / "large.tiff", reduce);
    EXPECT_EQ(decodeStoredPhoto(folder / "large.tiff").pixels.width(), 300);
    EXPECT_EQ(decodeStoredPhoto(folder / "large.tiff").pixels.height(), 225);
}

TEST(PhotoExport, SharpeningRaisesContrastAtEdgesInTheFile)
{
    // A dark and a light half: sharpening overshoots on the light side of
    // the edge and undershoots on the dark side.
    FloatImage image(64, 8);
    for (std::int64_t y = 0; y < 8; ++y)
        for (std::int64_t x = 0; x < 64; ++x) {
            float* p = image.pixel(x, y);
            // The edge lies between columns 31 and 32, the two columns compared further down.
            p[0] = p[1] = p[2] = x < 32 ? 0.3f : 0.6f;
            p[3] = 1;
        }
    TempDir folder;
    ExportSettings settings = settingsFor(ExportFormat::png, 16);
    exportImage(image, folder / "plain.png", settings);
    // Both files come from the same picture and settings, so the sharpening amount is the only
    // difference between them.
    settings.sharpen = 1;
    exportImage(image, folder / "sharp.png", settings);
    const FloatImage plain = decodeStoredPhoto(folder / "plain.png").pixels;
    const FloatImage sharp = decodeStoredPhoto(folder / "sharp.png").pixels;
    EXPECT_NEAR(plain.pixel(33, 4)[1], 0.6f, 1e-4);
    // The two halves differ by 0.3, and a change of more than 0.02 on each side of the edge is far
    // above the rounding of a 16-bit file. Column 2 is 29 columns from the edge and has to stay as
    // it was.
    EXPECT_GT(sharp.pixel(32, 4)[1], plain.pixel(32, 4)[1] + 0.02f);
    EXPECT_LT(sharp.pixel(31, 4)[1], plain.pixel(31, 4)[1] - 0.02f);
    EXPECT_NEAR(sharp.pixel(2, 4)[1], plain.pixel(2, 4)[1], 1e-4); // far from the edge: unchanged
}

// A source photograph with camera Exif, a location, an embedded thumbnail,
// IPTC keywords and XMP that holds a location and a previous export's
// settings.
std::filesystem::path metadataSource(const TempDir& folder)
{
    const auto path = folder / "source.jpg";
    test::writeJpeg(path, 32, 24, test::gradientPattern(32, 24));
    initialiseExiv2();
    auto image = Exiv2::ImageFactory::open(path.string());
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    exif["Exif.Image.Make"] = "Camera Maker";
    exif["Exif.Image.Model"] = "Model 7";
    exif["Exif.Image.Software"] = "Camera Firmware 2.1";
    // Orientation 6 means that the picture must be turned for viewing. An export is written
    // upright, so this value may not be copied.
    exif["Exif.Image.Orientation"] = std::uint16_t(6);
    // Matches neither this file's 32 x 24 nor the 20 x 10 of the exports, so a size copied from
    // the source is noticed at once.
    exif["Exif.Image.ImageWidth"] = std::uint32_t(9999);
    exif["Exif.Photo.DateTimeOriginal"] = "2024:05:06 07:08:09";
    exif["Exif.Photo.PixelXDimension"] = std::uint32_t(9999);
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    // Degrees, minutes and seconds as fractions: 2400/100 is 24 seconds. The XMP holds the same
    // place as 48,51.4N, since 24 seconds are 0.4 minutes.
    exif["Exif.GPSInfo.GPSLatitude"] = "48/1 51/1 2400/100";
    const std::string thumbnailPath = (folder / "thumb.jpg").string();
    test::writeJpeg(thumbnailPath, 8, 6, test::gradientPattern(8, 6));
    Exiv2::ExifThumb(exif).setJpegThumbnail(thumbnailPath);
    image->iptcData()["Iptc.Application2.Keywords"] = "holiday";
    Exiv2::XmpData& xmp = image->xmpData();
    xmp["Xmp.dc.title"] = "lang=x-default The harbour";
    xmp["Xmp.exif.GPSLatitude"] = "48,51.4N";
    xmp["Xmp.exif.GPSLongitude"] = "2,21.1E";
    // Must come before the file is opened again below, because the second image reads from disk
    // what this one has written.
    image->writeMetadata();

    // The XMP of an earlier export, with its settings under our namespace.
    ExportMetadata earlier;
    earlier.width = 32;
    earlier.height = 24;
    earlier.version = "0.0.1";
    earlier.settingsJson = "{\"old\":true}";
    std::string packet = xmpPacket(earlier);
    const std::string title =
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
        "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">The harbour</rdf:li></rdf:Alt>"
        "</dc:title><exif:GPSLatitude xmlns:exif=\"http://ns.adobe.com/exif/1.0/\">48,51.4N"
        "</exif:GPSLatitude></rdf:Description>";
    // Goes in just before the closing tag, so the title and location form one more description
    // inside the same RDF block. If the packet lacked that tag, insert would throw.
    packet.insert(packet.find("</rdf:RDF>"), title);
    auto again = Exiv2::ImageFactory::open(path.string());
    again->readMetadata();
    again->setXmpPacket(packet);
    // Makes Exiv2 write the packet's text as it stands. By default it would build the XMP anew
    // from its parsed properties, and the text of the earlier export would not be kept as that
    // export wrote it.
    again->writeXmpFromPacket(true);
    again->writeMetadata();
    return path;
}

TEST(PhotoExport, MetadataFollowsThePreserveLocationAndProcessingSwitches)
{
    TempDir folder;
    const RenderSource source = RenderSource::open(metadataSource(folder));
    EditRecipe recipe = EditRecipe::initial();
    recipe.state(ToolID::film)->options["profileID"] = "kodak:portra-400";
    // The recipe's text is computed once, as both the user comment and the XMP have to hold
    // exactly this.
    const std::string json = nlohmann::json(recipe).dump();
    const std::string software = AppIdentity::displayName() + " " + AppIdentity::version();

    struct Case {
        bool preserve, location, processing;
    };
    // The third case asks for the location but not for the metadata, and the location must then
    // stay out as well. The last one keeps the source's metadata and leaves out the app's own.
    const Case cases[] = {{true, true, true}, {true, false, true}, {false, true, true}, {true, true, false}};
    for (ExportFormat format : allExportFormats)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(rawValue(format)) + " preserve " + std::to_string(c.preserve) +
                         " location " + std::to_string(c.location) + " processing " +
                         std::to_string(c.processing));
            ExportSettings settings = settingsFor(format);
            settings.preserveMetadata = c.preserve;
            settings.preserveLocation = c.location;
            settings.processingInfo = c.processing;
            const auto path = folder / (std::string("out") + extension(format));
            // The cases of one format share a file name, and an export does not replace an
            // existing file.
            std::filesystem::remove(path);
            exportImage(rendered(20, 10), path, settings, source, recipe);
            const ReadBack file = readBack(path);
            // The raw bytes show what parsed metadata hides: leftovers of the earlier export
            // anywhere in the file and how often a namespace is declared.
            const std::string bytes = test::readFile(path);

            // Always: upright, the written size, the space, no thumbnail and
            // nothing of the earlier export.
            EXPECT_EQ(file.exifText("Exif.Image.Orientation"), "1");
            EXPECT_EQ(file.exifText("Exif.Photo.PixelXDimension"), "20");
            EXPECT_EQ(file.exifText("Exif.Photo.PixelYDimension"), "10");
            // In Exif 1 stands for sRGB, the space settingsFor chooses by default.
            EXPECT_EQ(file.exifText("Exif.Photo.ColorSpace"), "1");
            EXPECT_EQ(file.xmpText("Xmp.tiff.Orientation"), "1");
            EXPECT_EQ(file.xmpText("Xmp.exif.PixelXDimension"), "20");
            EXPECT_EQ(file.xmpText("Xmp.exif.PixelYDimension"), "10");
            for (const auto& datum : file.exif)
                EXPECT_NE(datum.groupName(), "Thumbnail") << datum.key();
            // A TIFF needs the width tag to describe its own pixels, so it may be there. In the
            // other formats it could only come from the source.
            EXPECT_FALSE(file.hasExif("Exif.Image.ImageWidth") && format != ExportFormat::tiff);
            EXPECT_EQ(occurrences(bytes, "{\"old\":true}"), 0u);
            EXPECT_EQ(occurrences(bytes, "0.0.1"), 0u);

            EXPECT_EQ(file.exifText("Exif.Image.Make"), c.preserve ? "Camera Maker" : "<none>");
            EXPECT_EQ(file.exifText("Exif.Photo.DateTimeOriginal"),
                      c.preserve ? "2024:05:06 07:08:09" : "<none>");
            EXPECT_EQ(file.xmpText("Xmp.dc.title"), c.preserve ? "lang=\"x-default\" The harbour" : "<none>");
            if (format != ExportFormat::png) {
                EXPECT_EQ(file.iptc.empty(), !c.preserve);
            }
            const bool located = c.preserve && c.location;
            EXPECT_EQ(file.hasExif("Exif.GPSInfo.GPSLatitude"), located);
            // This tag points to the GPS block, so it has to go together with the block and not
            // stay behind without it.
            EXPECT_EQ(file.hasExif("Exif.Image.GPSTag"), located);
            EXPECT_EQ(file.hasXmpGps(), located);

            if (c.processing) {
                EXPECT_EQ(file.exifText("Exif.Image.Software"), software);
                // Exiv2 puts the charset in front when it turns a user comment into text. The
                // recipe is plain ASCII here, so the comment is marked as such.
                EXPECT_EQ(file.exifText("Exif.Photo.UserComment"),
                          "charset=Ascii " + AppIdentity::displayName() + " settings: " + json);
                EXPECT_EQ(file.xmpText("Xmp.xmp.CreatorTool"), software);
                // The namespace as declared, byte for byte, once.
                EXPECT_EQ(occurrences(bytes, "xmlns:orvellab=\"urn:orvellab:settings:1.0\""), 1u);
                // To an XML reader the name with a slash at the end is a different namespace, so
                // that form must not occur.
                EXPECT_EQ(occurrences(bytes, "urn:orvellab:settings:1.0/"), 0u);
                EXPECT_EQ(file.xmpText("Xmp.orvellab.Version"), AppIdentity::version());
                EXPECT_EQ(file.xmpText("Xmp.orvellab.FilmProfile"), "kodak:portra-400");
                EXPECT_EQ(file.xmpText("Xmp.orvellab.Settings"), json);
            } else {
                // Without processing information the software entry is not ours to fill: the
                // camera's own text stays if metadata is kept, and otherwise there is none.
                EXPECT_EQ(file.exifText("Exif.Image.Software"),
                          c.preserve ? "Camera Firmware 2.1" : "<none>");
                EXPECT_FALSE(file.hasExif("Exif.Photo.UserComment"));
                EXPECT_EQ(occurrences(bytes, "orvellab"), 0u);
            }
        }
}

TEST(PhotoExport, ReexportingAnExportCarriesOneSetOfSettings)
{
    TempDir folder;
    ExportSettings settings = settingsFor(ExportFormat::jpeg);
    settings.colorSpace = ExportColorSpace::adobeRGB;
    exportImage(rendered(20, 10), folder / "first.jpg", settings);
    // The first export becomes the source of the second, so its settings arrive as source
    // metadata. They have to be replaced by the new ones and not written next to them.
    exportImage(rendered(20, 10), folder / "second.jpg", settings, RenderSource::open(folder / "first.jpg"));
    const std::string bytes = test::readFile(folder / "second.jpg");
    EXPECT_EQ(occurrences(bytes, "xmlns:orvellab=\"urn:orvellab:settings:1.0\""), 1u);
    EXPECT_EQ(occurrences(bytes, "<orvellab:Settings>"), 1u);
    EXPECT_EQ(occurrences(bytes, "urn:orvellab:settings:1.0/"), 0u);
    // Exif has 1 for sRGB, and 65535 marks a space that is described elsewhere, here by the
    // embedded Adobe RGB profile.
    EXPECT_EQ(readBack(folder / "second.jpg").exifText("Exif.Photo.ColorSpace"), "65535");
}

TEST(PhotoExport, SettingsTextIsCarriedIntactOrSafelyWhateverItHolds)
{
    TempDir folder;
    EditRecipe recipe = EditRecipe::initial();
    // Combines a two-byte UTF-8 letter, characters that XML and JSON must escape, and a control
    // character.
    recipe.state(ToolID::film)->options["profileID"] = "Z\xC3\xBCrich <&> \x01 \"look\"";
    recipe.state(ToolID::print)->options["note"] = "caf\xC3\xA9 \xE2\x9C\x93";
    const std::string json = nlohmann::json(recipe).dump();
    RenderSource broken;
    // XMP that breaks off in the middle of a tag and cannot be parsed. The export has to go on and
    // write its own XMP all the same.
    broken.imageMetadata = "<x:xmpmeta><rdf:RDF><unclosed";
    exportImage(rendered(12, 8), folder / "text.jpg", settingsFor(ExportFormat::jpeg), broken, recipe);

    const ReadBack file = readBack(folder / "text.jpg");
    // The recipe holds letters outside ASCII, so the comment is marked as Unicode.
    EXPECT_EQ(file.exifText("Exif.Photo.UserComment"),
              "charset=Unicode " + AppIdentity::displayName() + " settings: " + json);
    // The settings come through unchanged because JSON writes the control character as plain text,
    // a backslash with u0001. The profile name goes into the XMP without that step, so there the
    // character becomes U+FFFD, the replacement character.
    EXPECT_EQ(file.xmpText("Xmp.orvellab.Settings"), json);
    // XML cannot hold a control character, even escaped.
    EXPECT_EQ(file.xmpText("Xmp.orvellab.FilmProfile"), "Z\xC3\xBCrich <&> \xEF\xBF\xBD \"look\"");
    EXPECT_EQ(file.xmpText("Xmp.tiff.Orientation"), "1");
}

TEST(PhotoExport, JpegExifOverItsSegmentLimitDropsTheOversizePartOnly)
{
    TempDir folder;
    const auto path = folder / "source.jpg";
    test::writeJpeg(path, 16, 16, test::gradientPattern(16, 16));
    // A JPEG segment has a two-byte length and so ends near 65535 bytes. The two long texts make
    // 62000 and fit; the 20000 of the note in the recipe would bring the sum to 82000.
    test::setExif(path, {{"Exif.Image.ImageDescription", std::string(50000, 'd')},
                         {"Exif.Image.Copyright", std::string(12000, 'c')},
                         {"Exif.Image.Make", "Camera Maker"}});
    const RenderSource source = RenderSource::open(path);
    EditRecipe recipe = EditRecipe::initial();
    recipe.state(ToolID::film)->options["note"] = std::string(20000, 'n');
    const std::string json = nlohmann::json(recipe).dump();

    // With the recipe the Exif would pass 64 KB: its copy in the user comment
    // goes, the source's entries stay and the XMP keeps the recipe.
    exportImage(rendered(16, 16), folder / "a.jpg", settingsFor(ExportFormat::jpeg), source, recipe);
    ReadBack file = readBack(folder / "a.jpg");
    EXPECT_FALSE(file.hasExif("Exif.Photo.UserComment"));
    EXPECT_EQ(file.exifText("Exif.Image.ImageDescription").size(), 50000u);
    EXPECT_EQ(file.exifText("Exif.Image.Copyright").size(), 12000u);
    EXPECT_EQ(file.xmpText("Xmp.orvellab.Settings"), json);

    // Source entries too large together: the largest goes, the rest stays.
    RenderSource crowded;
    crowded.metadata.tiff = {{"ImageDescription", {"Ascii", std::string(50000, 'd'), {}}},
                             {"Copyright", {"Ascii", std::string(30000, 'c'), {}}},
                             {"Make", {"Ascii", "Camera Maker", {}}}};
    exportImage(rendered(16, 16), folder / "b.jpg", settingsFor(ExportFormat::jpeg), crowded, recipe);
    file = readBack(folder / "b.jpg");
    EXPECT_FALSE(file.hasExif("Exif.Image.ImageDescription"));
    EXPECT_EQ(file.exifText("Exif.Image.Copyright").size(), 30000u);
    EXPECT_EQ(file.exifText("Exif.Image.Make"), "Camera Maker");
    EXPECT_EQ(file.exifText("Exif.Image.Orientation"), "1");

    // Formats without the limit keep everything.
    exportImage(rendered(16, 16), folder / "c.png", settingsFor(ExportFormat::png), source, recipe);
    file = readBack(folder / "c.png");
    EXPECT_EQ(file.exifText("Exif.Photo.UserComment"),
              "charset=Ascii " + AppIdentity::displayName() + " settings: " + json);
    EXPECT_EQ(file.exifText("Exif.Image.ImageDescription").size(), 50000u);
}

TEST(PhotoExport, RendersTheGivenInputsOnlyOnceTheSettingsAreValid)
{
    TempDir folder;
    const RenderSource source;
    EditRecipe recipe = EditRecipe::initial();
    // A table of size 2 has 2 x 2 x 2 = 8 entries, and three such tables are passed.
    const std::optional<std::vector<FilmLUT>> luts = std::vector<FilmLUT>(
        3, FilmLUT("t", 2, {0, 0, 0}, {1, 1, 1}, FilmLUT::Entries(8, FilmLUT::Entry{0, 0, 0, 1})));
    int renders = 0;
    const auto render = [&](const RenderSource& s, const EditRecipe& r, const auto& l, const auto& p) {
        ++renders;
        EXPECT_EQ(&s, &source);
        EXPECT_EQ(r, recipe);
        // Compares addresses, so the tables have to reach the render step as the caller's own
        // object and not as a copy.
        EXPECT_EQ(&l, &luts);
        EXPECT_FALSE(p.has_value());
        return rendered(8, 8);
    };
    ExportSettings settings;
    // Depths in use are 8 and 16. The settings are checked before anything else happens: no render
    // has run and the folder is still empty after the error.
    settings.bitDepth = 12;
    EXPECT_THROW(exportPhotograph(render, source, recipe, luts, std::nullopt, settings, folder / "x.tiff"),
                 RenderError);
    EXPECT_EQ(renders, 0);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));

    settings.bitDepth = 8;
    exportPhotograph(render, source, recipe, luts, std::nullopt, settings, folder / "x.tiff");
    EXPECT_EQ(renders, 1);
    // One below the 64 used elsewhere in these tests. It is refused although this test never
    // switches resizing on, so the range is checked whether the value is used or not.
    settings.longEdge = 63;
    EXPECT_EQ(exportMessage([] { return FloatImage(8, 8); }, folder / "y.tiff", settings),
              "Invalid export settings");
}

TEST(PhotoExport, NeverReplacesAFileAtTheDestination)
{
    TempDir folder;
    const auto destination = folder / "photo.jpg";
    const auto image = rendered(16, 16);

    // There before the export started, or put there while it rendered.
    test::writeFile(destination, "old");
    EXPECT_NE(exportMessage([&] { return image; }, destination, settingsFor(ExportFormat::jpeg)), "");
    EXPECT_EQ(test::readFile(destination), "old");

    std::filesystem::remove(destination);
    // Creates the file during the render, after the point where a check at the start could see it.
    // Only a last step that itself refuses to replace a file can pass.
    const auto intrude = [&] {
        test::writeFile(destination, "appeared meanwhile");
        return image;
    };
    EXPECT_NE(exportMessage(intrude, destination, settingsFor(ExportFormat::jpeg)), "");
    EXPECT_EQ(test::readFile(destination), "appeared meanwhile");
    // A refused export must also take its own temporary file away.
    EXPECT_EQ(strayFiles(folder.path(), {"photo.jpg"}), std::vector<std::string>{});
}

// Files may not grow beyond `bytes` while it lives: writes past that fail
// with EFBIG, as on a full disk (and even for root, unlike permissions).
class FileSizeLimit {
public:
    // The limit holds for the whole process and not just for the export, so an object of this
    // class should live only as long as the write under test.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // Comes before the limit is set: the default action of this signal ends the process on the
        // first write that is too long. With the signal ignored, the write returns an error
        // instead.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        // Only the soft limit is lowered. The hard one stays, so the destructor can go back up
        // without special rights.
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Lifts the limit before giving the signal its old handler back, so there is no moment when a
    // long write could end the process.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

TEST(PhotoExport, AFailedWriteLeavesNothingBehindAndOtherFilesIntact)
{
    TempDir folder;
    test::writeFile(folder / "earlier.tiff", "an earlier export");
    // Must stay above 4096 bytes in each format after compression, or the write would succeed and
    // the test would not see a failure.
    const auto image = rendered(200, 150);
    for (ExportFormat format : allExportFormats) {
        SCOPED_TRACE(std::string(rawValue(format)));
        const auto destination = folder / (std::string("photo") + extension(format));
        std::string message;
        {
            // The inner block ends the limit before the checks run, so that they and the test's
            // own output can write files normally.
            FileSizeLimit limit(4096);
            message = exportMessage([&] { return image; }, destination, settingsFor(format, 16));
        }
        EXPECT_EQ(message, writeFailed);
        EXPECT_FALSE(std::filesystem::exists(destination));
        // The failed export may leave neither a half-written destination nor a temporary file. The
        // earlier export is the only thing allowed in the folder, in each round.
        EXPECT_EQ(strayFiles(folder.path(), {"earlier.tiff"}), std::vector<std::string>{});
    }
    EXPECT_EQ(test::readFile(folder / "earlier.tiff"), "an earlier export");
}

TEST(PhotoExport, ADestinationFolderThatWentAwayIsReportedAsSuch)
{
    TempDir folder;
    const auto gone = folder / "removed";
    std::filesystem::create_directory(gone);
    // Takes the folder away during the render, so the export finds it missing only when it creates
    // its file. Only an empty folder can be removed this way, so this also relies on nothing being
    // placed there before the render.
    const auto removeFolder = [&] {
        std::filesystem::remove(gone);
        return rendered(8, 8);
    };
    EXPECT_EQ(exportMessage(removeFolder, gone / "photo.png", settingsFor(ExportFormat::png)),
              "Cannot create the export file");
}

TEST(PhotoExport, AReadOnlyDestinationFolderIsReportedAsSuch)
{
    // Root may write to the folder whatever its permissions, so the export would succeed.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    TempDir folder;
    const auto locked = folder / "locked";
    std::filesystem::create_directory(locked);
    // Read and execute without write: the folder can be listed and entered, but no file can be
    // created in it.
    std::filesystem::permissions(locked,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_EQ(
        exportMessage([] { return rendered(8, 8); }, locked / "photo.png", settingsFor(ExportFormat::png)),
        "Cannot create the export file");
    // Gives the rights back so the folder can be cleaned up. The check above is an EXPECT, so this
    // line is reached even when the message is wrong.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

} // namespace
