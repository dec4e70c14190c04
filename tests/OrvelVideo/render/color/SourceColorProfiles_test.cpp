/*
 * Checks the shipped ICC profiles against independently stated matrices and curves, then the
 * lookup of profiles by name and the reading of a stored photograph in an assigned profile. For
 * the first part, a table supplies each profile's name, file and expected mathematics, and Little
 * CMS supplies the measured side. The other tests work on small files in temporary directories.
 * One of them redirects the resource directory through an environment variable, which the whole
 * process shares, so it must clear it again before other tests load profiles.
 */
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/FileRead.h"
#include "OrvelCore/support/ResourceLocator.h"
#include "OrvelVideo/render/color/ColorSpaces.h"
#include "OrvelVideo/render/sources/PhotoReader.h"
#include "OrvelVideo/render/sources/RawColorMath.h"
#include "OrvelVideo/render/sources/RenderSource.h"
#include "OrvelVideo/render/color/SourceColorProfiles.h"
#include "PhotoFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace orvel;
using orvel::test::TempDir;

namespace {

using Matrix = rawmath::Matrix3;

// Published RGB-to-XYZ matrices, adapted to the D50 white of the ICC
// connection space with the Bradford transform (B. Lindbloom's tables); Display
// P3's comes from its D65 matrix (SMPTE EG 432-1) and the published Bradford
// D65-to-D50 matrix.
const Matrix bradfordD65ToD50 = {{{1.0478112, 0.0228866, -0.0501270},
                                  {0.0295424, 0.9904844, -0.0170491},
                                  {-0.0092345, 0.0150436, 0.7521316}}};
// Rows are X, Y and Z, columns are red, green and blue. The middle row adds up to 1, so white has
// a luminance of 1.
const Matrix p3D65 = {
    {{0.4865709, 0.2656677, 0.1982173}, {0.2289746, 0.6917385, 0.0792869}, {0.0, 0.0451134, 1.0439444}}};

double srgbCurve(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// What one shipped profile must do: decode is applied to each channel first, then toXyzD50 to the
// three linear values. The name is also the description expected inside the file.
struct PublishedSpace {
    const char* name;
    const char* file;
    Matrix toXyzD50;
    std::function<double(double)> decode;
};

// ProPhoto's two branches meet at 16 / 512 = 0.03125, where both give 1 / 512. Display P3 is the
// one entry whose matrix is computed here: its D65 matrix acts on the colour first and the
// adaptation to D50 second.
std::vector<PublishedSpace> publishedSpaces()
{
    return {
        {"sRGB IEC61966-2.1",
         "sRGB Profile.icc",
         {{{0.4360747, 0.3850649, 0.1430804},
           {0.2225045, 0.7168786, 0.0606169},
           {0.0139322, 0.0971045, 0.7141733}}},
         srgbCurve},
        {"Adobe RGB (1998)",
         "AdobeRGB1998.icc",
         {{{0.6097559, 0.2052401, 0.1492240},
           {0.3111242, 0.6256560, 0.0632197},
           {0.0194811, 0.0608902, 0.7448387}}},
         [](double v) { return std::pow(v, 563.0 / 256.0); }},
        {"ProPhoto RGB",
         "ROMM RGB.icc",
         {{{0.7976749, 0.1351917, 0.0313534}, {0.2880402, 0.7118741, 0.0000857}, {0.0, 0.0, 0.8252100}}},
         [](double v) { return v < 16.0 / 512.0 ? v / 16.0 : std::pow(v, 1.8); }},
        {"Display P3", "Display P3.icc", rawmath::multiply(bradfordD65ToD50, p3D65), srgbCurve},
        {"Beta RGB",
         "BetaRGB.icc",
         {{{0.6712537, 0.1745834, 0.1183829},
           {0.3032726, 0.6637861, 0.0329413},
           {0.0, 0.0407010, 0.7845090}}},
         [](double v) { return std::pow(v, 2.2); }},
    };
}

} // namespace

// Sends each sample through the profile to XYZ and compares it with the published formula, then
// sends the measured XYZ back and expects the sample again.
TEST(SourceColorProfiles, ShippedProfilesMatchThePublishedMatricesAndCurves)
{
    // The first three samples each isolate one matrix column, and the fourth adds all three up to
    // white. The last has every channel below 0.03125, inside the straight part of both the sRGB
    // and the ProPhoto curve.
    const double samples[][3] = {{1, 0, 0},        {0, 1, 0},         {0, 0, 1},
                                 {1, 1, 1},        {0.5, 0.5, 0.5},   {0.02, 0.2, 0.8},
                                 {0.9, 0.3, 0.01}, {0.25, 0.75, 0.5}, {0.001, 0.01, 0.03}};
    ProfileHandle xyz(cmsCreateXYZProfile());
    for (const PublishedSpace& space : publishedSpaces()) {
        SCOPED_TRACE(space.name);
        const std::string bytes = readFileBytes(resourceDirectory() / "ICC" / space.file);
        ProfileHandle profile =
            openProfile({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
        ASSERT_TRUE(profile);
        EXPECT_EQ(profileDescription(profile.get()), space.name);
        // Without optimisation Little CMS evaluates the profile's own curves and matrix, not a
        // resampled shortcut whose error could exceed the tight tolerance below.
        TransformHandle forward(cmsCreateTransform(profile.get(), TYPE_RGB_DBL, xyz.get(), TYPE_XYZ_DBL,
                                                   INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE));
        TransformHandle backward(cmsCreateTransform(xyz.get(), TYPE_XYZ_DBL, profile.get(), TYPE_RGB_DBL,
                                                    INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE));
        ASSERT_TRUE(forward && backward);
        for (const auto& rgb : samples) {
            cmsCIEXYZ measured;
            cmsDoTransform(forward.get(), rgb, &measured, 1);
            const double linear[3] = {space.decode(rgb[0]), space.decode(rgb[1]), space.decode(rgb[2])};
            // cmsCIEXYZ is three doubles in the order X, Y, Z, so the index i picks the same row
            // here as in the matrix.
            const double* got = &measured.X;
            for (int i = 0; i < 3; ++i) {
                const double expected = space.toXyzD50[i][0] * linear[0] + space.toXyzD50[i][1] * linear[1] +
                                        space.toXyzD50[i][2] * linear[2];
                // Relative, so that the dark samples check the curves' toes; the
                // ICC connection white differs from the tables' in the fourth digit.
                EXPECT_NEAR(got[i], expected, 2e-5 + 1e-3 * std::fabs(expected))
                    << rgb[0] << " " << rgb[1] << " " << rgb[2] << " row " << i;
            }
            double back[3];
            // Starting from the measured values, not the expected ones, keeps this a check of the
            // inverse alone. The tolerance is on encoded values.
            cmsDoTransform(backward.get(), &measured, back, 1);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(back[i], rgb[i], 2e-3)
                    << "round trip " << rgb[0] << " " << rgb[1] << " " << rgb[2];
        }
    }
}

TEST(SourceColorProfiles, NamesAndProfileLookup)
{
    EXPECT_EQ(SourceColorProfiles::names(),
              (std::vector<std::string>{"Embedded", "sRGB IEC61966-2.1", "Adobe RGB (1998)", "ProPhoto RGB",
                                        "Display P3", "Beta RGB"}));
    // Starts at 1 because the first name, "Embedded", stands for no override and has no profile of
    // its own; the loop below expects it to be refused.
    for (std::size_t i = 1; i < SourceColorProfiles::names().size(); ++i) {
        const std::string& name = SourceColorProfiles::names()[i];
        EXPECT_EQ(profileDescription(SourceColorProfiles::colorSpace(name).get()), name);
    }
    // Names must match in full: "sRGB" is only the beginning of a listed name and is refused like
    // the empty one.
    for (const char* name : {"Embedded", "", "sRGB"})
        EXPECT_EQ(test::failureMessage([&] { SourceColorProfiles::colorSpace(name); }),
                  "Unknown source color profile")
            << name;
}

// Both names are known, so the failures come from the files: one exists with the wrong content,
// the other was never written. They must give different messages.
TEST(SourceColorProfiles, ProfileFilesThatAreMissingOrNotProfiles)
{
    TempDir resources;
    std::filesystem::create_directories(resources / "ICC");
    test::writeFile(resources / "ICC" / "BetaRGB.icc", "not an ICC profile");
    setenv("ORVEL_RESOURCE_DIR", resources.path().c_str(), 1);
    const std::string notProfile = test::failureMessage([] { SourceColorProfiles::colorSpace("Beta RGB"); });
    const std::string missing = test::failureMessage([] { SourceColorProfiles::colorSpace("Display P3"); });
    // Cleared before the expectations, once both messages are held as strings, so later tests find
    // the shipped profiles again.
    unsetenv("ORVEL_RESOURCE_DIR");
    EXPECT_EQ(notProfile, "Cannot load the source ICC profile");
    EXPECT_NE(missing.find("Display P3.icc"), std::string::npos) << missing;
}

TEST(SourceColorProfiles, AssigningAProfileReadsTheStoredValuesInIt)
{
    TempDir dir;
    const auto pattern = test::gradientPattern(12, 8);
    const std::vector<std::uint8_t> p3 = profileBytes(createProfile(displayP3ColorSpace).get());
    // Orientation 6 is a quarter turn, so the stored 12 by 8 picture opens as 8 by 12, the size
    // asserted below.
    test::writePng(dir / "plain.png", 12, 8, pattern, {.bits = 16, .orientation = 6});
    test::writePng(dir / "tagged.png", 12, 8, pattern, {.bits = 16, .icc = p3, .orientation = 6});
    const RenderSource plain = RenderSource::open(dir / "plain.png");

    // Display P3 assigned to the untagged file gives what a file tagged with
    // Display P3 opens as, turned by the same orientation.
    const std::optional<FloatImage> assigned = SourceColorProfiles::reinterpret(plain, "Display P3");
    ASSERT_TRUE(assigned);
    const FloatImage tagged = openPhotograph(dir / "tagged.png").pixels;
    // The size is settled before the loop, which takes its bounds from the tagged picture and uses
    // them to index the assigned one.
    ASSERT_EQ(assigned->width(), 8);
    ASSERT_EQ(assigned->height(), 12);
    for (std::int64_t y = 0; y < tagged.height(); ++y)
        for (std::int64_t x = 0; x < tagged.width(); ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_NEAR(assigned->pixel(x, y)[c], tagged.pixel(x, y)[c], 1e-5f);
    // and differs from the embedded reading.
    EXPECT_GT(std::fabs(assigned->pixel(0, 0)[0] - plain.image->pixels().pixel(0, 0)[0]), 0.01f);
}

TEST(SourceColorProfiles, ReinterpretRefusalsAndNoOverride)
{
    TempDir dir;
    const auto pattern = test::gradientPattern(8, 8);
    test::writePng(dir / "grey.png", 8, 8, pattern, {.channels = 1});
    test::writePng(dir / "gone.png", 8, 8, pattern);
    const RenderSource grey = RenderSource::open(dir / "grey.png");
    // Opened while the file still exists and removed afterwards, so any later attempt to read it
    // again must fail.
    RenderSource gone = RenderSource::open(dir / "gone.png");
    std::filesystem::remove(dir / "gone.png");

    // No override: nothing is read, so a vanished file does not matter.
    EXPECT_FALSE(SourceColorProfiles::reinterpret(gone, "Embedded"));
    EXPECT_FALSE(SourceColorProfiles::reinterpret(gone, ""));
    // The copy still points at the removed file. An empty result instead of an exception shows
    // that a raw source is turned away before any reading.
    RenderSource raw = gone;
    raw.isRaw = true;
    EXPECT_FALSE(SourceColorProfiles::reinterpret(raw, "Display P3"));

    EXPECT_EQ(test::failureMessage([&] { SourceColorProfiles::reinterpret(gone, "Display P3"); }),
              "Cannot assign the source color profile");
    // The grey file is still there; here the refusal comes from giving an RGB profile to a
    // one-channel picture.
    EXPECT_EQ(test::failureMessage([&] { SourceColorProfiles::reinterpret(grey, "Adobe RGB (1998)"); }),
              "Cannot assign the source color profile");
    // The same grey source with an unknown name reports the name, so the lookup comes before the
    // check of the picture.
    EXPECT_EQ(test::failureMessage([&] { SourceColorProfiles::reinterpret(grey, "Mystery"); }),
              "Unknown source color profile");
}
