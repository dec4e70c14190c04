#include "EngineTestSupport.h"
#include "PipelineReference.h"
#include "PrimitiveReference.h"

#include "OrvelCore/hostmaths/CoreHostMapping.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/render/engine/PrimitiveRecords.h"
#include "OrvelVideo/render/engine/VideoResourceBudget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace orvel {
namespace {

using gpu::PixelFormat;
using test::blurred;
using test::channelBlurred;
using test::convolvedLine;
using test::HostImage;
using test::morphed;
using test::resampled;

// ---- Runs one primitive on the device and waits for it.

class Primitives : public ::testing::Test {
protected:
    RenderEngine& engine = test::sharedEngine();

    gpu::ImageRef run(const std::function<gpu::ImageRef(gpu::CommandList&)>& encode)
    {
        gpu::CommandList command(*engine.queue);
        gpu::ImageRef result = encode(command);
        command.commit();
        command.waitUntilCompleted();
        EXPECT_EQ(command.status(), gpu::CommandList::Status::completed) << command.completion().error;
        return result;
    }
};

TEST_F(Primitives, ResizeSamplesBilinearly)
{
    const HostImage input = test::pattern(7, 5);
    const gpu::ImageRef source = test::upload(engine, input, PixelFormat::rgba32Float);
    struct Case {
        int width, height, expectedWidth, expectedHeight;
    };
    for (const Case& c : {Case{3, 4, 3, 4}, Case{11, 9, 11, 9}, Case{1, 1, 2, 2}, Case{7, 2, 7, 2}}) {
        const gpu::ImageRef out = run([&](gpu::CommandList& command) {
            return engine.resize(source, c.width, c.height, command, PixelFormat::rgba32Float);
        });
        ASSERT_EQ(static_cast<int>(out->width()), c.expectedWidth);
        ASSERT_EQ(static_cast<int>(out->height()), c.expectedHeight);
        EXPECT_LT(test::maxDifference(test::download(engine, out),
                                      resampled(input, c.expectedWidth, c.expectedHeight)),
                  1e-5f)
            << c.width << "x" << c.height;
    }
    // Same size and format: the very image, nothing recorded.
    gpu::CommandList command(*engine.queue);
    EXPECT_EQ(engine.resize(source, 7, 5, command, PixelFormat::rgba32Float), source);
    EXPECT_EQ(command.recordedCount(), 0u);
    // Same size, other format: converted.
    EXPECT_NE(engine.resize(source, 7, 5, command, PixelFormat::rgba16Float), source);
}

TEST_F(Primitives, BlurMatchesSeparablePairedTaps)
{
    // The reference path's blur; the fast path's wide ones are below.
    const test::ScopedRenderPath onPath(engine, RenderPath::reference);
    const HostImage input = test::pattern(24, 14, 3);
    struct Case {
        float radius;
        PixelFormat format;
    };
    // 3: full resolution; 60: reduced by 4 in half floats and resampled back.
    for (const Case& c : {Case{3.0f, PixelFormat::rgba32Float}, Case{60.0f, PixelFormat::rgba32Float},
                          Case{2.0f, PixelFormat::rgba16Float}}) {
        SCOPED_TRACE(c.radius);
        const gpu::ImageRef source = test::upload(engine, input, c.format);
        const gpu::ImageRef out =
            run([&](gpu::CommandList& command) { return engine.blur(source, c.radius, command); });
        EXPECT_EQ(out->width(), 24u);
        EXPECT_EQ(out->height(), 14u);
        EXPECT_EQ(out->format(), c.format);
        EXPECT_LT(test::maxDifference(test::download(engine, out), blurred(input, c.radius, c.format)),
                  4e-3f);
    }
    // A width that is no whole number of the vertical pass's runs: the last
    // run reaches past the edge.
    const HostImage narrow = test::pattern(21, 9, 5);
    const gpu::ImageRef narrowSource = test::upload(engine, narrow, PixelFormat::rgba32Float);
    const gpu::ImageRef narrowOut =
        run([&](gpu::CommandList& command) { return engine.blur(narrowSource, 3.0f, command); });
    EXPECT_LT(test::maxDifference(test::download(engine, narrowOut), blurred(narrow, 3.0f, PixelFormat::rgba32Float)),
              4e-3f);
    const gpu::ImageRef source = test::upload(engine, input, PixelFormat::rgba32Float);
    gpu::CommandList command(*engine.queue);
    for (float none : {0.0f, -2.0f, NAN})
        EXPECT_EQ(engine.blur(source, none, command), source);
    EXPECT_EQ(command.recordedCount(), 0u);
}

// Rows, then columns, each forwards and back, the edges repeated: widths
// that are no whole number of the column pass's runs, both formats, and
// sigmas of a few pixels to tens.
TEST_F(Primitives, RecursiveBlurFollowsItsRecursion)
{
    const HostImage input = test::pattern(37, 29, 7);
    struct Case {
        double sigma;
        PixelFormat format;
    };
    for (const Case& c : {Case{1.5, PixelFormat::rgba32Float}, Case{4.0, PixelFormat::rgba16Float},
                          Case{23.0, PixelFormat::rgba32Float}}) {
        SCOPED_TRACE(c.sigma);
        const gpu::ImageRef source = test::upload(engine, input, c.format);
        const gpu::ImageRef out = run(
            [&](gpu::CommandList& command) { return engine.recursiveBlur(source, c.sigma, c.format, command); });
        EXPECT_EQ(out->width(), 37u);
        EXPECT_EQ(out->height(), 29u);
        EXPECT_EQ(out->format(), c.format);
        EXPECT_LT(test::maxDifference(test::download(engine, out),
                                      test::recursivelyBlurred(test::quantized(input, c.format), c.sigma, c.format)),
                  4e-3f);
    }
}

// The fast path's blur: the reference's reduction and resampling around the
// recursive filter where the tables are wide, the paired taps where narrow.
TEST_F(Primitives, FastPathBlursWideRadiiRecursively)
{
    const test::ScopedRenderPath onPath(engine, RenderPath::fast);
    const HostImage input = test::pattern(45, 26, 11);
    const gpu::ImageRef source = test::upload(engine, input, PixelFormat::rgba32Float);
    for (float radius : {2.0f, 8.5f, 24.0f, 60.0f}) {
        SCOPED_TRACE(radius);
        const gpu::ImageRef out =
            run([&](gpu::CommandList& command) { return engine.blur(source, radius, command); });
        EXPECT_EQ(out->format(), PixelFormat::rgba32Float);
        EXPECT_LT(test::maxDifference(test::download(engine, out),
                                      test::fastBlurred(input, radius, PixelFormat::rgba32Float,
                                                        render::recursiveBlurMinimumPairs)),
                  4e-3f);
    }
}

TEST_F(Primitives, LineConvolutionFollowsAnyDirection)
{
    // The blur only uses the two axes; the kernel takes any direction.
    const HostImage input = test::pattern(10, 8, 4);
    const gpu::ImageRef source = test::upload(engine, input, PixelFormat::rgba32Float);
    const std::vector<float> weights = {0.3f, 0.15f, 0.05f}, offsets = {0.4f, 2.5f, 4.25f};
    const gpu::ImageRef out = run([&](gpu::CommandList& command) {
        gpu::ImageRef output = engine.texture(10, 8, PixelFormat::rgba32Float);
        engine.dispatch("coreConvolveLine", command)
            .setImage(source, 0)
            .setImage(output, 1)
            .setRecord(render::ConvolveLineUniforms{3, 0, 0.6f, -0.8f}, 0)
            .setArray(std::span<const float>(weights), 1)
            .setArray(std::span<const float>(offsets), 2)
            .threads({10, 8}, engine.pipelines.at("coreConvolveLine").standardGroup());
        return output;
    });
    EXPECT_LT(
        test::maxDifference(test::download(engine, out), convolvedLine(input, weights, offsets, 0.6f, -0.8f)),
        1e-5f);
}

TEST_F(Primitives, MorphologyTakesTheExtremeOverItsReach)
{
    const HostImage input = test::pattern(9, 6, 5);
    struct Case {
        std::int64_t size;
        bool dilate;
        int reach;
    };
    for (const Case& c :
         {Case{2, true, 2}, Case{1, false, 1}, Case{0, true, 0}, Case{1000, false, 9}, Case{-3, true, 0}}) {
        SCOPED_TRACE(c.size);
        const gpu::ImageRef source = test::upload(engine, input, PixelFormat::rgba32Float);
        const gpu::ImageRef out = run(
            [&](gpu::CommandList& command) { return engine.morphology(source, c.size, c.dilate, command); });
        EXPECT_EQ(out->format(), PixelFormat::rgba32Float);
        const HostImage expected = morphed(morphed(input, c.reach, c.dilate, 1, 0), c.reach, c.dilate, 0, 1);
        EXPECT_EQ(test::maxDifference(test::download(engine, out), expected), 0.0f);
    }
}

// Rows of 37 pixels: runs of eight whose reads stay inside (read as blocks),
// runs at the edges and a part run at the end, in every texel format.
TEST_F(Primitives, MorphologyRunsGiveEveryColumnItsExtreme)
{
    struct Case {
        PixelFormat format;
        std::int64_t size;
        bool dilate;
    };
    for (const Case& c : {Case{PixelFormat::rgba32Float, 2, false}, Case{PixelFormat::rgba32Float, 9, true},
                          Case{PixelFormat::rgba16Float, 2, true}, Case{PixelFormat::rgba16Float, 9, false},
                          Case{PixelFormat::rgba8Unorm, 3, true}}) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.format) << " " << c.size << " " << c.dilate);
        const HostImage input = test::quantized(test::pattern(37, 5, 11), c.format);
        const gpu::ImageRef source = test::upload(engine, input, c.format);
        const gpu::ImageRef out = run(
            [&](gpu::CommandList& command) { return engine.morphology(source, c.size, c.dilate, command); });
        EXPECT_EQ(test::maxDifference(test::download(engine, out),
                                      test::morphology(input, c.size, c.dilate, c.format)),
                  0.0f);
    }
}

