/*
 * Exercises the engine through the calls an application makes: a picture read back as bytes, a
 * histogram, a preview with its unedited comparison, a cancelled render and an export to PNG, plus
 * the clock that drives video grain. Small in-memory pictures go in, and the results are checked
 * against values worked out on the host or against another entry point given the same arguments.
 * All but the clock test use one shared engine, whose caches, limits and metrics outlive a test,
 * so tests that depend on them reset them first. lastFrameMetrics is overwritten by later renders,
 * so it has to be read straight after the call it describes.
 */
#include "PipelineTestSupport.h"

#include "OrvelCore/export/ExportSettings.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/ThumbnailCancellation.h"
#include "OrvelVideo/render/sources/PhotoDecoding.h"
#include "OrvelVideo/render/pipeline/RenderPipeline.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <set>

namespace orvel {
namespace {

using test::HostImage;
using test::ToolEdit;

// Alpha gets `value` too, not only the colour channels.
HostImage uniform(int width, int height, float value)
{
    HostImage image(width, height);
    std::fill(image.rgba.begin(), image.rgba.end(), value);
    return image;
}

TEST(RenderEntryPoints, RenderImageReadsTheResultBackAsEightBitSrgb)
{
    RenderEngine& engine = test::sharedEngine();
    HostImage image = test::pattern(10, 6, 51);
    // One sample below 0 and one above 1, so that the clamp is tested at both ends: they must come
    // back as 0 and 255.
    image.at(0, 0)[0] = -0.5f;
    image.at(1, 0)[1] = 7.0f;
    const RenderSource source = test::memorySource(image);
    // With the source tool off and a limit of 64 above the longer side of 10, the samples should
    // arrive neither edited nor resized, which lets the input itself serve as the expected result.
    const EditRecipe recipe = test::edited({{ToolID::source, false}});
    // The reference path converts the float picture on the host, the fast
    // path on the device: the same bytes.
    for (RenderPath path : {RenderPath::reference, RenderPath::fast}) {
        const test::ScopedRenderPath onPath(engine, path);
        const Rgba8Image bitmap = engine.renderImage(source, recipe, std::nullopt, std::nullopt, 64);
        ASSERT_EQ(bitmap.width, 10u);
        ASSERT_EQ(bitmap.height, 6u);
        for (std::size_t i = 0; i < bitmap.pixels.size(); ++i) {
            const float v = std::clamp(image.rgba[i], 0.0f, 1.0f);
            // Rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128. The match is exact, so a
            // path that truncated instead would fail.
            ASSERT_EQ(bitmap.pixels[i], std::uint8_t(v * 255.0f + 0.5f)) << i;
        }
    }
}

TEST(RenderEntryPoints, HistogramCountsTheReducedPictureWithSquareRootScaling)
{
    RenderEngine& engine = test::sharedEngine();
    const auto histogramOf = [&](const HostImage& image) {
        return engine.histogram(test::upload(engine, image, gpu::PixelFormat::rgba32Float));
    };
    const auto white = histogramOf(uniform(40, 30, 1.0f));
    for (const auto& channel : white) {
        ASSERT_EQ(channel.size(), 256u);
        EXPECT_EQ(channel[255], 1.0);
        // Every sample falls into one bin, so the other 255 must be exactly zero.
        EXPECT_EQ(std::count(channel.begin(), channel.end(), 0.0), 255);
    }
    const auto one = histogramOf(uniform(1, 1, 0.5f));
    for (const auto& channel : one) {
        EXPECT_EQ(channel[128], 1.0);
        EXPECT_EQ(std::count(channel.begin(), channel.end(), 0.0), 255);
    }
    // Three black pixels and one white: sqrt(1 / 3) at the white bin; the
    // peak is taken over all channels.
    HostImage mixed = uniform(4, 1, 0.0f);
    std::fill_n(mixed.at(3, 0), 3, 1.0f);
    // Makes the third pixel blue, so blue counts 2 and 2 while red counts 3 and 1. With the shared
    // peak of 3, both blue bins are sqrt(2 / 3); a peak taken per channel would make them 1.0.
    mixed.at(2, 0)[2] = 1.0f;
    const auto counts = histogramOf(mixed);
    EXPECT_EQ(counts[0][0], 1.0);
    EXPECT_DOUBLE_EQ(counts[0][255], std::sqrt(1.0 / 3.0));
    EXPECT_DOUBLE_EQ(counts[2][0], std::sqrt(2.0 / 3.0));
    EXPECT_DOUBLE_EQ(counts[2][255], std::sqrt(2.0 / 3.0));
    // A large picture is counted at no more than 256 on its longer side.
    const auto large = histogramOf(uniform(1024, 300, 0.25f));
    // Averaging equal values leaves 0.25, so the whole count stays in bin 64 whatever size the
    // picture is reduced to.
    EXPECT_EQ(large[1][64], 1.0);
}

TEST(RenderEntryPoints, PreviewRendersTheComparisonOncePerCropProfileAndSize)
{
    RenderEngine& engine = test::sharedEngine();
    // Entries left by other tests would disturb the hit, size and eviction checks below.
    engine.originalCache.clear();
    const RenderSource source = test::memorySource(test::pattern(20, 14, 53));
    const EditRecipe first = test::edited({{ToolID::source, true, {{"exposure", 1}}}});
    const RenderResult result =
        engine.render(source, first, std::nullopt, std::nullopt, 32, RawPreviewQuality::full, nullptr);
    EXPECT_EQ(engine.lastFrameMetrics.at("original_cache_hit"), 0.0);
    for (const char* key :
         {"readback_ms", "original_ms", "original_cache_bytes", "histogram_ms", "gpu_ms", "prepare_cpu_ms"})
        EXPECT_TRUE(engine.lastFrameMetrics.count(key)) << key;
    // Four bytes a pixel: 20 x 14 fits within the limit of 32, so it is kept unreduced at 1120
    // bytes.
    EXPECT_EQ(engine.lastFrameMetrics.at("original_cache_bytes"), 20.0 * 4 * 14);
    ASSERT_NE(result.image, nullptr);
    ASSERT_NE(result.original, nullptr);
    // The comparison is the photograph with the default recipe.
    EXPECT_EQ(result.original->pixels,
              engine.renderImage(source, EditRecipe::initial(), std::nullopt, std::nullopt, 32).pixels);
    EXPECT_NE(result.image->pixels, result.original->pixels);
    // The histogram belongs to the edited picture, not to the comparison.
    EXPECT_EQ(result.histogram, engine.histogram(engine.output(source, first, std::nullopt, std::nullopt, 32,
                                                               RawPreviewQuality::full, nullptr)));

    // Other settings, same comparison.
    const RenderResult second =
        engine.render(source, test::edited({{ToolID::source, true, {{"exposure", -1}}}}), std::nullopt,
                      std::nullopt, 32, RawPreviewQuality::full, nullptr);
    EXPECT_EQ(engine.lastFrameMetrics.at("original_cache_hit"), 1.0);
    // Compares pointers, not pixels: the cached picture itself is handed out again.
    EXPECT_EQ(second.original, result.original);

    // With the source tool off the comparison is keyed by "Embedded".
    engine.render(source, test::edited({{ToolID::source, false, {}, {{"inputProfile", "Other"}}}}),
                  std::nullopt, std::nullopt, 32, RawPreviewQuality::full, nullptr);
    EXPECT_EQ(engine.lastFrameMetrics.at("original_cache_hit"), 1.0);

    // A crop is part of the key; a fifth entry evicts the oldest.
    for (int top = 1; top <= 4; ++top)
        engine.render(source, test::edited({{ToolID::crop, true, {{"top", double(top * 5)}}}}), std::nullopt,
                      std::nullopt, 32, RawPreviewQuality::full, nullptr);
    EXPECT_EQ(engine.originalCache.size(), 4u);
    // The uncropped entry was the oldest, so adding tops 5, 10, 15 and 20 pushes it out and leaves
    // 5 at the front. The uncropped render that follows must therefore miss.
    EXPECT_EQ(engine.originalCache.front().key.crop->values.at("top"), 5.0);
    engine.render(source, first, std::nullopt, std::nullopt, 32, RawPreviewQuality::full, nullptr);
    EXPECT_EQ(engine.lastFrameMetrics.at("original_cache_hit"), 0.0);

    // A comparison larger than the limit is returned but not kept.
    engine.originalCache.clear();
    // Well below the 1120 bytes this comparison takes.
    engine.originalPreviewByteLimit = 100;
    const RenderResult big =
        engine.render(source, first, std::nullopt, std::nullopt, 32, RawPreviewQuality::full, nullptr);
    // Put back before the checks because later tests share the engine; the value is 48 MiB.
    engine.originalPreviewByteLimit = 50331648;
    EXPECT_NE(big.original, nullptr);
    EXPECT_TRUE(engine.originalCache.empty());
    EXPECT_EQ(engine.lastFrameMetrics.at("original_cache_bytes"), 0.0);
}

TEST(RenderEntryPoints, CancellationAfterThePreviewDiscardsIt)
{
    RenderEngine& engine = test::sharedEngine();
    ThumbnailCancellation cancellation;
    // The callback handed to the source is the only thing that cancels, so the first render begins
    // with a live token and is cancelled on the way. The second call reuses that token and starts
    // out already cancelled.
    const RenderSource source =
        test::memorySource(test::pattern(8, 8, 55), 16, [&] { cancellation.cancel(); });
    EXPECT_THROW(engine.render(source, EditRecipe::initial(), std::nullopt, std::nullopt, 8,
                               RawPreviewQuality::full, &cancellation),
                 CancellationError);
    EXPECT_THROW(engine.renderImage(source, EditRecipe::initial(), std::nullopt, std::nullopt, 8,
                                    RawPreviewQuality::full, &cancellation),
                 CancellationError);
}

TEST(RenderEntryPoints, ExportWritesTheFullResolutionRender)
{
    RenderEngine& engine = test::sharedEngine();
    // Starts with no checkpoints, so that the emptiness check further down speaks for the renders
    // made here.
    engine.checkpoints = CheckpointCache();
    test::TempDir folder;
    const RenderSource source = test::memorySource(test::pattern(40, 30, 57));
    const EditRecipe recipe =
        test::edited({{ToolID::source, true, {{"exposure", 0.2}}}, {ToolID::compression, true}});
    ExportSettings settings;
    settings.format = ExportFormat::png;
    settings.bitDepth = 16;
    settings.colorSpace = ExportColorSpace::sRGB;

    engine.exportPhotograph(source, recipe, std::nullopt, std::nullopt, settings, folder / "photo.png");
    const FloatImage written = decodePng(folder / "photo.png").pixels;
    // The same render without a size limit, kept as floats; the file can hold only 0 to 1, hence
    // the clamp before comparing.
    HostImage expected = test::download(
        engine, engine.output(source, recipe, std::nullopt, std::nullopt, std::nullopt, RawPreviewQuality::full,
                              nullptr));
    for (std::size_t i = 0; i < expected.rgba.size(); ++i) // written opaque
        expected.rgba[i] = i % 4 == 3 ? 1.0f : std::clamp(expected.rgba[i], 0.0f, 1.0f);
    ASSERT_EQ(written.width(), 40);
    ASSERT_EQ(written.height(), 30);
    // A 16-bit step is about 0.000015, far inside this tolerance, whereas rounding to 8 bits can
    // be off by almost 0.002.
    EXPECT_LT(test::maxDifference(test::toHostImage(written), expected), 1e-3f);
    EXPECT_NE(test::toHostImage(written).rgba, test::pattern(40, 30, 57).rgba); // the edit shows
    EXPECT_TRUE(engine.checkpoints.entries().empty());                           // full resolution

    // Settings are checked before anything renders; a failed render leaves no file.
    engine.lastFrameMetrics = {{"earlier", 1}};
    ExportSettings invalid = settings;
    invalid.bitDepth = 12;
    EXPECT_THROW(engine.exportPhotograph(source, recipe, std::nullopt, std::nullopt, invalid, folder / "a.png"),
                 RenderError);
    // The marker put into the metrics is still there, which shows that the rejected settings
    // stopped the export before a render replaced them.
    EXPECT_EQ(engine.lastFrameMetrics.count("earlier"), 1u);
    EXPECT_EQ(test::thrownMessage([&] {
                  engine.exportPhotograph(source, test::edited({{ToolID::film, true, {}, {{"profileID", "x"}}}}),
                                          std::nullopt, std::nullopt, settings, folder / "b.png");
              }),
              "The selected film profile is unavailable. Import its profile package again.");
    // Only photo.png remains: neither failed export left its target or any other file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(RenderEntryPoints, VideoGrainClockRepeatsEveryPrimeNumberOfFrames)
{
    EXPECT_EQ(render::videoGrainClock(0), 0.37f);
    // The frame number is taken modulo 65521, so this frame restarts at the offset 0.37; without
    // the wrap the clock would be near 861. Frame 65522 likewise equals frame 1.
    EXPECT_EQ(render::videoGrainClock(65521), 0.37f);
    // Compared exactly, so the clock has to be computed in single precision with this same
    // multiply and add.
    EXPECT_EQ(render::videoGrainClock(2), 2.0f * 0.013137f + 0.37f);
    EXPECT_EQ(render::videoGrainClock(65522), render::videoGrainClock(1));
}

} // namespace
} // namespace orvel
