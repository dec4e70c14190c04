/*
 * Checks the optical distortion stage by rendering on the GPU and comparing with plain C++
 * formulas. The kernels are first tested alone on prepared inputs, then the stage is run from a
 * recipe, where an active blur adds a chain of reduced images that the distortion kernel reads.
 * detailFrame supplies the pictures, pyramidReference the expected chain, and OpticalReference the
 * expected result from the same uniforms. The remaining tests fix the visible behaviour, the
 * pyramid's sizes and byte counts, the video memory check and the errors raised when a kernel is
 * absent.
 */
#include "LightStageTest.h"

#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/render/engine/VideoResourceBudget.h"
#include "OrvelVideo/render/stages/opticalDistortion.h"

namespace orvel {
namespace {

using gpu::PixelFormat;
using test::HostImage;
using Uniforms = OpticalDistortion::Uniforms;
namespace light = test::light;

// A frame with detail everywhere: a checker of 3-pixel squares over a
// pattern, and some super-white pixels.
HostImage detailFrame(int width, int height, unsigned seed = 1)
{
    HostImage frame = test::pattern(width, height, seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float* p = frame.at(x, y);
            const float check = ((x / 3 + y / 3) % 2) ? 0.7f : 0.1f;
            // The texture adds less than 0.2 to the checker's 0.1 or 0.7, so neighbouring squares
            // stay distinct. The extra 1.0 falls where 7x + 3y is a multiple of 41, for example at
            // (0, 0) and (1, 25).
            for (int c = 0; c < 3; ++c)
                p[c] = check + 0.2f * std::fmod(p[c], 1.0f) + ((x * 7 + y * 3) % 41 == 0 ? 1.0f : 0.0f);
            p[3] = 1.0f;
        }
    return frame;
}

// The pyramid as the pass builds it, in half floats.
std::vector<HostImage> pyramidReference(const HostImage& input)
{
    // The sizes come from the stage's own helpers, so comparisons built on this chain do not test
    // them; PyramidSizes checks them against fixed numbers.
    const auto sizes = render::opticalPyramidLevels(render::opticalPyramidSize(input.width, input.height));
    std::vector<HostImage> levels;
    for (const RenderEngine::Size& size : sizes) {
        const int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
        // Each level is reduced from the already rounded level before it, not from the input, so
        // half-float rounding carries down the chain. Rounding only at the end would give slightly
        // different small levels.
        levels.push_back(test::quantized(levels.empty() ? light::opticalBase(input, w, h)
                                                        : light::opticalReduce(levels.back(), w, h),
                                         PixelFormat::rgba16Float));
    }
    return levels;
}

Uniforms record(OpticalDistortion::Float4 geometry, OpticalDistortion::Float4 blur,
                OpticalDistortion::Float4 chroma, OpticalDistortion::UInt4 modes)
{
    return {geometry, blur, chroma, modes};
}

// Starts from the tool's default state and then overrides only the named values and options, so a
// test depends on the defaults for everything it leaves out.
EditRecipe opticalRecipe(const std::map<std::string, double>& values,
                         const std::map<std::string, std::string>& options = {})
{
    EditRecipe recipe = EditRecipe::initial();
    ToolState& state = *recipe.state(ToolID::optical);
    // state is a reference into the recipe, so this replaces the tool's whole state in place. It
    // has to come before enabling and the overrides, which it would otherwise wipe out.
    state = OpticalDistortion::defaultState();
    state.enabled = true;
    for (const auto& [key, value] : values)
        state.values[key] = value;
    for (const auto& [key, value] : options)
        state.options[key] = value;
    return recipe;
}

class OpticalTest : public test::LightStageTest {
protected:
    // Runs the whole stage at full quality. A reference computed for its result must take its
    // uniforms at that same quality.
    HostImage optical(const HostImage& input, const EditRecipe& recipe)
    {
        const gpu::ImageRef source = image(input);
        return run([&](gpu::CommandList& list) {
            return render::opticalDistortion(engine, source, recipe, RawPreviewQuality::full, list);
        });
    }