TEST_F(Primitives, ChannelBlurReplacesOnlyTheBlurredChannels)
{
    const HostImage input = test::pattern(24, 16, 7);
    const std::array<float, 4> slopes = {0.75f, 1.5f, 2.0f, 9.0f};
    const gpu::ImageRef source = test::upload(engine, input, PixelFormat::rgba32Float);
    struct Case {
        float red, green;
        std::optional<float> blue;
    };
    // 40: worked at a quarter of the size; 0: that channel is skipped.
    for (const Case& c : {Case{40.0f, 5.0f, std::nullopt}, Case{3.0f, 0.0f, 6.0f}}) {
        std::vector<std::pair<int, float>> channels = {{0, c.red}, {1, c.green}};
        if (c.blue)
            channels.emplace_back(2, *c.blue);
        const gpu::ImageRef out = run([&](gpu::CommandList& command) {
            return engine.channelBlur(source, c.red, c.green, c.blue, slopes, 0.005f, command);
        });
        EXPECT_LT(
            test::maxDifference(test::download(engine, out), channelBlurred(input, channels, slopes, 0.005f)),
            1e-4f);
    }
    gpu::CommandList command(*engine.queue);
    EXPECT_EQ(engine.channelBlur(source, 0.0f, 0.0f, std::nullopt, slopes, 0.005f, command), source);
}

