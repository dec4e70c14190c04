/*
 * Checks how Hald images become tables: which layouts are accepted, how samples map to entries,
 * and which message each refusal carries. Images are generated in memory from a formula over the
 * lattice index, so the expected value of an entry can be computed instead of stored. Most tests
 * hand the bytes straight to the decoder; the last two go through files, to cover titles and the
 * choice of reader by extension.
 */
#include "OrvelCore/support/FileRead.h"
#include "OrvelCore/tables/FilmLUT.h"
#include "tests/support/PngFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using orvel::FilmLUT;
using orvel::test::PngSpec;

namespace {

const std::string squareMessage = "Hald LUT должен быть квадратным PNG-изображением.";
const std::string layoutMessage =
    "Нужен RGB Hald PNG 8/16 бит: ширина — куб целого L, размер LUT L² не больше 128.";

// A level L image is L cubed pixels wide and high and holds a table of size L squared: level 2 is
// 8 x 8 = 64 pixels, which is 4 x 4 x 4 entries. The largest index times step must fit the bit
// depth, as in 3 x 60 = 180 for 8 bits.
PngSpec hald(std::uint32_t level, int colorType, int bitDepth, std::uint16_t step)
{
    PngSpec spec;
    spec.width = spec.height = level * level * level;
    spec.colorType = colorType;
    spec.bitDepth = bitDepth;
    // Captures by copy because the function is called after this one has returned, when references
    // to the parameters would dangle.
    spec.pixel = [=](std::uint32_t x, std::uint32_t y) {
        return orvel::test::haldIndexPixel(level, x, y, step);
    };
    return spec;
}

std::string messageOf(const std::string& bytes)
{
    try {
        FilmLUT::decodeHaldPNG(bytes, "t");
    } catch (const orvel::FilmLUTError& error) {
        return error.what();
    }
    return "(accepted)";
}

TEST(HaldPng, ReadsStoredSamplesInTheHaldLayout)
{
    struct Case {
        const char* name;
        PngSpec spec;
        std::int64_t size;
        float step; // value of one lattice index step
    };
    // The two gamma marks differ, yet both cases expect the stored sample divided by its full
    // scale. A reader that applied the mark would fail the second case.
    auto linear = hald(2, 2, 8, 60);
    linear.gamma = 1.0;
    auto encoded = hald(3, 6, 16, 8000);
    encoded.gamma = 1 / 2.2;
    const Case cases[] = {
        {"8-bit RGB marked linear, L = 2", linear, 4, 60.0f / 255},
        {"16-bit RGBA marked gamma 2.2, L = 3", encoded, 9, 8000.0f / 65535},
    };
    for (const auto& c : cases) {
        const auto lut = FilmLUT::decodeHaldPNG(orvel::test::pngBytes(c.spec), "Hald");
        // Must stop the test on a wrong size, since the loops below index the entries by the
        // expected one.
        ASSERT_EQ(lut.size(), c.size) << c.name;
        EXPECT_EQ(lut.title(), "Hald");
        EXPECT_EQ(lut.domainMin(), (FilmLUT::Rgb{0, 0, 0}));
        EXPECT_EQ(lut.domainMax(), (FilmLUT::Rgb{1, 1, 1}));
        EXPECT_FALSE(lut.nativeSampling());
        const std::int64_t n = c.size;
        for (std::int64_t b = 0; b < n; ++b)
            for (std::int64_t g = 0; g < n; ++g)
                for (std::int64_t r = 0; r < n; ++r) {
                    // Red varies fastest, then green, then blue. With n = 4 the entry (1, 2, 3)
                    // lies at 1 + 4 x (2 + 4 x 3) = 57.
                    const auto& e = lut.rgba()[static_cast<std::size_t>(r + n * (g + n * b))];
                    const FilmLUT::Entry expected{float(r) * c.step, float(g) * c.step, float(b) * c.step,
                                                  1.0f};
                    for (int k = 0; k < 4; ++k)
                        ASSERT_NEAR(e[k], expected[k], 1e-6f)
                            << c.name << " at " << r << "," << g << "," << b;
                }
    }
}

TEST(HaldPng, FullScaleSixteenBitSampleIsOneAndTheLargestLevelIsAccepted)
{
    // Level 11 gives size 121; level 12 would give 144, above the limit of 128. The step does not
    // matter here because the pixel function is replaced.
    PngSpec white = hald(11, 2, 16, 0);
    white.pixel = [](std::uint32_t, std::uint32_t) {
        return std::array<std::uint16_t, 4>{65535, 0, 65535, 0};
    };
    const auto lut = FilmLUT::decodeHaldPNG(orvel::test::pngBytes(white), "t");
    EXPECT_EQ(lut.size(), 121);
    EXPECT_EQ(lut.rgba().size(), 121u * 121 * 121);
    // Compared exactly: 65535 / 65535 must be 1 with no rounding left over. The last component is
    // 1 although the pixel function returns 0 for it, as RGB images carry no alpha.
    EXPECT_EQ(lut.rgba().back(), (FilmLUT::Entry{1, 0, 1, 1}));
}

TEST(HaldPng, RefusesImagesOutsideTheLayout)
{
    auto sized = [](std::uint32_t w, std::uint32_t h, int colorType = 2, int bitDepth = 8) {
        PngSpec spec;
        spec.width = w, spec.height = h, spec.colorType = colorType, spec.bitDepth = bitDepth;
        return orvel::test::pngBytes(spec);
    };
    std::string truncated = orvel::test::pngBytes(hald(2, 2, 8, 60));
    // The closing chunk of a PNG takes 12 bytes, so a cut of 30 reaches further back while the
    // header with its square size stays whole.
    truncated.resize(truncated.size() - 30);
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
    };
    // Bytes that cannot be decoded share the message for images that are not square. The other
    // message is for square images with a wrong layout: 100 lies between the cubes 64 and 125, and
    // 4096 is 16 cubed, whose table size of 256 is too large.
    const Case cases[] = {
        {"not an image", "plain text, not a picture", squareMessage},
        {"512 x 256", sized(512, 256), squareMessage},
        {"damaged image data", truncated, squareMessage},
        {"100 x 100", sized(100, 100), layoutMessage},
        {"grey-scale 8 x 8", sized(8, 8, 0), layoutMessage},
        {"grey with alpha 8 x 8", sized(8, 8, 4), layoutMessage},
        {"1-pixel image", sized(1, 1), layoutMessage},
        // Neither carries image data: the size alone must refuse them, before
        // any pixel is decoded or allocated.
        {"4096 x 4096 (L = 16)", orvel::test::pngHeaderOnly(4096, 4096), layoutMessage},
        {"huge square", orvel::test::pngHeaderOnly(1u << 30, 1u << 30), layoutMessage},
    };
    for (const auto& c : cases)
        EXPECT_EQ(messageOf(c.bytes), c.message) << c.name;
}