    // The distortion kernel alone, reading the given pyramid.
    HostImage distort(const HostImage& input, const std::vector<HostImage>& levels, const Uniforms& u)
    {
        // The source and the levels are held in locals until run returns, so they outlive the
        // encoding that refers to them. The levels go in largest first, and an empty list means
        // that no pyramid is bound.
        const gpu::ImageRef source = image(input);
        std::vector<gpu::ImageRef> bound;
        for (const HostImage& level : levels)
            bound.push_back(image(level, PixelFormat::rgba16Float));
        return run([&](gpu::CommandList& list) {
            return render::encodeOpticalDistortion(engine, source, bound, u, list);
        });
    }
};

TEST_F(OpticalTest, PyramidKernelsMatchTheirFormulas)
{
    const HostImage big = detailFrame(29, 17), small = detailFrame(11, 7, 2), tiny = detailFrame(5, 3, 3);
    struct Case {
        const char* what;
        HostImage actual, expected;
    };
    // The passes run while this array is being initialised, before the first comparison. Where no
    // output size is given, the output keeps the input's size. Reducing halves each side and
    // rounds down, so 5 x 3 becomes 2 x 1.
    const Case cases[] = {
        {"linear base, reducing", pass("opticalLinearPyramid", big, {}, std::uint32_t{0}, {11, 7}),
         light::opticalBase(big, 11, 7)},
        {"linear base, same size", pass("opticalLinearPyramid", tiny, {}, std::uint32_t{0}),
         light::opticalBase(tiny, 5, 3)},
        {"reduce", pass("opticalPyramidReduce", small, {}, std::uint32_t{0}, {5, 3}),
         light::opticalReduce(small, 5, 3)},
        {"reduce an odd side", pass("opticalPyramidReduce", tiny, {}, std::uint32_t{0}, {2, 1}),
         light::opticalReduce(tiny, 2, 1)},
    };
    for (const Case& c : cases)
        EXPECT_LT(test::relativeDifference(c.actual, c.expected), 1e-5f) << c.what;
}

TEST_F(OpticalTest, DistortionKernelMatchesItsFormula)
{
    const HostImage input = detailFrame(33, 21);
    const std::vector<HostImage> levels = pyramidReference(input);
    struct Case {
        const char* what;
        Uniforms u;
        bool blurred;
    };
    // In the last group, the first number selects the geometry (1 classic, 2 wide-angle), the
    // second the blur (0 none, 1 soft field, 2 astigmatism) and the third the edges (0 mirrored, 1
    // clamped, 2 black). The blurred flag must be true exactly when the second number is not zero,
    // as it decides whether the levels are supplied.
    const Case cases[] = {
        {"classic barrel, mirrored",
         record({0.6f, 1.2f, 0.5f, 0.5f}, {0, 0, 0, 3}, {0, 1, 0, 0}, {1, 0, 0, 128}), false},
        {"wide-angle pincushion, black edges",
         record({-0.8f, 1.0f, 0.4f, 0.6f}, {0, 0, 0, 3}, {0, 1, 0, 0}, {2, 0, 2, 128}), false},
        {"wide-angle barrel, clamped",
         record({1.0f, 1.0f, 0.5f, 0.5f}, {0, 0, 0, 3}, {0, 1, 0, 0}, {2, 0, 1, 128}), false},
        {"radial red / cyan fringes", record({0, 1, 0.5f, 0.5f}, {0, 0, 0, 1}, {12, 1, 0, 0}, {0, 0, 0, 128}),
         false},
        {"soft field", record({0, 1, 0.5f, 0.5f}, {12, 0.2f, 0, 3}, {0, 1, 0, 0}, {0, 1, 0, 128}), true},
        {"soft field drawn out radially, black edges",
         record({0.3f, 1.1f, 0.45f, 0.55f}, {9, 0, -0.7f, 3}, {0, 1, 0, 0}, {1, 1, 2, 128}), true},
        {"astigmatism with red / blue fringes",
         record({0, 1, 0.5f, 0.5f}, {12, 0.1f, 0.5f, 3}, {-12, 1, 0, -1}, {0, 2, 0, 128}), true},
        {"astigmatism, few taps", record({0, 1, 0.5f, 0.5f}, {12, 0, 1.0f, 1}, {6, 0, 0, 1}, {1, 2, 1, 5}),
         true},
    };
    for (const Case& c : cases) {
        // Kernel and reference read the same levels, so an error in the pyramid kernels cannot
        // show up here as a distortion error.
        const std::vector<HostImage> used = c.blurred ? levels : std::vector<HostImage>{};
        const HostImage expected = test::light::OpticalReference(input, used, c.u).render();
        EXPECT_LT(test::relativeDifference(distort(input, used, c.u), expected), 1e-4f) << c.what;
    }
}

TEST_F(OpticalTest, PassRendersTheRecipeThroughItsPyramid)
{
    struct Case {
        int width, height;
        std::map<std::string, double> values;
        std::map<std::string, std::string> options;
    };
    // Geometry and fringes only (no pyramid); the soft field; astigmatism
    // with fringes on a frame wider than 4096 (pyramid reduced to 4096 x 9).
    const Case cases[] = {
        {40, 30, {{"distortion", 40}, {"zoom", 130}, {"chroma", 60}}, {{"colorPair", "Blue / Yellow"}}},
        {40, 30, {{"softness", 80}, {"clearRadius", 20}, {"centerX", 10}}, {{"edges", "Clamp"}}},
        {4400,
         10,
         {{"softness", 100}, {"anisotropy", -50}, {"chroma", -40}},
         {{"blur", "Astigmatism"}, {"chromaModel", "Radial"}, {"edges", "Black"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const HostImage input = detailFrame(c.width, c.height);
        const EditRecipe recipe = opticalRecipe(c.values, c.options);
        const Uniforms u = OpticalDistortion::uniforms(recipe, RawPreviewQuality::full);
        // The blur mode in the uniforms, not the recipe's text options, decides whether the
        // reference gets a pyramid. The reference must have one exactly when blur is active.
        const std::vector<HostImage> levels =
            u.modes.y != 0 ? pyramidReference(input) : std::vector<HostImage>{};
        EXPECT_LT(test::relativeDifference(optical(input, recipe),
                                           test::light::OpticalReference(input, levels, u).render()),
                  1e-4f);
    }
}

// A lens: a sharp centre with softer corners, and at the edges red and
// green apart where the fringes pull them.
TEST_F(OpticalTest, BlursAwayFromTheClearCentre)
{
    constexpr int width = 96, height = 64;
    const HostImage input = detailFrame(width, height);
    const HostImage out = optical(input, opticalRecipe({{"softness", 100}, {"clearRadius", 40}}));
    const auto contrast = [](const HostImage& image, int x0, int y0) {
        // Starting from opposite infinities lets the first pixel set both limits. A 6 x 6 window
        // is two checker squares wide, so it always holds both light and dark squares.
        float lo = INFINITY, hi = -INFINITY;
        for (int y = y0; y < y0 + 6; ++y)
            for (int x = x0; x < x0 + 6; ++x) {
                lo = std::min(lo, image.at(x, y)[1]);
                hi = std::max(hi, image.at(x, y)[1]);
            }
        return hi - lo;
    };
    // Exact equality is intended: inside the clear radius the pixels must come through unchanged,
    // not merely close. The window spans x 45 to 50 and y 29 to 34, around the centre pixel (48,
    // 32) that is compared next in all four channels.
    EXPECT_EQ(contrast(out, 45, 29), contrast(input, 45, 29));
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(out.at(48, 32)[c], input.at(48, 32)[c]);
    EXPECT_LT(contrast(out, 0, 0), 0.5f * contrast(input, 0, 0));
    EXPECT_LT(contrast(out, 90, 58), 0.5f * contrast(input, 90, 58));
}

TEST_F(OpticalTest, PyramidSizes)
{
    struct Case {
        std::int64_t width, height, baseWidth, baseHeight;
        std::size_t levels;
    };
    // The longer side is limited to 4096 and the other scaled and rounded down: 4000 x 4096 / 6000
    // = 2730.67 gives 2730. No side goes below 2, hence 1 x 1 becomes 2 x 2. Halving 4096 down to
    // 1 takes 12 steps, so 13 levels; in 3 x 4096 the width stays at 1 while the height goes on
    // shrinking.
    for (const Case& c : {Case{6000, 4000, 4096, 2730, 13}, Case{1920, 1080, 1920, 1080, 11},
                          Case{1, 1, 2, 2, 2}, Case{16384, 10, 4096, 2, 13}, Case{3, 4096, 3, 4096, 13}}) {
        const RenderEngine::Size base = render::opticalPyramidSize(c.width, c.height);
        EXPECT_EQ(base.width, c.baseWidth) << c.width << "x" << c.height;
        EXPECT_EQ(base.height, c.baseHeight) << c.width << "x" << c.height;
        const auto levels = render::opticalPyramidLevels(base);
        EXPECT_EQ(levels.size(), c.levels) << c.width << "x" << c.height;
        EXPECT_EQ(levels.back().width, 1);
        EXPECT_EQ(levels.back().height, 1);
    }
    // The factor 32 / 3 is 8 bytes per half-float pixel times 4 / 3, the sum of 1 + 1/4 + 1/16 and
    // so on over the levels.
    EXPECT_EQ(render::opticalPyramidBytes({4096, 2730}), 119275520u); // 4096 x 2730 x 32 / 3
    EXPECT_EQ(render::opticalPyramidBytes({2, 2}), 42u);              // 128 / 3, rounded down
}

TEST_F(OpticalTest, VideoFramesKeepTheBlurWithinTheBudget)
{
    const HostImage input = detailFrame(512, 512);
    const gpu::ImageRef source = image(input);
    const EditRecipe blurred = opticalRecipe({{"softness", 50}});
    const std::uint64_t pyramid = render::opticalPyramidBytes({512, 512});
    const std::uint64_t output = 512u * 512u * 8u; // half floats while a frame renders
    const auto encodeWith = [&](std::uint64_t room, bool video, const EditRecipe& recipe) {
        // Fill the device up to `room` bytes below the budget.
        const std::uint64_t budget = VideoResourceBudget::gpuBytes();
        // The subtraction is unsigned, so what is already allocated plus room must not exceed the
        // budget, or the size wraps around. The ballast has to live through the encoding, since it
        // is what makes memory scarce.
        const gpu::BufferRef ballast =
            gpu::Buffer::create(*engine.device, budget - gpu::allocatedBytes() - room);
        engine.videoAllocationChecks = video;
        gpu::CommandList list(*engine.queue);
        // Read after the ballast and the command list exist, so the difference covers only what
        // the stage itself allocates.
        const std::uint64_t before = gpu::allocatedBytes();
        std::string message = test::thrownMessage(
            [&] { render::opticalDistortion(engine, source, recipe, RawPreviewQuality::full, list); });
        const std::uint64_t after = gpu::allocatedBytes();
        engine.videoAllocationChecks = false;
        return std::make_pair(message, after - before);
    };
    // For 512 x 512 the pyramid counts as 2,796,202 bytes and the output as 2,097,152. Taking this
    // 1 MiB away leaves 1,813,162 bytes of room, too little for the pyramid alone.
    const std::uint64_t slack = 1 << 20;

    // The pyramid would pass the budget: refused before anything is taken.
    auto [refused, taken] = encodeWith(pyramid + 65536 - slack, true, blurred);
    EXPECT_EQ(refused, "Optical Distortion exceeds the video GPU memory budget. Use a smaller resolution.");
    EXPECT_EQ(taken, 0u);
    // Photographs are not checked; a frame with room for it passes; without
    // the blur no pyramid is needed.
    EXPECT_EQ(encodeWith(pyramid + 65536 - slack, false, blurred).first, "");
    EXPECT_EQ(encodeWith(pyramid + 65536 + output + slack, true, blurred).first, "");
    const auto [plain, plainTaken] = encodeWith(output + slack, true, opticalRecipe({{"distortion", 30}}));
    EXPECT_EQ(plain, "");
    // The pyramid alone is larger than the output, so growth within the output's size shows that
    // none was allocated.
    EXPECT_LE(plainTaken, output);
}

TEST_F(OpticalTest, MissingKernelsAreNamed)
{
    const gpu::ImageRef source = image(detailFrame(8, 6));
    const EditRecipe blurred = opticalRecipe({{"softness", 50}});
    struct Case {
        const char* kernel;
        const char* message;
    };
    for (const Case& c : {Case{"opticalLinearPyramid", "OpenCL operation unavailable: opticalLinearPyramid"},
                          Case{"opticalPyramidReduce", "Cannot prepare optical blur"},
                          Case{"opticalDistortion", "OpenCL operation unavailable: opticalDistortion"}}) {
        // The removal is scoped to one iteration. The blurred recipe needs all three kernels, so
        // one still missing from an earlier case would change which message appears.
        test::RemovedKernel removed(engine, c.kernel);
        gpu::CommandList list(*engine.queue);
        EXPECT_EQ(test::thrownMessage([&] {
                      render::opticalDistortion(engine, source, blurred, RawPreviewQuality::full, list);
                  }),
                  c.message);
    }
    // Without the blur the pyramid kernels are not needed.
    test::RemovedKernel base(engine, "opticalLinearPyramid"), reduce(engine, "opticalPyramidReduce");
    // With both pyramid kernels removed, a stage that still tried to build the pyramid would throw
    // here. This is also the one run at thumbnail quality, and its output must keep the source's
    // width of 8.
    const HostImage out = run([&](gpu::CommandList& list) {
        return render::opticalDistortion(engine, source, opticalRecipe({{"chroma", 50}}),
                                         RawPreviewQuality::thumbnail, list);
    });
    EXPECT_EQ(out.width, 8);
}

} // namespace
} // namespace orvel