// Red and green extracted, blurred and merged as one pair: at full and at
// reduced scale, each channel with its own sigma and slope, one of them
// absent (kept as it was), in both formats.
TEST_F(Primitives, ChannelPairBlurFollowsItsRecursion)
{
    using Channel = std::optional<test::PairChannel>;
    struct Case {
        float scale;
        Channel red, green;
        PixelFormat format;
    };
    const Case cases[] = {
        {1.0f, test::PairChannel{1.3, 6.35f}, test::PairChannel{0.65, 4.35f}, PixelFormat::rgba16Float},
        {0.5f, test::PairChannel{5.0, 1.5f}, test::PairChannel{3.0, 0.8f}, PixelFormat::rgba32Float},
        {1.0f, test::PairChannel{2.5, 3.35f}, std::nullopt, PixelFormat::rgba32Float},
        {0.25f, std::nullopt, test::PairChannel{1.0, 2.0f}, PixelFormat::rgba16Float},
        // Uneven ratios: output rows falling unevenly onto few working rows.
        {0.22f, test::PairChannel{1.8, 2.5f}, test::PairChannel{0.9, 1.2f}, PixelFormat::rgba32Float},
        {0.15f, test::PairChannel{0.7, 1.0f}, test::PairChannel{2.0, 3.0f}, PixelFormat::rgba16Float},
    };
    // Tall enough for working rows in bands of several, each band's last
    // output rows sampling the next band's first row.
    const HostImage input = test::pattern(37, 29, 13);
    for (const HostImage& picture : {input, test::pattern(21, 300, 5)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.scale << " of " << picture.width << " x " << picture.height);
            const gpu::ImageRef source = test::upload(engine, picture, c.format);
            const auto gaussOf = [](const Channel& channel) {
                return channel ? std::optional(RenderEngine::ChannelGaussian{channel->sigma, channel->slope})
                               : std::nullopt;
            };
            const gpu::ImageRef out = run([&](gpu::CommandList& command) {
                return engine.channelPairBlur(source, c.scale, gaussOf(c.red), gaussOf(c.green), command);
            });
            EXPECT_EQ(out->format(), c.format);
            EXPECT_LT(test::maxDifference(test::download(engine, out),
                                          test::channelPairBlurred(test::quantized(picture, c.format), c.scale,
                                                                   c.red, c.green, c.format)),
                      4e-3f);
        }
    }
    // Neither channel: the image itself, nothing recorded.
    const gpu::ImageRef source = test::upload(engine, input, PixelFormat::rgba32Float);
    gpu::CommandList command(*engine.queue);
    EXPECT_EQ(engine.channelPairBlur(source, 1.0f, std::nullopt, std::nullopt, command), source);
    EXPECT_EQ(command.recordedCount(), 0u);
}