TEST(HaldPng, LoadsFilesWithTheFileNameAsTitle)
{
    orvel::test::TempDir dir;
    // Colour type 3 stores palette indices, so with step 1 the second pixel has index 1 and reads
    // as (1, 254, 0).
    orvel::test::writeFile(dir / "Night Print.png", orvel::test::pngBytes(hald(2, 3, 8, 1)));
    const auto lut = FilmLUT::loadHaldPNG(dir / "Night Print.png");
    EXPECT_EQ(lut.title(), "Night Print");
    // Palette images read through their palette (index i is (i, 255 - i, i / 2)).
    EXPECT_NEAR(lut.rgba()[1][0], 1.0f / 255, 1e-7f);
    EXPECT_NEAR(lut.rgba()[1][1], 254.0f / 255, 1e-7f);
    EXPECT_THROW(FilmLUT::loadHaldPNG(dir / "missing.png"), orvel::FileReadError);
}

TEST(OpenTables, PickTheReaderByExtension)
{
    orvel::test::TempDir dir;
    std::string cube = "LUT_3D_SIZE 2\n";
    for (int k = 0; k < 8; ++k)
        cube += "0 0 0\n";
    orvel::test::writeFile(dir / "a.CUBE", cube);
    orvel::test::writeFile(dir / "b.Png", orvel::test::pngBytes(hald(2, 2, 8, 1)));
    orvel::test::writeFile(dir / "c.jpg", "\xFF\xD8\xFF");
    // Holds valid cube text, but its whole name is "cube" with no extension, so the refusal shows
    // that content is not consulted.
    orvel::test::writeFile(dir / "cube", cube);
    EXPECT_EQ(FilmLUT::loadUnencrypted(dir / "a.CUBE").size(), 2);
    EXPECT_EQ(FilmLUT::loadUnencrypted(dir / "b.Png").size(), 4);
    for (const char* name : {"c.jpg", "cube"}) {
        try {
            FilmLUT::loadUnencrypted(dir / name);
            ADD_FAILURE() << name << " accepted";
        } catch (const orvel::FilmLUTError& error) {
            EXPECT_STREQ(error.what(), "Поддерживаются открытые .cube и Hald .png таблицы.") << name;
        }
    }
}

} // namespace
