// A video frame at the player's preview scales: the frame scaled down before
// it reaches the engine (as the decoder scales it, by area) and rendered as
// the picture it came from, against the full-size render of the same frame
// resized to the preview's size (by area, in the output's values), compared
// pixel by pixel in CIEDE2000. The look keeps its appearance: glows and halos
// as wide against the frame's height, grain as strong and as fine as the
// full-size grain looks when resized.
//
// Limits: 0.5 on average, 2.0 at the 99.9th percentile. The pictures are 1080
// and 2160 lines high, the previews 540 lines or more: below that, the pixels
// whose box straddles a hard edge (the sun's, the patches') are more than a
// thousandth of the frame, and the look's tone curve, applied before the
// resizing on one side and after it on the other, parts them by more.

#include "ColourDifference.h"
#include "EngineTestSupport.h"
#include "SceneFixture.h"

#include "OrvelCore/support/ParallelRows.h"
#include "OrvelVideo/render/pipeline/RenderPipeline.h"
#include "bench/render-file/RenderFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <future>

namespace orvel {
namespace {

// `image` reduced by `factor` each way, each pixel the mean of the ones it
// covers (the sizes are multiples of the factor).
FloatImage areaReduced(const float* samples, std::int64_t width, std::int64_t height, std::int64_t factor)
{
    FloatImage reduced(width / factor, height / factor);
    const double share = 1.0 / double(factor * factor);
    for (std::int64_t y = 0; y < reduced.height(); ++y)
        for (std::int64_t x = 0; x < reduced.width(); ++x)
            for (int c = 0; c < 4; ++c) {
                double sum = 0;
                for (std::int64_t j = 0; j < factor; ++j)
                    for (std::int64_t i = 0; i < factor; ++i)
                        sum += samples[((y * factor + j) * width + x * factor + i) * 4 + c];
                reduced.pixel(x, y)[c] = float(sum * share);
            }
    return reduced;
}

// The frame rendered into a target of its own size, for display, as the
// picture of fullWidth x fullHeight it was scaled down from.
std::vector<float> renderFrame(RenderEngine& engine, const FloatImage& frame, std::int64_t fullWidth,
                               std::int64_t fullHeight, const EditRecipe& recipe, const FilmTables& luts)
{
    engine.texturePool.trim(0);
    const auto width = std::size_t(frame.width()), height = std::size_t(frame.height());
    const gpu::ImageRef input = gpu::Image::create2D(*engine.device, width, height, gpu::PixelFormat::rgba32Float);
    input->write(*engine.queue, frame.data());
    const gpu::ImageRef target = gpu::Image::create2D(*engine.device, width, height, gpu::PixelFormat::rgba32Float);
    std::promise<std::exception_ptr> finished;
    engine.renderVideo(input, fullWidth, fullHeight, recipe, luts, std::nullopt, 11, target, true,
                       [&](std::exception_ptr error) { finished.set_value(error); });
    if (std::exception_ptr error = finished.get_future().get())
        std::rethrow_exception(error);
    return target->readFloats(*engine.queue);
}

struct Difference {
    double mean = 0, percentile999 = 0;
};

Difference compare(const FloatImage& expected, const std::vector<float>& actual)
{
    const auto count = static_cast<std::size_t>(expected.width() * expected.height());
    std::vector<float> differences(count);
    parallelRows(expected.height(), [&](std::int64_t first, std::int64_t last) {
        for (auto i = static_cast<std::size_t>(first * expected.width());
             i < static_cast<std::size_t>(last * expected.width()); ++i)
            differences[i] = static_cast<float>(
                test::ciede2000(test::labOf(expected.data() + i * 4), test::labOf(&actual[i * 4])));
    });
    Difference d;
    for (float v : differences)
        d.mean += v;
    d.mean /= double(count);
    const auto at = differences.begin() + static_cast<std::ptrdiff_t>(0.999 * double(count - 1));
    std::nth_element(differences.begin(), at, differences.end());
    d.percentile999 = *at;
    return d;
}

struct PreviewCase {
    const char* name;
    std::int64_t fullHeight;
    std::int64_t factor; // 2 Half, 4 Quarter
    RenderPath path;
};

void PrintTo(const PreviewCase& c, std::ostream* out) { *out << c.name; }

class PreviewKeepsTheLook : public testing::TestWithParam<PreviewCase> {};

TEST_P(PreviewKeepsTheLook, AgainstTheFullSizeFrameResized)
{
    const PreviewCase& c = GetParam();
    RenderEngine& engine = test::sharedEngine();
    const test::ScopedRenderPath onPath(engine, c.path);
    const EditRecipe recipe = renderfile::exampleRecipe("look");
    const FilmTables luts = renderfile::filmTables({}, recipe);
    const std::int64_t height = c.fullHeight, width = height * 16 / 9;
    const FloatImage full = test::lookScene(width, height);

    const std::vector<float> fullRender = renderFrame(engine, full, width, height, recipe, luts);
    const FloatImage expected = areaReduced(fullRender.data(), width, height, c.factor);
    const FloatImage frame = areaReduced(full.data(), width, height, c.factor);
    const std::vector<float> preview = renderFrame(engine, frame, width, height, recipe, luts);

    const Difference d = compare(expected, preview);
    std::printf("%s: mean %.4f, 99.9%% %.4f\n", c.name, d.mean, d.percentile999);
    EXPECT_LE(d.mean, 0.5) << c.name;
    EXPECT_LE(d.percentile999, 2.0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    PreviewScale, PreviewKeepsTheLook,
    testing::Values(PreviewCase{"1080_half_fast", 1080, 2, RenderPath::fast},
                    PreviewCase{"2160_half_fast", 2160, 2, RenderPath::fast},
                    PreviewCase{"2160_quarter_fast", 2160, 4, RenderPath::fast},
                    PreviewCase{"1080_half_reference", 1080, 2, RenderPath::reference},
                    PreviewCase{"2160_quarter_reference", 2160, 4, RenderPath::reference}),
    [](const testing::TestParamInfo<PreviewCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace orvel
