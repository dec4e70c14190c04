/*
 * Tests packed colour tables from the bytes on disk up to the pixels an input transform produces
 * with them. Small helpers build payloads and cubes in memory, which the tests compress, write
 * into a temporary folder and load again, either by a direct read or through a cache that counts
 * its file reads. The transform tests then run images on the GPU and compare them with CPU results
 * or with a second render path. Two process-wide environment variables choose the path, so each
 * test sets them before it calls the code that depends on them.
 */
#include "OrvelCore/gpu/Gpu.h"
#include "OrvelCore/support/AtomicFile.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/FileRead.h"
#include "OrvelVideo/media/CameraInputColor.h"
#include "OrvelVideo/media/CameraInputTransform.h"
#include "OrvelVideo/media/TechnicalTables.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include <zlib.h>

using namespace orvel;

namespace {

// A payload built by hand, so each fixture can break one rule.
std::string payload(std::string_view magic, std::uint32_t n, std::size_t entryBytes, float domainMax = 1.0f)
{
    // The header is 36 bytes: 8 of magic, 4 for the dimension and 24 for six floats. With n = 2
    // the entries add 128 bytes, giving the 164 named in the first case below.
    std::string bytes(magic);
    // Lowest byte first, whatever the host's byte order: 129 becomes 81 00 00 00 in hex.
    for (int b = 0; b < 4; ++b)
        bytes.push_back(static_cast<char>((n >> (8 * b)) & 0xFF));
    for (int i = 0; i < 6; ++i) {
        // The first three floats are the domain minimum, the last three its maximum. Shifting the
        // bit pattern keeps the byte order fixed too: 1.0f is 0x3F800000 and is written as 00 00
        // 80 3F.
        const auto word = std::bit_cast<std::uint32_t>(i < 3 ? 0.0f : domainMax);
        for (int b = 0; b < 4; ++b)
            bytes.push_back(static_cast<char>((word >> (8 * b)) & 0xFF));
    }
    // The filler must decode to acceptable floats, or a fixture could fail for its contents
    // instead of the rule it breaks. Little-endian words of 0x3f and 0 bytes are finite and lie
    // between 0 and about 0.747.
    for (std::size_t i = 0; i < entryBytes; ++i)
        bytes.push_back(static_cast<char>(i % 7 == 0 ? 0 : 0x3f));
    return bytes;
}

// Bytes taken by the entries of an n-cube: four floats of four bytes for each of the n * n * n
// points, so 128 for n = 2 and 432 for n = 3.
std::size_t entries(std::size_t n)
{
    return 16 * n * n * n;
}

// A cube whose output equals its input, with red varying fastest and blue slowest. For n = 3, the
// point r = 1, g = 2, b = 0 is entry 7, starts at float 28 and holds 0.5, 1, 0, 1. n must be at
// least 2, since the step divides by n - 1.
std::vector<float> identityCube(int n)
{
    std::vector<float> out;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
                out.insert(out.end(), {r / float(n - 1), g / float(n - 1), b / float(n - 1), 1.0f});
    return out;
}

// Stores the bytes exactly as given, so a caller can also plant a broken table. A second call for
// the same conversion targets the same file.
void writeTable(const std::filesystem::path& folder, VideoLog2Conversion conversion,
                const std::string& packed)
{
    std::filesystem::create_directories(folder / "TechnicalLUTs");
    writeFileAtomically(folder / "TechnicalLUTs" / (std::string(technicalTable(conversion)) + ".orvellut"),
                        packed);
}

// Turns the outcome into text that can be compared: the exception's message, or an empty string
// when the action finishes. Exceptions not derived from std::exception pass through to the test
// framework.
std::string messageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

} // namespace

