// Photograph readers given what is not a photograph file, or a damaged one:
// each refuses with its own message instead of hanging, reading without end
// or handing back a patched picture.
#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/render/sources/MetadataReader.h"
#include "OrvelVideo/render/sources/PhotoDecoding.h"
#include "OrvelVideo/render/sources/QuickImagePreview.h"
#include "OrvelVideo/render/sources/RawDecoder.h"
#include "OrvelVideo/render/sources/RenderSource.h"
#include "PhotoFixtures.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/TempDir.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <gtest/gtest.h>

using namespace orvel;
using orvel::test::TempDir;

namespace {

using Read = std::function<void(const std::filesystem::path&)>;

// Only RenderError is turned into text. Any other exception leaves the helper and fails the test,
// so a reader that breaks in an unexpected way is not mistaken for one that refuses. Success gives
// "(opened)", which shows up in a failed comparison as the reason.
std::string failureOf(const Read& read, const std::filesystem::path& path)
{
    try {
        read(path);
    } catch (const RenderError& error) {
        return error.what();
    }
    return "(opened)";
}

// Each entry must refuse with cannotOpenPhotographMessage, because two tests compare the whole
// table with that one text. The decoded results are dropped, as only the outcome counts. A decoder
// added here is run by both tests at once.
const std::vector<std::pair<std::string, Read>> decoders{
    {"RenderSource::open", [](const auto& path) { RenderSource::open(path); }},
    {"decodeStoredPhoto", [](const auto& path) { decodeStoredPhoto(path); }},
    {"decodeJpeg", [](const auto& path) { decodeJpeg(path); }},
    {"decodePng", [](const auto& path) { decodePng(path); }},
    {"decodeTiff", [](const auto& path) { decodeTiff(path); }},
    {"decodeHeif", [](const auto& path) { decodeHeif(path); }},
};

} // namespace

TEST(PhotoFiles, EveryReaderRefusesWhatIsNotARegularFile)
{
    TempDir dir;
    for (const auto& file : test::hostileFiles(dir.path(), ".jpg")) {
        SCOPED_TRACE(file.kind);
        for (const auto& [name, read] : decoders) {
            SCOPED_TRACE(name);
            EXPECT_EQ(failureOf(read, file.path), cannotOpenPhotographMessage);
        }
        // developRaw stays out of the table because it refuses with a message of its own.
        EXPECT_EQ(failureOf([](const auto& path) { developRaw(path, {}); }, file.path),
                  rawUndecodableMessage);
        // From here on a refusal is an ordinary return value, an empty optional or
        // PhotoFormat::unknown. Nothing catches here, so a reader that throws instead fails the
        // test.
        EXPECT_EQ(inspectRaw(file.path), std::nullopt);
        EXPECT_EQ(rawEmbeddedPreview(file.path, 16), std::nullopt);
        EXPECT_FALSE(readFileMetadata(file.path).has_value());
        EXPECT_FALSE(QuickImagePreview::load(file.path, 64).has_value());
        EXPECT_EQ(sniffPhotoFormat(file.path), PhotoFormat::unknown);
    }
}

TEST(PhotoFiles, AnOversizedFileIsRefusedUnread)
{
    TempDir dir;
    // The signature is built with an explicit length of 4 because its last byte is zero, which
    // would otherwise end the string early. With the twelve zeros after it, 16 real bytes are
    // written before the file is extended.
    const auto path = dir / "huge.tif";
    // A TIFF signature, then sparse space up to one byte past the limit.
    test::writeFile(path, std::string("II*\0", 4) + std::string(12, '\0'));
    ::truncate(path.c_str(), off_t(maxPhotoFileBytes + 1));
    for (const auto& [name, read] : decoders) {
        SCOPED_TRACE(name);
        EXPECT_EQ(failureOf(read, path), cannotOpenPhotographMessage);
    }
    EXPECT_EQ(inspectRaw(path), std::nullopt);
    EXPECT_FALSE(readFileMetadata(path).has_value());
}