TEST_F(Primitives, TexturesKeepToTheSideLimit)
{
    const auto refused = [&](std::int64_t w, std::int64_t h) {
        try {
            engine.texture(w, h, PixelFormat::rgba32Float);
        } catch (const RenderError& error) {
            return std::string(error.what());
        }
        return std::string();
    };
    EXPECT_EQ(refused(16385, 1), "The transformed image exceeds the GPU texture limit");
    EXPECT_EQ(refused(1, 16385), "The transformed image exceeds the GPU texture limit");
    const gpu::ImageRef largest = engine.texture(16384, 16384, PixelFormat::rgba32Float);
    EXPECT_EQ(largest->width(), 16384u);
    const gpu::ImageRef smallest = engine.texture(0, -4, PixelFormat::rgba8Unorm);
    EXPECT_EQ(smallest->width(), 1u);
    EXPECT_EQ(smallest->height(), 1u);
}

TEST_F(Primitives, VideoFramesUseHalfFloatsWithinTheGpuBudget)
{
    engine.videoAllocationChecks = true;
    const gpu::ImageRef reduced = engine.texture(64, 32, PixelFormat::rgba32Float);
    EXPECT_EQ(reduced->format(), PixelFormat::rgba16Float);
    EXPECT_EQ(engine.texture(64, 32, PixelFormat::rgba8Unorm)->format(), PixelFormat::rgba8Unorm);

    // 16384 x 16384 x 8 bytes is 2 GiB: above the budget of any machine once
    // anything at all is allocated.
    ASSERT_LE(VideoResourceBudget::gpuBytes(), 2ull << 30);
    const auto before = gpu::allocatedBytes();
    try {
        engine.texture(16384, 16384, PixelFormat::rgba32Float);
        ADD_FAILURE() << "an over-budget texture was made";
    } catch (const RenderError& error) {
        EXPECT_STREQ(error.what(),
                     "Video processing stopped before exceeding the GPU memory budget. Try a smaller "
                     "resolution or fewer effects.");
    }
    EXPECT_EQ(gpu::allocatedBytes(), before);
    engine.videoAllocationChecks = false;
    EXPECT_EQ(engine.texture(16384, 16384, PixelFormat::rgba32Float)->format(), PixelFormat::rgba32Float);
}