TEST(VideoTechnicalLUTs, ReaderChecksEveryRuleInOrder)
{
    test::TempDir folder;
    struct Case {
        const char* name;
        std::string fileBytes;
        std::string expected; // empty: loads
    };
    const std::string dimensions = "Invalid packed LUT dimensions";
    const std::string format = "Invalid packed technical LUT";
    // Each expected message shows which rule fires first. A wrong magic wins over an excessive
    // length, as the last case shows, so the header must be judged even when inflation stops
    // early. The 35-byte case is one byte short of a full header. The two oversized cases exceed
    // the limit by the 36 header bytes.
    const std::vector<Case> cases = {
        {"N = 2 of 164 bytes", compressRawDeflate(payload("ORVLUT01", 2, entries(2))), ""},
        {"N = 1", compressRawDeflate(payload("ORVLUT01", 1, entries(1))), dimensions},
        {"N = 129", compressRawDeflate(payload("ORVLUT01", 129, 64)), dimensions},
        {"one byte too long", compressRawDeflate(payload("ORVLUT01", 2, entries(2) + 1)), dimensions},
        {"one byte short", compressRawDeflate(payload("ORVLUT01", 3, entries(3) - 1)), dimensions},
        {"35 bytes", compressRawDeflate(payload("ORVLUT01", 2, 0).substr(0, 35)), format},
        {"magic ORVLUT02", compressRawDeflate(payload("ORVLUT02", 2, entries(2))), format},
        {"domain maximum 1.0001", compressRawDeflate(payload("ORVLUT01", 2, entries(2), 1.0001f)),
         "Technical LUT requires normalized input"},
        // Beyond the largest table: stopped while inflating, after the header checks.
        {"far too long", compressRawDeflate(payload("ORVLUT01", 128, maximumTechnicalTablePayload)),
         dimensions},
        {"far too long, wrong magic",
         compressRawDeflate(payload("ORVLUTXX", 128, maximumTechnicalTablePayload)), format},
    };
    for (const Case& c : cases) {
        const auto path = folder.path() / "table.orvellut";
        writeFileAtomically(path, c.fileBytes);
        // The checks inside run only if the read returns. The one case that should load has n = 2,
        // hence 2 * 2 * 2 * 4 = 32 floats. A bad case that loads by mistake yields an empty
        // message and fails the comparison below.
        const std::string message = messageOf([&] {
            const auto table = VideoTechnicalLUTs::read(path);
            EXPECT_EQ(table.dimension, 2) << c.name;
            EXPECT_EQ(table.data->size(), 32u) << c.name;
        });
        EXPECT_EQ(message, c.expected) << c.name;
    }
}

TEST(VideoTechnicalLUTs, DecompressionFailuresAreFileErrors)
{
    test::TempDir folder;
    const auto path = folder.path() / "table.orvellut";
    const std::string good = compressRawDeflate(payload("ORVLUT01", 2, entries(2)));
    // The files hold raw deflate data without a wrapper. The plain payload begins with 'O', 0x4F,
    // whose low three bits select deflate's reserved block type, so it cannot be inflated. A valid
    // stream must also end exactly where the file ends: one extra byte is an error.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"uncompressed, starting with the magic", payload("ORVLUT01", 2, entries(2))},
        {"a zlib stream with its header",
         [] {
             std::string raw = payload("ORVLUT01", 2, entries(2));
             // compressBound gives the worst-case size. compress then stores the real length in
             // size, and the resize drops the unused tail so that the fixture differs by its
             // wrapper and not by trailing bytes.
             std::string out(compressBound(raw.size()), '\0');
             uLongf size = out.size();
             compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                      raw.size());
             out.resize(size);
             return out;
         }()},
        {"truncated stream", good.substr(0, good.size() / 2)},
        {"bytes after the end", good + "x"},
        {"empty", ""},
    };
    for (const auto& [name, bytes] : cases) {
        writeFileAtomically(path, bytes);
        EXPECT_THROW(VideoTechnicalLUTs::read(path), FileReadError) << name;
    }
    EXPECT_THROW(VideoTechnicalLUTs::read(folder.path() / "absent.orvellut"), FileReadError);
    EXPECT_THROW(VideoTechnicalLUTs::read(folder.path()), FileReadError); // a folder, not a regular file
}

TEST(VideoTechnicalLUTs, CacheRetriesAfterFailureAndReadsOnceForConcurrentCallers)
{
    test::TempDir folder;
    VideoTechnicalLUTs missingFolder(folder.path());
    EXPECT_EQ(messageOf([&] { missingFolder.table(VideoLog2Conversion::neutral); }),
              "Technical LUT resources missing");

    writeTable(folder.path(), VideoLog2Conversion::neutral, "not a table");
    VideoTechnicalLUTs cache(folder.path());
    EXPECT_THROW(cache.table(VideoLog2Conversion::neutral), FileReadError);
    // Replaces the broken file under the same cache object. The next call must open it again, so a
    // failure may not be remembered; the count of 2 is the failed read plus the good one.
    writeTable(folder.path(), VideoLog2Conversion::neutral,
               compressRawDeflate(packTechnicalTablePayload(3, identityCube(3))));
    EXPECT_EQ(cache.table(VideoLog2Conversion::neutral).dimension, 3);
    EXPECT_EQ(cache.fileReads(), 2u);

    writeTable(folder.path(), VideoLog2Conversion::arriDaylight,
               compressRawDeflate(packTechnicalTablePayload(17, identityCube(17))));
    VideoTechnicalLUTs fresh(folder.path());
    std::vector<std::thread> threads;
    // Sized before the threads start, so each thread writes its own slot and the vector never
    // reallocates. The slots are read only after the joins.
    std::vector<const std::vector<float>*> seen(4);
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] { seen[i] = fresh.table(VideoLog2Conversion::arriDaylight).data.get(); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(fresh.fileReads(), 1u);
    // Equal addresses show that the callers share one block of floats, not equal copies.
    for (const auto* data : seen)
        EXPECT_EQ(data, seen[0]);
}