TEST(PhotoFiles, TruncatedJpegIsRefusedNotPatched)
{
    TempDir dir;
    const auto whole = dir / "whole.jpg";
    test::writeJpeg(whole, 256, 192, test::gradientPattern(256, 192));
    const std::string bytes = test::readFile(whole);
    // The uncut file has to decode first, otherwise the refusals below would say nothing about the
    // damage.
    ASSERT_NO_THROW(decodeJpeg(whole));
    // Both the head and the tail use the same integer division, so no byte is lost or doubled:
    // 1001 bytes split into 0 to 499 and 500 to 1000. The stray marker case is therefore the
    // complete file with two bytes inserted.
    const std::string half = bytes.substr(0, bytes.size() / 2);
    // FF D9 is the JPEG end marker. Appended to a half file it makes the stream look finished, so
    // a decoder cannot rely on the marker alone to tell that rows are absent.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"cut in half, end marker appended", half + "\xFF\xD9"},
        {"cut in half, no marker", half},
        {"cut just before its end marker", bytes.substr(0, bytes.size() - 2)},
        {"a stray marker inside the scan data", half + "\xFF\xC4" + bytes.substr(bytes.size() / 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / "cut.jpg";
        test::writeFile(path, c.bytes);
        EXPECT_EQ(failureOf([](const auto& p) { decodeJpeg(p); }, path), cannotOpenPhotographMessage);
        EXPECT_EQ(failureOf([](const auto& p) { RenderSource::open(p); }, path), cannotOpenPhotographMessage);
        // The span only views the bytes of the case, which live as long as the cases array.
        const std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(c.bytes.data()),
                                                 c.bytes.size());
        // The in-memory decoder is held to the exception type only, not to a message.
        EXPECT_THROW(decodeJpegBytes(span), RenderError);
        EXPECT_THROW(decodeJpegBytes(span, 32), RenderError); // reduced while decoding too
    }
}

TEST(PhotoFiles, APictureAskedForSmallIsDecodedReducedOnce)
{
    TempDir dir;
    const auto path = dir / "wide.png";
    // In blocks of 4, 66 columns give 16 whole blocks and one that is 2 wide, so 17 columns; 20
    // rows give exactly 5.
    const int width = 66, height = 20; // not a whole number of 4 x 4 blocks
    const auto pattern = test::gradientPattern(width, height);
    test::writePng(path, width, height, pattern, {.bits = 16});
    const StoredPhoto full = decodePng(path);
    const StoredPhoto reduced = decodePng(path, 16); // 66 / 16: blocks of 4
    ASSERT_EQ(reduced.pixels.width(), 17);
    ASSERT_EQ(reduced.pixels.height(), 5);
    // The properties go on describing the stored picture, 66 wide, although only 17 columns were
    // decoded.
    EXPECT_EQ(reduced.properties.pixelWidth, width);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 17; ++x) {
            // The mean of the block, which is narrower at the right edge.
            float sum[4] = {};
            // Counting the samples keeps the mean right at the edge: column 16 covers only u = 64
            // and 65, so it averages 2 x 4 = 8 pixels where the others average 16.
            int count = 0;
            for (int v = y * 4; v < std::min(height, y * 4 + 4); ++v)
                for (int u = x * 4; u < std::min(width, x * 4 + 4); ++u, ++count)
                    for (int c = 0; c < 4; ++c)
                        sum[c] += full.pixels.pixel(u, v)[c];
            for (int c = 0; c < 4; ++c)
                ASSERT_NEAR(reduced.pixels.pixel(x, y)[c], sum[c] / float(count), 1e-6f) << x << "," << y;
        }
    // Halving would leave 33 columns, fewer than the 40 asked for, so the picture comes back at
    // full width.
    EXPECT_EQ(decodePng(path, 40).pixels.width(), width); // no whole reduction keeps 40

    // A source opened for a small render keeps the file's own size.
    test::writeJpeg(dir / "tall.jpg", 48, 96, test::gradientPattern(48, 96), {.orientation = 6});
    const RenderSource source = RenderSource::open(dir / "tall.jpg", 20);
    EXPECT_EQ(source.width, 96); // upright: turned a quarter
    EXPECT_EQ(source.height, 48);
    // The pixels held are a quarter of the reported size on both sides, 96 / 4 = 24 and 48 / 4 =
    // 12. An eighth would leave a long side of 12, below the 20 asked for.
    EXPECT_EQ(source.image->width(), 24); // 1/2 by DCT scaling
    EXPECT_EQ(source.image->height(), 12);
}