TEST_F(Primitives, TexturesAreTakenAgainOnceLetGo)
{
    engine.texturePool.trim(0);
    gpu::ImageRef first = engine.texture(40, 30, PixelFormat::rgba16Float);
    const gpu::Image* made = first.get();
    EXPECT_NE(engine.texture(40, 30, PixelFormat::rgba16Float).get(), made); // in use: a new one
    first.reset();
    const gpu::ImageRef again = engine.texture(40, 30, PixelFormat::rgba16Float);
    EXPECT_EQ(again.get(), made);
    // A texture with pixels is always new, and holds them.
    const HostImage input = test::pattern(40, 30);
    EXPECT_EQ(test::maxDifference(test::download(engine, test::upload(engine, input, PixelFormat::rgba32Float)),
                                  input),
              0.0f);

    // Idle textures are kept within the engine's limit.
    EXPECT_GT(engine.texturePool.idleBytes(), 0);
    engine.texturePoolByteLimit = 0;
    const gpu::ImageRef other = engine.texture(50, 30, PixelFormat::rgba16Float);
    EXPECT_EQ(engine.texturePool.idleBytes(), 0);
    engine.texturePoolByteLimit = static_cast<std::int64_t>(VideoResourceBudget::gpuBytes());
}

// While a render records, a texture that only its list still holds is taken
// again for a later pass of the same list (which its queue runs after the
// passes that read it); one the caller or another list holds is not. The
// chain's result is that of fresh textures.
TEST_F(Primitives, TexturesOnlyTheRecordingListHoldsServeItsLaterPasses)
{
    engine.texturePool.trim(0);
    const HostImage input = test::pattern(40, 30, 3);
    const gpu::ImageRef source = test::upload(engine, input, PixelFormat::rgba32Float);
    const render::SourceToneUniforms tones{0.4f, -0.3f};
    gpu::CommandList list(*engine.queue);
    auto other = std::make_unique<gpu::CommandList>(*engine.queue);
    engine.recordingList = &list;
    gpu::ImageRef first = engine.encode("orvelSourceTone", source, {}, tones, list);
    gpu::ImageRef second = engine.encode("orvelSourceTone", first, {}, tones, list);
    const gpu::Image* firstMade = first.get();
    // Held by the caller: not taken.
    EXPECT_NE(engine.texture(40, 30, PixelFormat::rgba32Float).get(), firstMade);
    // Held by another list as well: not taken.
    other->dispatch(engine.pipelines.at("orvelSourceTone")).setImage(first, 0);
    first.reset();
    EXPECT_NE(engine.texture(40, 30, PixelFormat::rgba32Float).get(), firstMade);
    // Held by this list alone (the other one goes without running): the
    // third pass writes it.
    other.reset();
    const gpu::ImageRef third = engine.encode("orvelSourceTone", second, {}, tones, list);
    EXPECT_EQ(third.get(), firstMade);
    second.reset();
    const gpu::ImageRef fourth = engine.encode("orvelSourceTone", third, {}, tones, list);
    engine.recordingList = nullptr;
    list.commit();
    list.waitUntilCompleted();
    HostImage expected = input;
    for (int pass = 0; pass < 4; ++pass)
        expected = test::sourceTone(expected, tones);
    EXPECT_LT(test::maxDifference(test::download(engine, fourth), expected), 2e-6f);
    // Outside a render's recording only idle textures are taken.
    gpu::CommandList later(*engine.queue);
    gpu::ImageRef held = engine.encode("orvelSourceTone", source, {}, tones, later);
    const gpu::Image* heldMade = held.get();
    held.reset();
    EXPECT_NE(engine.texture(40, 30, PixelFormat::rgba32Float).get(), heldMade);
}