TEST(VideoTechnicalLUTs, TheShippedTablesLoad)
{
    VideoTechnicalLUTs shipped;
    for (VideoLog2Conversion conversion : allVideoLog2Conversions)
        EXPECT_EQ(shipped.table(conversion).dimension, 65);
}

TEST(VideoInputTransform, EnvironmentChoosesThePathExactly)
{
    VideoInputSettings log2;
    log2.profile = VideoInput::appleLog2;
    test::ScopedEnvironment environment;
    // Only the exact text "1" among these values turns the table off; "01" and "1 " do not. As the
    // expected answer changes from row to row, the variable has to be read at each call, not once
    // per process.
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {std::nullopt, true}, {"", true}, {"1", false}, {"true", true}, {"01", true}, {"1 ", true}};
    for (const auto& [value, table] : cases) {
        environment.set("ORVEL_VIDEO_LEGACY_LOG2", value);
        EXPECT_EQ(usesTechnicalTable(log2), table) << value.value_or("(absent)");
        EXPECT_FALSE(usesTechnicalTable(VideoInputSettings{}));
    }
}

TEST(VideoInputTransform, WithoutTablesOnlyTheTablePathFails)
{
    test::TempDir folder;
    VideoTechnicalLUTs noTables(folder.path());
    VideoInputTransform transform(noTables);
    const gpu::Device& device = *gpu::Device::shared();
    gpu::Queue queue(device);
    const float pixel[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    const auto source = gpu::Image::create2D(device, 1, 1, gpu::PixelFormat::rgba32Float, pixel);
    VideoInputSettings log2;
    log2.profile = VideoInput::appleLog2;

    test::ScopedEnvironment environment;
    environment.set("ORVEL_VIDEO_LEGACY_LOG2", std::nullopt);
    {
        gpu::CommandList list(queue);
        EXPECT_EQ(messageOf([&] { transform.apply(list, source, log2); }), "Technical LUT resources missing");
        // The failed call must leave the list empty, because the same list goes on to record the
        // other profiles and is then committed.
        EXPECT_EQ(list.recordedCount(), 0u);
        for (VideoInput profile : allVideoInputs) {
            if (profile == VideoInput::appleLog2)
                continue;
            VideoInputSettings settings;
            settings.profile = profile;
            EXPECT_NO_THROW(transform.apply(list, source, settings)) << label(profile);
        }
        list.commit();
        list.waitUntilCompleted();
    }
    environment.set("ORVEL_VIDEO_LEGACY_LOG2", "1");
    gpu::CommandList list(queue);
    const auto output = transform.apply(list, source, log2);
    list.commit();
    list.waitUntilCompleted();
    // Stays 0 even though the table path was tried above: a missing resource fails before a file
    // read is counted, unlike the corrupt file in the cache test.
    EXPECT_EQ(noTables.fileReads(), 0u);
    const auto pixels = output->readFloats(queue);
    const auto expected = camerainput::convert({0.5, 0.5, 0.5}, log2);
    EXPECT_NEAR(pixels[1], expected[1], 1e-5);
}

TEST(VideoInputTransform, TablePathRunsThroughTheCubeOnBothPaths)
{
    test::TempDir folder;
    // A cube that maps every colour to the same Rec.709 code values.
    std::vector<float> flat;
    // Eight identical entries fill a cube of dimension 2. Interpolation between equal points gives
    // the same colour, so the expected result does not depend on the source pixels.
    for (int i = 0; i < 8; ++i)
        flat.insert(flat.end(), {0.25f, 0.5f, 0.75f, 1.0f});
    writeTable(folder.path(), VideoLog2Conversion::neutral,
               compressRawDeflate(packTechnicalTablePayload(2, flat)));
    VideoTechnicalLUTs tables(folder.path());
    VideoInputTransform transform(tables);
    const gpu::Device& device = *gpu::Device::shared();
    gpu::Queue queue(device);
    const float pixels[8] = {0.1f, 0.9f, 0.4f, 1.0f, 0.6f, 0.2f, 0.3f, 0.5f};
    const auto source = gpu::Image::create2D(device, 2, 1, gpu::PixelFormat::rgba32Float, pixels);
    VideoInputSettings settings;
    settings.profile = VideoInput::appleLog2;
    settings.saturation = 0.5;
    test::ScopedEnvironment environment;
    environment.set("ORVEL_VIDEO_LEGACY_LOG2", std::nullopt);
    // The default path must do its work in one dispatch, the reference path in three, with the
    // same pixels from both.
    for (const auto& [path, dispatches] :
         {std::pair<std::optional<std::string>, std::size_t>{std::nullopt, 1}, {"reference", 3}}) {
        environment.set("ORVEL_RENDER_PATH", path);
        gpu::CommandList list(queue);
        // The reference path writes into a texture of the caller's.
        gpu::ImageRef output;
        if (path) {
            output = gpu::Image::create2D(device, 2, 1, gpu::PixelFormat::rgba32Float);
            transform.apply(list, source, settings, output);
        } else {
            output = transform.apply(list, source, settings);
        }
        EXPECT_EQ(list.recordedCount(), dispatches);
        list.commit();
        list.waitUntilCompleted();
        const auto got = output->readFloats(queue);
        const auto expected = camerainput::finishAppleLog2({0.25, 0.5, 0.75}, 0.0, 0.5);
        for (int p = 0; p < 2; ++p) {
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(got[p * 4 + c], expected[c], 1e-5);
            // Alpha comes from the source, not from the cube: the second pixel keeps 0.5 although
            // the cube's entries hold 1.0.
            EXPECT_EQ(got[p * 4 + 3], pixels[p * 4 + 3]);
        }
    }
    // The second path reuses the table loaded by the first.
    EXPECT_EQ(tables.fileReads(), 1u);
}

// The one-pass table path against its three steps, on the shipped neutral
// table and a frame of every kind of value.
TEST(VideoInputTransform, OnePassTablePathEqualsTheThreeSteps)
{
    VideoTechnicalLUTs tables;
    VideoInputTransform transform(tables);
    const gpu::Device& device = *gpu::Device::shared();
    gpu::Queue queue(device);
    std::vector<float> pixels;
    // 37 is prime, so each multiplier visits all 37 levels in a row, in a different order per
    // channel. Red runs from -0.1 to 1.1 and blue from -0.05 to 1.05, which covers input outside
    // the cube's range. For i = 1 the pixel is about 0.133, 0.306, 0.103.
    for (int i = 0; i < 37 * 5; ++i)
        pixels.insert(pixels.end(), {-0.1f + 1.2f * ((i * 7) % 37) / 36.0f, ((i * 11) % 37) / 36.0f,
                                     -0.05f + 1.1f * ((i * 5) % 37) / 36.0f, 1.0f});
    const auto source = gpu::Image::create2D(device, 37, 5, gpu::PixelFormat::rgba32Float, pixels.data());
    VideoInputSettings settings;
    settings.profile = VideoInput::appleLog2;
    settings.exposure = 0.7;
    settings.temperature = 30;
    settings.tint = -20;
    settings.rolloff = 0.5;
    settings.saturation = 1.3;
    test::ScopedEnvironment environment;
    environment.set("ORVEL_VIDEO_LEGACY_LOG2", std::nullopt);
    // The adjusted settings must come first, because the second round overwrites them with
    // defaults and keeps just the profile.
    for (const bool neutral : {false, true}) {
        if (neutral)
            settings = VideoInputSettings{.profile = VideoInput::appleLog2};
        std::vector<std::vector<float>> results;
        for (const std::optional<std::string>& path :
             {std::optional<std::string>{}, std::optional<std::string>{"reference"}}) {
            environment.set("ORVEL_RENDER_PATH", path);
            gpu::CommandList list(queue);
            const auto output = transform.apply(list, source, settings);
            list.commit();
            list.waitUntilCompleted();
            results.push_back(output->readFloats(queue));
        }
        // Compares all 740 floats, alpha included. The assertion stops at the first mismatch
        // instead of reporting hundreds.
        for (std::size_t i = 0; i < pixels.size(); ++i)
            ASSERT_NEAR(results[0][i], results[1][i], 1e-6) << i << (neutral ? " neutral" : "");
    }
}
