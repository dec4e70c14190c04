/*
 * Checks that reading a file's headers tells the same facts as opening it in full, and that
 * refused files are sorted into the right kind of failure. Each test writes its files into a
 * temporary directory and passes their paths to SourceProbe. Agreement is tested by running both
 * readers on one file and comparing fields; refusals are turned into short names so that a table
 * can list them.
 */
#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/render/sources/PhotoDecoding.h"
#include "OrvelVideo/render/sources/RenderSource.h"
#include "OrvelVideo/render/sources/SourceProbe.h"
#include "PhotoFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <functional>

using namespace orvel;
using orvel::test::TempDir;

namespace {

// The name serves as file name, with the extension under test, and as label in the failure trace;
// write creates the file at the path it is given.
struct ProbeCase {
    const char* name;
    std::function<void(const std::filesystem::path&)> write;
};

// Opening is the yardstick here, so no expected sizes are listed: an error shared by both readers
// would pass unnoticed.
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
             // A crop that starts at 0, 0 and spans the full 40 x 24 pixels covers the whole
             // picture.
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
    // FF DA is JPEG's start of scan marker, after which the compressed picture data follows.
    // Without a match, the arithmetic on the position below would be meaningless.
    ASSERT_NE(scan, std::string::npos);
    const auto cut = dir / "cut.jpg";
    // Keeps everything before the marker and 20 bytes from it on, so the frame size and the
    // orientation survive.
    test::writeFile(cut, bytes.substr(0, scan + 20));
    EXPECT_NE(test::failureMessage([&] { RenderSource::open(cut); }), "no error");
    const SourceProbe probe = SourceProbe::read(cut);
    // The 64 x 48 picture is reported as 48 x 64, which shows that the probe applies orientation 6
    // to the size it reads.
    EXPECT_EQ(probe.width, 48);
    EXPECT_EQ(probe.height, 64);
    EXPECT_FALSE(probe.isRaw);
    EXPECT_FALSE(probe.cameraCrop.hasCrop());
}

namespace {

// Builds one atom: a four byte big-endian size, the type, then the body. The size counts the 8
// header bytes, so the body "frames" gives 14, stored as 00 00 00 0E. A nonzero `declared`
// replaces that size without changing the body.
std::string atom(const char* type, const std::string& body, std::uint32_t declared = 0)
{
    const std::uint32_t size = declared ? declared : std::uint32_t(8 + body.size());
    std::string out;
    for (int shift : {24, 16, 8, 0})
        out.push_back(char((size >> shift) & 0xFF));
    return out + type + body;
}

// A movie's first atoms, its media data declaring far more than the file
// holds: Exiv2's movie reader follows such sizes.
std::string quickTimeMovie()
{
    // The lengths of the zero runs are spelled out because a plain literal would end at its first
    // zero byte. The mdat atom holds 6 bytes but declares 0x7FFFFFF0.
    return atom("ftyp", std::string("qt  ") + std::string(4, '\0') + "qt  ") +
           atom("moov", atom("mvhd", std::string(100, '\0'))) + atom("mdat", "frames", 0x7FFFFFF0u);
}

// Runs `read` and names its outcome, checking on the way that the message is the same for each
// kind of PhotoOpenError. Another exception returns its own text, which matches no expected name
// and so shows up in the test's output.
std::string failureName(const std::function<void()>& read)
{
    try {
        read();
    } catch (const PhotoOpenError& error) {
        EXPECT_STREQ(error.what(), cannotOpenPhotographMessage);
        switch (error.failure()) {
        case PhotoOpenFailure::unreadable:
            return "unreadable";
        case PhotoOpenFailure::unsupported:
            return "unsupported";
        case PhotoOpenFailure::damaged:
            return "damaged";
        }
    } catch (const std::exception& other) {
        return std::string("other error: ") + other.what();
    }
    return "opened";
}

} // namespace

TEST(SourceProbe, RefusesWhatIsNoPhotographSayingWhy)
{
    TempDir dir;
    test::writeJpeg(dir / "whole.jpg", 64, 48, test::gradientPattern(64, 48));
    const std::string jpeg = test::readFile(dir / "whole.jpg");
    // Name and content decide together: the same text is "damaged" as notes.jpg but "unsupported"
    // as notes.txt, while a recognisable movie or GIF is "unsupported" even under a photograph's
    // extension.
    const struct {
        const char* name;
        std::string bytes;
        const char* failure;
    } cases[] = {
        {"notes.jpg", "no picture here", "damaged"},
        {"notes.txt", "no picture here", "unsupported"},
        {"empty.png", "", "damaged"},
        {"movie.jpg", quickTimeMovie(), "unsupported"},
        {"movie.dng", quickTimeMovie(), "unsupported"},
        {"picture.jpg", "GIF89a" + std::string(64, '\0'), "unsupported"},
        {"signature only.jpg", jpeg.substr(0, 20), "damaged"},
        {"tiff header only.tif", std::string("II*\0\x08\0\0\0", 8) + std::string(8, '\xFF'), "damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeFile(dir / c.name, c.bytes);
        EXPECT_EQ(failureName([&] { SourceProbe::read(dir / c.name); }), c.failure);
        // failureOf must reach the same verdict on its own. Throwing its result lets failureName
        // translate both answers in one way.
        EXPECT_EQ(failureName([&] { throw PhotoOpenError(SourceProbe::failureOf(dir / c.name)); }), c.failure);
    }
    std::filesystem::create_directory(dir / "folder.jpg");
    EXPECT_EQ(failureName([&] { SourceProbe::read(dir / "folder.jpg"); }), "unreadable");
    EXPECT_EQ(failureName([&] { SourceProbe::read(dir / "missing.jpg"); }), "unreadable");
    // Opening a pipe for reading normally waits for a writer, and none comes here, so a probe that
    // tried it could hang. The assertion matters because a pipe that was not created would also
    // count as "unreadable", like the missing file above.
    ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);
    EXPECT_EQ(failureName([&] { SourceProbe::read(dir / "pipe.jpg"); }), "unreadable");
}