TEST_F(Primitives, IdleTexturesDoNotCountAgainstTheVideoBudget)
{
    // Fill the device to 1 MiB below the budget with an idle texture: a frame's
    // texture still fits, taking the idle one's memory.
    engine.texturePool.trim(0);
    const std::uint64_t budget = VideoResourceBudget::gpuBytes();
    const std::uint64_t room = 1 << 20;
    const std::uint64_t side = 16384;
    const std::uint64_t rows = (budget - gpu::allocatedBytes() - room) / (side * 16);
    engine.texture(static_cast<std::int64_t>(side), static_cast<std::int64_t>(rows), PixelFormat::rgba32Float);
    ASSERT_GT(engine.texturePool.idleBytes(), 0);
    engine.videoAllocationChecks = true;
    const gpu::ImageRef frame = engine.texture(1024, 1024, PixelFormat::rgba32Float); // 8 MiB
    engine.videoAllocationChecks = false;
    EXPECT_EQ(frame->format(), PixelFormat::rgba16Float);
    EXPECT_EQ(engine.texturePool.idleBytes(), 0);
    EXPECT_LE(gpu::allocatedBytes(), budget);
}

TEST_F(Primitives, MissingKernelsAreReportedByName)
{
    const gpu::ImageRef source = engine.texture(4, 4, PixelFormat::rgba32Float);
    const auto message = [&](const std::function<void(gpu::CommandList&)>& encode, bool committed = false) {
        gpu::CommandList command(*engine.queue);
        if (committed)
            command.commit();
        try {
            encode(command);
        } catch (const RenderError& error) {
            return std::string(error.what());
        }
        return std::string();
    };
    EXPECT_EQ(message([&](auto& c) { engine.encode("noSuchKernel", source, {}, 0u, c); }),
              "OpenCL operation unavailable: noSuchKernel");
    // A list that no longer records gives no encoder.
    EXPECT_EQ(message([&](auto& c) { engine.resize(source, 2, 2, c, PixelFormat::rgba32Float); }, true),
              "OpenCL operation unavailable: coreResampleBilinear");
    EXPECT_EQ(message([&](auto& c) { engine.blur(source, 2.0f, c); }, true),
              "OpenCL operation unavailable: coreConvolveLine");
    EXPECT_EQ(message([&](auto& c) { engine.morphology(source, 1, false, c); }, true),
              "OpenCL operation unavailable: coreMorphErode");

    const std::array<float, 4> slopes{1, 1, 1, 1};
    for (const auto& [kernel, text] : {std::pair{"coreGaussianExtract", "Halation extraction unavailable"},
                                       std::pair{"coreGaussianConvolve", "Halation convolution unavailable"},
                                       std::pair{"coreGaussianMergeChannel", "Halation merge unavailable"}}) {
        auto node = engine.pipelines.extract(kernel);
        EXPECT_EQ(
            message([&](auto& c) { engine.channelBlur(source, 2.0f, 2.0f, std::nullopt, slopes, 0.01f, c); }),
            text);
        engine.pipelines.insert(std::move(node));
    }
}

TEST(VideoResourceBudget, FollowsPhysicalMemory)
{
    constexpr std::uint64_t gib = 1ull << 30;
    struct Case {
        std::uint64_t memory, process, gpu;
    };
    for (const Case& c :
         {Case{8 * gib, gib, gib / 2}, Case{16 * gib, 2 * gib, gib}, Case{24 * gib, 3 * gib, 1536ull << 20},
          Case{32 * gib, 4 * gib, 2 * gib}, Case{64 * gib, 4 * gib, 2 * gib}}) {
        EXPECT_EQ(VideoResourceBudget::processBytesFor(c.memory), c.process) << c.memory;
        EXPECT_EQ(VideoResourceBudget::gpuBytesFor(c.memory), c.gpu) << c.memory;
    }
    EXPECT_GT(VideoResourceBudget::gpuBytes(), 0u);
    EXPECT_EQ(VideoResourceBudget::gpuBytes(), std::min(VideoResourceBudget::processBytes() / 2, 2 * gib));
}

} // namespace
} // namespace orvel