TEST(PhotoFiles, ATiffWhoseStripsNeedMoreThanAnyPictureIsRefused)
{
    // Found by the TIFF fuzz target: 1.8 KB whose tags ask for a 15 GB strip.
    const char* source = std::getenv("ORVEL_TEST_SOURCE_DIR");
    // getenv gives null when the variable is not set, and a path must not be built from null, so
    // the test stops here.
    ASSERT_NE(source, nullptr);
    const std::filesystem::path file =
        std::filesystem::path(source) / "fuzz/regressions/fuzz_photo_tiff/strip-larger-than-any-picture.tif";
    // An absent file could be refused just like a damaged one, so its presence is asserted before
    // the refusal is given any meaning.
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(failureOf([](const auto& path) { decodeTiff(path); }, file), cannotOpenPhotographMessage);
}

TEST(PhotoFiles, MetadataReadersAreGivenOnlyThePhotographFormats)
{
    // Exiv2 knows movies, PSD, EPS and more, and its readers of them follow
    // the sizes a file declares: none of them is ever run. Each of these has
    // a signature Exiv2 recognises.
    const auto be32 = [](std::uint32_t value) {
        std::string out;
        for (int shift : {24, 16, 8, 0})
            out.push_back(char((value >> shift) & 0xFF));
        return out;
    };
    // In both ftyp rows the first box is complete, 4 + 8 + 4 + 4 = 20 bytes as it declares, and
    // the next one claims 0x7FFFFFF0 bytes but ends after its name. Literals with zero bytes
    // inside carry an explicit length, or they would be cut at the first zero.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"QuickTime movie", be32(20) + "ftypqt  " + std::string(4, '\0') + "qt  " + be32(0x7FFFFFF0u) + "moov"},
        {"MPEG-4 movie", be32(20) + "ftypisom" + std::string(4, '\0') + "mp41" + be32(0x7FFFFFF0u) + "mdat"},
        {"AVI movie", std::string("RIFF") + be32(0x7FFFFFF0u) + "AVI LIST" + std::string(16, '\0')},
        {"Matroska movie", std::string("\x1A\x45\xDF\xA3\x01\0\0\0\0\0\0\x1F\x42\x86\x81\x01", 16) + std::string(16, '\0')},
        {"Photoshop image", std::string("8BPS\0\x01", 6) + std::string(26, '\0')},
        {"GIF image", "GIF89a" + std::string(26, '\0')},
        {"XMP sidecar", "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto* data = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
        // Only bytes are passed, with no file name, so the format has to be told from the content
        // alone.
        EXPECT_FALSE(readFileMetadata(std::span(data, c.bytes.size())).has_value());
        EXPECT_FALSE(embeddedPreview(std::span(data, c.bytes.size()), 16).has_value());
    }
    // A photograph still is.
    TempDir dir;
    test::writeJpeg(dir / "photo.jpg", 40, 24, test::gradientPattern(40, 24), {.orientation = 6});
    const auto metadata = readFileMetadata(dir / "photo.jpg");
    // This half keeps the test from passing with a reader that refuses everything. The assertion
    // also guards the dereference on the next line.
    ASSERT_TRUE(metadata.has_value());
    EXPECT_EQ(metadata->properties.orientation, 6);
}

