#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/render/sources/PhotoDecoding.h"
#include "OrvelVideo/render/sources/RenderSource.h"
#include "OrvelVideo/render/sources/SourceProbe.h"
#include "PhotoFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>
#include <functional>

using namespace orvel;
using orvel::test::TempDir;

namespace {

struct ProbeCase {
    const char* name;
    std::function<void(const std::filesystem::path&)> write;
};

void expectSameAsOpen(const std::filesystem::path& path)
{
    const RenderSource source = RenderSource::open(path);
    const SourceProbe probe = SourceProbe::read(path);
    EXPECT_EQ(probe.isRaw, source.isRaw);
    EXPECT_EQ(probe.rawDefaults, source.rawDefaults);
    EXPECT_EQ(probe.rawCapabilities, source.rawCapabilities);
    EXPECT_EQ(probe.width, source.width);
    EXPECT_EQ(probe.height, source.height);
    EXPECT_EQ(probe.cameraCrop.frame, source.cameraCrop.frame);
    EXPECT_EQ(probe.cameraCrop.hasCrop(), source.cameraCrop.hasCrop());
}

} // namespace

TEST(SourceProbe, TellsWhatOpeningTellsForEveryFormat)
{
    const auto pattern = test::gradientPattern(40, 24);
    const std::vector<ProbeCase> cases = {
        {"photo.jpg", [&](const auto& p) { test::writeJpeg(p, 40, 24, pattern); }},
        {"turned.jpg", [&](const auto& p) { test::writeJpeg(p, 40, 24, pattern, {.orientation = 6}); }},
        {"photo.png", [&](const auto& p) { test::writePng(p, 40, 24, pattern); }},
        {"photo.tif", [&](const auto& p) { test::writeTiff(p, 40, 24, pattern); }},
        {"turned.tif", [&](const auto& p) { test::writeTiff(p, 40, 24, pattern, {.orientation = 8}); }},
        {"photo.heic", [&](const auto& p) { test::writeHeic(p, 40, 24, pattern); }},
        {"cropped.dng", [&](const auto& p) { test::writeDng(p, 40, 24, pattern); }},
        {"whole.dng",
         [&](const auto& p) {
             test::writeDng(p, 40, 24, pattern, {.defaultCropOrigin = {0, 0}, .defaultCropSize = {40, 24}});
         }},
        {"turned.dng", [&](const auto& p) { test::writeDng(p, 40, 24, pattern, {.orientation = 6}); }},
    };
    TempDir dir;
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        item.write(dir / item.name);
        expectSameAsOpen(dir / item.name);
    }
}

TEST(SourceProbe, ReadsOnlyTheHeaders)
{
    // The compressed picture is cut off: opening fails, the headers still tell.
    TempDir dir;
    const auto whole = dir / "whole.jpg";
    test::writeJpeg(whole, 64, 48, test::gradientPattern(64, 48), {.orientation = 6});
    std::string bytes;
    {
        std::ifstream in(whole, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Keep the headers (everything up to the start of the scan) only.
    const auto scan = bytes.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    const auto cut = dir / "cut.jpg";
    test::writeFile(cut, bytes.substr(0, scan + 20));
    EXPECT_NE(test::failureMessage([&] { RenderSource::open(cut); }), "no error");
    const SourceProbe probe = SourceProbe::read(cut);
    EXPECT_EQ(probe.width, 48);
    EXPECT_EQ(probe.height, 64);
    EXPECT_FALSE(probe.isRaw);
    EXPECT_FALSE(probe.cameraCrop.hasCrop());
}

TEST(SourceProbe, RefusesWhatIsNoPhotograph)
{
    TempDir dir;
    test::writeFile(dir / "notes.jpg", "no picture here");
    EXPECT_EQ(test::failureMessage([&] { SourceProbe::read(dir / "notes.jpg"); }),
              cannotOpenPhotographMessage);
}
