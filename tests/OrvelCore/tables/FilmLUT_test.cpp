/*
 * Checks the film table itself: sampling between lattice points, identity across copies, and
 * handing the entries to a texture device. Sampling is compared with an affine function, since
 * interpolation adds no error of its own there beyond rounding. A recording device takes the place
 * of a GPU, so the upload can be inspected and made to fail. The last test covers the parameters
 * derived from an exposure value.
 */
#include "OrvelCore/tables/FilmLUT.h"
#include "OrvelCore/tables/RecoveredFilmParameters.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using orvel::FilmLUT;

namespace {

// A table whose entries are an affine function of the lattice input value,
// which trilinear interpolation reproduces exactly inside the domain.
FilmLUT affineTable(std::int64_t n, FilmLUT::Rgb lo, FilmLUT::Rgb hi)
{
    FilmLUT::Entries entries;
    for (std::int64_t b = 0; b < n; ++b)
        for (std::int64_t g = 0; g < n; ++g)
            for (std::int64_t r = 0; r < n; ++r) {
                // Maps lattice index i to the input value of channel c: in a domain of -1 to 3
                // with n = 5, index 2 is -1 + 4 * 2 / 4 = 1. n must be at least 2, or the divisor
                // is zero.
                const auto at = [&](int c, std::int64_t i) {
                    return lo[c] + (hi[c] - lo[c]) * float(i) / float(n - 1);
                };
                const float x = at(0, r), y = at(1, g), z = at(2, b);
                entries.push_back({0.5f * x + 0.25f * y, y - z, 2.0f * z + 0.125f, 1.0f});
            }
    return FilmLUT("affine", n, lo, hi, std::move(entries));
}

// Repeats the formula that fills affineTable; the two must change together.
FilmLUT::Rgb affine(FilmLUT::Rgb v)
{
    return {0.5f * v[0] + 0.25f * v[1], v[1] - v[2], 2.0f * v[2] + 0.125f};
}

void expectNear(FilmLUT::Rgb actual, FilmLUT::Rgb expected, const char* what)
{
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(actual[c], expected[c], 1e-5f) << what << " channel " << c;
}

TEST(FilmLUTSample, InterpolatesInsideAndClampsOutsideTheDomain)
{
    // Each channel has its own range, so a mix-up of channels or bounds changes the result. Red
    // 0.3 lies at lattice position 1.3, between two entries.
    const auto lut = affineTable(5, {-1, 0, 0.5f}, {3, 1, 2.5f});
    expectNear(lut.sample({0.3f, 0.7f, 1.1f}), affine({0.3f, 0.7f, 1.1f}), "inside");
    expectNear(lut.sample({-1, 0, 0.5f}), affine({-1, 0, 0.5f}), "lower corner");
    // At the upper corner there is no next lattice point to blend with, and the last entry must
    // come back exactly.
    EXPECT_EQ(lut.sample({3, 1, 2.5f}),
              (FilmLUT::Rgb{lut.rgba().back()[0], lut.rgba().back()[1], lut.rgba().back()[2]}));
    // Channels are clamped one by one: -7 becomes -1, 9 becomes 2.5, and 0.5 stays.
    expectNear(lut.sample({-7, 0.5f, 9}), affine({-1, 0.5f, 2.5f}), "outside");
    const float inf = std::numeric_limits<float>::infinity();
    expectNear(lut.sample({inf, -inf, inf}), affine({3, 0, 2.5f}), "infinite");
}

TEST(FilmLUTSample, ReadsANaNChannelAsZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The domain is centred on zero, so reading NaN as 0 gives a different colour from clamping it
    // to either end.
    const auto lut = affineTable(3, {-1, -1, -1}, {1, 1, 1});
    expectNear(lut.sample({nan, 0.5f, nan}), affine({0, 0.5f, 0}), "NaN");
    // A domain so wide that its span overflows must not lead outside the table either.
    const float big = std::numeric_limits<float>::max();
    // Both the span and the distance from the lower bound overflow to infinity, and their quotient
    // is NaN. All entries are equal, so any lookup inside the table gives the expected colour.
    const FilmLUT wide("wide", 2, {-big, 0, 0}, {big, 1, 1}, FilmLUT::Entries(8, {0.25f, 0.5f, 0.75f, 1}));
    EXPECT_EQ(wide.sample({big, 0, 0}), (FilmLUT::Rgb{0.25f, 0.5f, 0.75f}));
}

TEST(FilmLUT, CopiesShareTheirIdentityAndNewTablesDrawOne)
{
    const auto lut = affineTable(2, {0, 0, 0}, {1, 1, 1});
    const FilmLUT copy = lut;
    EXPECT_EQ(copy.textureIdentity(), lut.textureIdentity());
    EXPECT_EQ(copy.sharedRgba(), lut.sharedRgba());
    // Sharing the same entries is not enough to share an identity: a copy keeps it, while
    // constructing a table draws a new one.
    const FilmLUT rebuilt("affine", 2, lut.domainMin(), lut.domainMax(), lut.sharedRgba());
    EXPECT_NE(rebuilt.textureIdentity(), lut.textureIdentity());
}

// Copies what it is asked to upload, so the test can compare it after the call. With fail set it
// returns null and leaves the recorded values alone.
struct RecordingDevice : orvel::LutTextureDevice {
    struct Texture : orvel::LutTexture {};
    bool fail = false;
    std::string label;
    std::int64_t size = 0;
    std::vector<float> texels;
    std::shared_ptr<orvel::LutTexture> makeLutTexture(const orvel::LutTextureRequest& request) override
    {
        if (fail)
            return nullptr;
        label = request.label;
        size = request.size;
        texels.assign(request.rgba.begin(), request.rgba.end());
        return std::make_shared<Texture>();
    }
};

TEST(FilmLUT, HandsItsEntriesToTheDeviceAsOneUpload)
{
    const auto lut = affineTable(3, {0, 0, 0}, {1, 1, 1});
    RecordingDevice device;
    EXPECT_NE(lut.makeTexture(device), nullptr);
    EXPECT_EQ(device.label, "affine");
    EXPECT_EQ(device.size, 3);
    // 27 entries of four floats in one flat array.
    ASSERT_EQ(device.texels.size(), 27u * 4);
    // Texel (x, y, z) = (red 2, green 1, blue 0) is entry 2 + 3·1.
    EXPECT_EQ(device.texels[(2 + 3 * 1) * 4 + 0], lut.rgba()[5][0]);
    EXPECT_EQ(device.texels[(2 + 3 * 1) * 4 + 1], lut.rgba()[5][1]);

    // A null texture from the device must surface as an allocation error, distinct from the
    // invalid kind used for bad tables.
    device.fail = true;
    try {
        lut.makeTexture(device);
        ADD_FAILURE() << "no allocation failure";
    } catch (const orvel::FilmLUTError& error) {
        EXPECT_EQ(error.kind(), orvel::FilmLUTError::Kind::allocation);
        EXPECT_STREQ(error.what(), "Не удалось создать GPU-текстуру профиля.");
    }
}

TEST(RecoveredFilmParameters, WeighsTheNormalTableByExposure)
{
    // At exposure 0 the normal table has full weight. The flags arrive as bool and are stored as
    // the integers 0 and 1.
    const auto normal = orvel::RecoveredFilmParameters::atExposure(0, 0.8f, true, 0.4f, false);
    EXPECT_EQ(normal.mixingOpacity, 1.0f);
    EXPECT_EQ(normal.opacity, 0.8f);
    EXPECT_EQ(normal.compressionEnabled, 1u);
    EXPECT_EQ(normal.compressionImpact, 0.4f);
    EXPECT_EQ(normal.compensatePaper, 0u);
    const auto over = orvel::RecoveredFilmParameters::atExposure(2, 1, false, 1, true);
    EXPECT_EQ(over.isoIndex, 2.0f);
    // The expected weights fit exp(-2 * e²): exposure 2 gives exp(-8), about 0.0003, and -1 gives
    // exp(-2), about 0.135. The square makes the sign of the exposure irrelevant. Such a small
    // weight needs the tight tolerance, or zero would pass too.
    EXPECT_NEAR(over.mixingOpacity, std::exp(-8.0f), 1e-9f);
    EXPECT_EQ(over.compensatePaper, 1u);
    EXPECT_FLOAT_EQ(orvel::RecoveredFilmParameters::atExposure(-1, 1, false, 1, false).mixingOpacity,
                    std::exp(-2.0f));
}

} // namespace
