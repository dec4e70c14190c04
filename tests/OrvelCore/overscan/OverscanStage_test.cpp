/*
 * Tests the overscan stage from its smallest parts up to whole renders. Plain C++ versions of the
 * three kernels serve as the expected values for what the device computes, and the selection tests
 * check which gate, strips and settings a recipe leads to without rendering. The stage tests
 * upload a host image, run applyOverscan in a command list and download the image and mask for
 * comparison. Most of them share one pipeline, whose current mask persists between calls, so a
 * test that looks at it has to set up or expect that state itself.
 */
#include "OrvelCore/damage/DamagePipeline.h"
#include "OrvelCore/damage/NativeDamageGeneration.h"
#include "OrvelCore/overscan/NativeOverscanAssemblyPlan.h"
#include "tests/OrvelCore/damage/DamageFixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <stdexcept>

namespace orvel {
namespace {

namespace fs = std::filesystem;
using gpu::PixelFormat;
using NativeOverscanAssemblyPlan::AssemblerUniforms;
using NativeOverscanAssemblyPlan::Size;
using test::HostImage;

// The same instance comes back on each call, so the mask left by one render is still visible
// through currentMask until another call to the stage replaces or clears it.
DamagePipeline& pipeline()
{
    return test::sharedDamagePipeline();
}

// The initial recipe with the overscan tool on and the given options, values
// and flags.
EditRecipe framed(const ToolOptions& options = {}, const ToolValues& values = {}, const ToolFlags& flags = {})
{
    return test::withToolOn(ToolID::overscan, values, options, flags);
}

// Alpha defaults to opaque, so callers that care only about colour can leave it out.
HostImage filled(int width, int height, float r, float g, float b, float a = 1)
{
    HostImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float* p = image.at(x, y);
            p[0] = r, p[1] = g, p[2] = b, p[3] = a;
        }
    return image;
}

// Swaps columns and leaves rows alone: in an image 128 wide, column 0 takes its pixels from column
// 127.
HostImage mirrored(const HostImage& image)
{
    HostImage out(image.width, image.height);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            std::copy_n(image.at(image.width - 1 - x, y), 4, out.at(x, y));
    return out;
}

// A pattern with an alpha that covers 0...1, for the compositing kernels.
HostImage translucent(int width, int height, unsigned seed)
{
    HostImage image = test::pattern(width, height, seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float* p = image.at(x, y);
            // Wrapping keeps colour below 1, in the range the compositing expects.
            p[0] = std::fmod(p[0], 1.0f);
            // Tripling before the wrap spreads the alphas out: 0.3 becomes 0.9, while 0.4 becomes
            // 1.2 and wraps to 0.2.
            p[3] = std::fmod(p[3] * 3.0f, 1.0f);
        }
    return image;
}

// Textures as the stage returned them, next to their downloaded pixels. The host mask stays
// default-constructed when the stage returns no mask.
struct Rendered {
    OverscanRenderResult result;
    HostImage image, mask;
};

// Runs the whole stage once. The result is stored from inside the callback because runList is
// handed only the image, and the downloads wait until runList has returned. An exception from the
// stage or from the vignette callback passes through to the caller, which the failure test depends
// on.
Rendered render(const HostImage& source, const EditRecipe& recipe, const OverscanVignette& vignette = {})
{
    Rendered rendered;
    const auto input = test::upload(source, PixelFormat::rgba32Float);
    test::runList([&](gpu::CommandList& list) {
        rendered.result = pipeline().applyOverscan(input, recipe, list, vignette);
        return rendered.result.image;
    });
    rendered.image = test::download(rendered.result.image);
    if (rendered.result.mask)
        rendered.mask = test::download(rendered.result.mask);
    return rendered;
}

// ---- Plain C++ forms of the stage's kernels.

// Straight-alpha `top` over `bottom`.
void over(const float top[4], float bottom[4])
{
    // Combined coverage: two layers of alpha 0.5 give 0.5 + 0.5 * 0.5 = 0.75. A white top over a
    // black bottom then has colour 0.5 / 0.75, about 0.67.
    const float alpha = top[3] + bottom[3] * (1 - top[3]);
    // With both layers fully transparent the division below would be by zero, so the pixel becomes
    // transparent black instead.
    if (alpha <= 0) {
        std::fill_n(bottom, 4, 0.0f);
        return;
    }
    for (int k = 0; k < 3; ++k)
        bottom[k] = (top[k] * top[3] + bottom[k] * bottom[3] * (1 - top[3])) / alpha;
    // Written last, because the colour loop still needs the old bottom alpha.
    bottom[3] = alpha;
}

// The gate cut into four border pieces, plus the two perforation strips. The piece sizes decide
// which region of the output each one covers, so they have to fit the output size passed
// alongside.
struct AssemblyInputs {
    HostImage left, right, top, bottom, leftStrip, rightStrip;
};

// Builds each pixel by choosing at most one gate piece, laying the strips over it and applying
// exposure. Pixels that no piece covers stay transparent, which forms the opening for the picture.
void assembleReference(const AssemblyInputs& in, const AssemblerUniforms& u, int w, int h, HostImage& image,
                       HostImage& mask)
{
    image = HostImage(w, h);
    mask = HostImage(w, h);
    // Rounds to the nearest whole pixel. For a strip 7 wide in a frame of 40 the offset is 0.825,
    // so it starts at column 33 and ends exactly at the right edge.
    const int rightStart = int(std::floor(u.perfRightOffsetX * float(w) + 0.5f));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float frame[4] = {0, 0, 0, 0};
            const float* gate = nullptr;
            // The order matters: the side pieces win over the full height, so the corners belong
            // to them and the top and bottom pieces fill only the columns between. At width 40
            // with sides of 10, the top piece of width 20 is read from x - 10, its own column 0
            // falling on output column 10.
            if (x < in.left.width)
                gate = in.left.clamped(x, y);
            else if (x >= w - in.right.width)
                gate = in.right.clamped(x - (w - in.right.width), y);
            else if (y < in.top.height)
                gate = in.top.clamped(x - (w - in.top.width) / 2, y);
            else if (y >= h - in.bottom.height)
                gate = in.bottom.clamped(x - (w - in.bottom.width) / 2, y - (h - in.bottom.height));
            if (gate)
                std::copy_n(gate, 4, frame);
            auto strip = [&](const HostImage& holes, int sx, float opacity) {
                // Columns outside the strip, or a hidden strip, leave the gate pixel as it was.
                if (sx < 0 || sx >= holes.width || opacity <= 0)
                    return;
                float hole[4];
                std::copy_n(holes.clamped(sx, y), 4, hole);
                // Colour is straight, not premultiplied, so fading a strip means scaling its alpha
                // alone.
                hole[3] *= opacity;
                over(hole, frame);
            };
            // The right strip is laid second and would cover the left one wherever they
            // overlapped.
            strip(in.leftStrip, x, u.perfLeftOpacity);
            strip(in.rightStrip, x - rightStart, u.perfRightOpacity);
            float* out = image.at(x, y);
            // Exposure is in stops: 1 doubles the colour and -0.5 multiplies it by about 0.71.
            // Alpha is left out, so coverage doesn't change with brightness.
            for (int k = 0; k < 3; ++k)
                out[k] = frame[k] * std::exp2(u.exposure);
            out[3] = frame[3];
            // The assembly mask carries coverage in its alpha channel, unlike the finished stage
            // mask, which the stage tests read from red.
            mask.at(x, y)[3] = frame[3];
        }
}

// Works backwards from each output pixel to the place in the input it shows. u[0] is the zoom
// about the centre; u[2] and u[3] shift the sampling position by a fraction of the width and
// height. At width 31 and zoom 1, a shift of 0.1 samples 3.1 pixels further right, so the picture
// moves left.
HostImage photoTransformReference(const HostImage& input, const float u[4])
{
    HostImage out(input.width, input.height);
    const float w = float(input.width), h = float(input.height);
    for (int y = 0; y < input.height; ++y)
        for (int x = 0; x < input.width; ++x) {
            // The 0.5 addresses pixel centres. Without zoom or shift this gives x + 0.5 again, so
            // sampling lands exactly on the source pixel.
            const float qx = w * 0.5f + (x + 0.5f - w * 0.5f + u[2] * w) / u[0];
            const float qy = h * 0.5f + (y + 0.5f - h * 0.5f + u[3] * h) / u[0];
            float* p = out.at(x, y);
            // Positions beyond the picture become opaque black. At zoom 0.7 and shift 0.05 on a
            // width of 31, column 0 maps to about -3.7 and falls outside.
            if (qx >= 0 && qy >= 0 && qx <= w && qy <= h)
                input.sample(qx, qy, p);
            else
                p[0] = p[1] = p[2] = 0, p[3] = 1;
        }
    return out;
}

// Blends a frame, placed at an offset, over a picture. Output size is passed separately because
// the picture may be smaller: a 1 x 1 picture is stretched over the whole output by the clamped
// reads.
HostImage overlayReference(const HostImage& picture, const HostImage& frame, int width, int height,
                           const float u[6])
{
    HostImage out(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float* under = picture.clamped(x, y);
            // The conversion drops the fraction, so an offset of 2.9 places the frame at column 2.
            const int fx = x - int(u[4]), fy = y - int(u[5]);
            // Outside the frame the fill colour applies with full alpha, so the border around a
            // small frame is covered instead of showing the picture.
            float over[4] = {u[1], u[2], u[3], 1};
            if (fx >= 0 && fy >= 0 && fx < frame.width && fy < frame.height)
                std::copy_n(frame.at(fx, fy), 4, over);
            // Overall opacity scales the frame's own alpha. At opacity 0.5 the opaque fill gives k
            // = 0.5, and the result lies halfway between picture and fill.
            const float k = over[3] * u[0];
            float* p = out.at(x, y);
            for (int c = 0; c < 3; ++c)
                p[c] = under[c] + (over[c] - under[c]) * k;
            // Alpha moves towards 1 by the same share: 0.6 with k = 0.5 becomes 0.8.
            p[3] = under[3] + (1 - under[3]) * k;
        }
    return out;
}

// ---- Records

TEST(OverscanAssembly, UniformsAndTheirBlock)
{
    struct Case {
        const char* what;
        bool left, right, flip, off;
        float leftOpacity, rightOpacity;
    } cases[] = {
        {"both sides", true, true, false, false, 1, 1},
        {"left only", true, false, false, false, 1, 0},
        {"left only, flipped", true, false, true, false, 0, 1},
        {"right only, flipped", false, true, true, false, 1, 0},
        {"perforations off", true, true, false, true, 0, 0},
    };
    // Flipping swaps which side a lone strip appears on, so "left only, flipped" expects the right
    // opacity to be 1. Switching perforations off overrides both sides.
    for (const auto& c : cases) {
        const AssemblerUniforms u = NativeOverscanAssemblyPlan::uniforms(
            {400, 300}, {50, 300}, c.left, c.right, c.flip, c.off, 1.5f, -0.25f);
        EXPECT_EQ(u.perfLeftOpacity, c.leftOpacity) << c.what;
        EXPECT_EQ(u.perfRightOpacity, c.rightOpacity) << c.what;
        // A strip 50 wide in a frame of 400 starts at 350, which is 0.875 of the width.
        EXPECT_EQ(u.perfRightOffsetX, 1.0f - 50.0f / 400.0f);
        // The two exposure arguments add up: 1.5 - 0.25 = 1.25.
        EXPECT_EQ(u.exposure, 1.25f);
    }
    // The four values differ from one another, so a swapped pair would show up in the block.
    const AssemblerUniforms u{0.875f, 1, 0.5f, -1};
    // Fixes the layout the kernel reads: the right offset at index 10, the left and right
    // opacities at 12 and 13, exposure at 14. The remaining entries are constant here, including
    // the 1 at index 16.
    const std::array<float, 18> block = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.875f, 0, 1, 0.5f, -1, 0, 1, 0};
    EXPECT_EQ(u.float32Values(), block);
    static_assert(sizeof(block) == 72);
}

// ---- Kernels on the device against their plain forms

TEST(OverscanKernels, AssembleMatchesItsReference)
{
    // A 40 x 24 gate cut as the plan cuts it: left and right quarters, top
    // and bottom quarters of the middle half.
    const int w = 40, h = 24;
    AssemblyInputs in{translucent(10, h, 1), translucent(10, h, 2), translucent(20, 6, 3),
                      translucent(20, 6, 4), translucent(5, h, 5),  translucent(7, h, 6)};
    // Both strips, the right one alone a stop brighter, the left one alone half a stop darker, and
    // the bare gate.
    const AssemblerUniforms cases[] = {
        {1.0f - 7.0f / 40.0f, 1, 1, 0},
        {1.0f - 7.0f / 40.0f, 0, 1, 1.0f},
        {0.5f, 1, 0, -0.5f},
        {1.0f - 7.0f / 40.0f, 0, 0, 0},
    };
    for (const auto& u : cases) {
        HostImage expectedImage, expectedMask;
        assembleReference(in, u, w, h, expectedImage, expectedMask);
        gpu::ImageRef image, mask;
        test::runList([&](gpu::CommandList& list) {
            image = pipeline().texture(w, h, PixelFormat::rgba32Float);
            mask = pipeline().texture(w, h, PixelFormat::rgba32Float);
            // Binding order is part of the kernel's contract: the output image first, then the
            // four gate pieces and two strips, and the mask last.
            std::vector<gpu::ImageRef> bound{image};
            for (const HostImage* piece :
                 {&in.left, &in.right, &in.top, &in.bottom, &in.leftStrip, &in.rightStrip})
                bound.push_back(test::upload(*piece, PixelFormat::rgba32Float));
            bound.push_back(mask);
            auto encoded = pipeline().encoder("orvelOverscanAssemble", bound, list);
            encoded.dispatch.setRecord(u.float32Values(), 0);
            DamagePipeline::finish(encoded, image);
            return image;
        });
        // The image gets more tolerance than the mask, since its colours pass through a division
        // and the exposure factor.
        EXPECT_LE(test::maxDifference(test::download(image), expectedImage), 1e-4f) << u.perfLeftOpacity;
        EXPECT_LE(test::maxDifference(test::download(mask), expectedMask), 1e-6f);
    }
}

// Covers the identity, a pure shift, and zooming out and in with a shift.
TEST(OverscanKernels, PhotoTransformMatchesItsReference)
{
    const HostImage input = test::pattern(31, 17, 3);
    const float cases[][4] = {
        {1, 0, 0, 0}, {1, 0, 0.1f, -0.2f}, {0.7f, 0, 0.05f, 0.02f}, {1.6f, 0, -0.1f, 0}};
    for (const auto& u : cases) {
        gpu::ImageRef output;
        test::runList([&](gpu::CommandList& list) {
            output = pipeline().texture(input.width, input.height, PixelFormat::rgba32Float);
            auto encoded = pipeline().encoder("orvelNativePhotoTransform",
                                              {test::upload(input, PixelFormat::rgba32Float), output}, list);
            encoded.dispatch.setRecord(u, 0);
            DamagePipeline::finish(encoded, output);
            return output;
        });
        const HostImage result = test::download(output);
        EXPECT_LE(test::maxDifference(result, photoTransformReference(input, u)), 1e-4f)
            << u[0] << " " << u[2];
        // Here each sample hits a pixel centre, so equality has to be exact and no tolerance is
        // given.
        if (u[0] == 1 && u[2] == 0 && u[3] == 0) {
            EXPECT_EQ(result.rgba, input.rgba) << "no zoom and no shift copies the picture";
        }
    }
}

// Compares placement, fill and opacity, including a frame that hangs over the picture's edges.
TEST(OverscanKernels, OverlayMatchesItsReference)
{
    const HostImage picture = test::pattern(14, 10, 7);
    const HostImage frame = translucent(9, 6, 8);
    struct Case {
        HostImage under;
        // Opacity, then the red, green and blue of the fill, then the frame's x and y offset. In
        // the third case the offset of -1, 5 cuts off the frame's first column and its last row.
        float u[6];
    } cases[] = {
        {picture, {1, 0, 0, 0, 2, 3}},
        {picture, {1, 0, 0, 0, 2.9f, 0.5f}}, // the offset is truncated
        {picture, {0.5f, 0.2f, 0.4f, 0.6f, -1, 5}},
        {filled(1, 1, 1, 1, 1), {1, 0, 0, 0, 3, 2}}, // a plain picture, as for the mask
    };
    for (const auto& c : cases) {
        gpu::ImageRef output;
        test::runList([&](gpu::CommandList& list) {
            // Sized from the full picture, not from c.under, which is a single pixel in the last
            // case.
            output = pipeline().texture(picture.width, picture.height, PixelFormat::rgba32Float);
            auto encoded = pipeline().encoder("orvelOverscanOverlay",
                                              {test::upload(c.under, PixelFormat::rgba32Float), output,
                                               test::upload(frame, PixelFormat::rgba32Float)},
                                              list);
            encoded.dispatch.setRecord(c.u, 0);
            DamagePipeline::finish(encoded, output);
            return output;
        });
        EXPECT_LE(test::maxDifference(test::download(output),
                                      overlayReference(c.under, frame, picture.width, picture.height, c.u)),
                  1e-5f)
            << c.u[4] << ", " << c.u[5];
    }
}

// ---- Choices of the stage

TEST(OverscanSelection, FamilyShapeAndPerforations)
{
    const Size picture{64, 36};
    struct Case {
        const char* gateType;
        const char* family;
    } families[] = {
        {"Super 16mm 1.66:1", "film_gates_super_16mm_166"},
        {"film_gates_super_16mm_166", "film_gates_super_16mm_166"},
        {"Ultra Panavision 65mm 2.76:1", "film_gates_ultra_panavision_65mm_276"},
        {"16mm", "film_gates_academy_super_35mm_137"},
        {"", "film_gates_academy_super_35mm_137"},
    };
    // A display name and an id lead to the same family. Text that matches neither, such as "16mm"
    // or an empty string, falls back to the Super 35 family.
    for (const auto& c : families) {
        const auto s = pipeline().selectOverscan(framed({{"gateType", c.gateType}}), picture);
        EXPECT_EQ(s.gateFamily.id, c.family) << c.gateType;
        EXPECT_EQ(s.geometryFamily.id, c.family) << c.gateType;
        // No gate shape is given here, so this also checks that the default is neat normal.
        EXPECT_EQ(s.gate.group(), s.gateFamily.gatePrefix() + "_neat_normal") << c.gateType;
    }

    const std::pair<const char*, const char*> shapes[] = {
        {"Neat Normal", "neat_normal"},         {"Neat Sharp", "neat_sharp"},
        {"Neat Rounded", "neat_rounded"},       {"OFF", "empty"},
        {"neat_sharp", "neat_sharp"},           {"film_gate_Neat_Sharp", "neat_sharp"},
        {"film_gate_film_gate_EMPTY", "empty"}, {"Film_Gate_neat_sharp", "film_gate_neat_sharp"},
    };
    // The lower-case prefix "film_gate_" is removed, repeatedly if need be, before the rest is
    // lowered. That is why "Film_Gate_neat_sharp" keeps its prefix: it doesn't match in its
    // original case and is only lowered afterwards.
    for (const auto& [option, shape] : shapes)
        EXPECT_EQ(DamagePipeline::gateShapeName(option), shape) << option;
    EXPECT_EQ(pipeline().selectOverscan(framed({{"gateShape", "OFF"}}), picture).gate.group(),
              "film_gates_35mm_137_empty");
    // Unlike an unknown gate type, an unknown shape has no fallback. The failure carries the
    // normalised name, not the option's text.
    try {
        pipeline().selectOverscan(framed({{"gateShape", "Film_Gate_neat_sharp"}}), picture);
        ADD_FAILURE() << "an unknown shape is refused";
    } catch (const DamageAssetStore::Failure& failure) {
        EXPECT_EQ(failure.kind(), DamageAssetStore::Failure::Kind::invalidGroup);
        EXPECT_EQ(failure.text(), "film_gate_neat_sharp");
    }

    // The strips are looked up in every mode, also when they are hidden.
    const std::pair<const char*, const char*> modes[] = {
        {"Negative", "_negative"}, {"Positive", "_positive"}, {"OFF", "_negative"}, {"", "_negative"}};
    // Only "Positive" selects the positive strips; the other modes tested use the negative ones.
    for (const auto& [mode, suffix] : modes) {
        const auto s = pipeline().selectOverscan(framed({{"perforationMode", mode}}), picture);
        EXPECT_EQ(s.leftStrip.group(), std::string("film_perforations_35mm_137") + suffix) << mode;
        EXPECT_EQ(s.rightStrip.group(), s.leftStrip.group());
        EXPECT_EQ(s.settings.perforationsOff, std::string(mode) == "OFF");
        EXPECT_EQ(s.settings.positivePerforations, std::string(mode) == "Positive");
    }

    // Values: missing or not finite take their defaults.
    const auto s = pipeline().selectOverscan(framed({{"orientation", "Horizontal"}},
                                                    {{"scale", 40}, {"lensZoom", NAN}, {"exposure", 1.5}},
                                                    {{"flip", true}}),
                                             picture);
    EXPECT_EQ(s.settings.scale, 40.0f);
    // NAN was passed for the lens zoom, so the default of 100 takes its place.
    EXPECT_EQ(s.settings.lensZoom, 100.0f);
    EXPECT_EQ(s.settings.exposure, 1.5f);
    EXPECT_TRUE(s.settings.horizontal && s.settings.flip);
    // The option's text is case-sensitive: a lower-case "horizontal" doesn't turn the frame.
    EXPECT_FALSE(
        pipeline().selectOverscan(framed({{"orientation", "horizontal"}}), picture).settings.horizontal);
}

// Repeats the stage's random draws with a generator of its own. Changing the seeding, the ranges
// or the order of the draws would alter the look of existing recipes, and fails here.
TEST(OverscanSelection, VariantDrawsFollowTheSeed)
{
    const Size picture{64, 36};
    bool sawDifferentGates = false;
    std::int64_t firstGate = -1;
    for (int seed = 0; seed < 24; ++seed) {
        EditRecipe recipe = framed({{"seed", std::to_string(seed)}});
        const auto s = pipeline().selectOverscan(recipe, picture);
        NativeDamageMT64 replay(static_cast<std::uint32_t>(DamagePipeline::seed(recipe, ToolID::overscan)) ^
                                0x9E3779B9u);
        // Draw order is gate, left strip, right strip, each from 0 to 9, and all three come from
        // one generator.
        EXPECT_EQ(s.gateIndex, replay.closedInt(0, 9)) << seed;
        EXPECT_EQ(s.leftStripIndex, replay.closedInt(0, 9)) << seed;
        const std::int64_t right = replay.closedInt(0, 9);
        // If both strips draw the same index, the right one moves on by one and wraps: 4 and 4
        // become 4 and 5, 9 and 9 become 9 and 0.
        EXPECT_EQ(s.rightStripIndex, right == s.leftStripIndex ? (right + 1) % 10 : right) << seed;
        EXPECT_NE(s.rightStripIndex, s.leftStripIndex);
        EXPECT_EQ(pipeline().selectOverscan(recipe, picture).gate, s.gate)
            << "the same recipe, the same gate";
        // Indices start at 0, so the initial -1 marks that no gate has been recorded yet.
        if (firstGate < 0)
            firstGate = s.gateIndex;
        sawDifferentGates = sawDifferentGates || s.gateIndex != firstGate;
    }
    EXPECT_TRUE(sawDifferentGates);
}

// ---- The stage on the device

TEST(OverscanStage, OffOrTooSmall)
{
    const HostImage source = test::pattern(16, 12);
    const auto input = test::upload(source, PixelFormat::rgba32Float);
    // Three ways for the tool to be off: present but disabled, removed from the initial recipe,
    // and a recipe that was never filled in.
    EditRecipe off = framed();
    off.state(ToolID::overscan)->enabled = false;
    EditRecipe missing = EditRecipe::initial();
    missing.tools.erase("overscan");
    for (const EditRecipe& recipe : {off, missing, EditRecipe{}}) {
        bool called = false;
        // A list of its own instead of runList, so that the number of recorded commands can be
        // checked before it is committed.
        gpu::CommandList list(test::damageTestQueue());
        const auto result =
            pipeline().applyOverscan(input, recipe, list, [&](const gpu::ImageRef& image, const auto&) {
                called = true;
                return image;
            });
        // The very same texture comes back, not a copy, and nothing has been recorded for the
        // device.
        EXPECT_EQ(result.image, input);
        EXPECT_EQ(result.mask, nullptr);
        EXPECT_EQ(pipeline().currentMask(), nullptr);
        EXPECT_FALSE(called);
        EXPECT_EQ(list.recordedCount(), 0u);
        list.commit();
        list.waitUntilCompleted();
    }
    // One short side is enough to be refused, whatever the length of the other. The captures are
    // written as w = w because a lambda can't portably capture structured bindings directly.
    for (auto [w, h] : {std::pair{16, 3}, std::pair{3, 16}, std::pair{3, 3}})
        EXPECT_EQ(test::failureOf([&, w = w, h = h] {
                      test::runList([&](gpu::CommandList& list) {
                          return pipeline()
                              .applyOverscan(test::upload(test::pattern(w, h), PixelFormat::rgba32Float),
                                             framed(), list)
                              .image;
                      });
                  }),
                  "Overscan requires a crop of at least 4 × 4 pixels")
            << w << " x " << h;
    // Exactly 4 x 4 is the smallest size accepted.
    EXPECT_NO_THROW(render(test::pattern(4, 4), framed()));
}

TEST(OverscanStage, FramesThePictureAndMasksTheOpening)
{
    // A single colour stays the same under scaling and shifting, so the middle can be compared
    // with the source value directly.
    const HostImage source = filled(96, 54, 0.6f, 0.5f, 0.4f);
    const EditRecipe recipe = framed({{"seed", "4"}});
    const Rendered first = render(source, recipe);
    ASSERT_NE(first.result.mask, nullptr);
    EXPECT_EQ(pipeline().currentMask(), first.result.mask);
    for (const HostImage* image : {&first.image, &first.mask}) {
        EXPECT_EQ(image->width, source.width);
        EXPECT_EQ(image->height, source.height);
    }
    EXPECT_EQ(first.result.image->format(), PixelFormat::rgba32Float);
    EXPECT_EQ(first.result.mask->format(), PixelFormat::rgba32Float);

    // The middle shows the picture and lets damage through; the corners are
    // dark film and hold it back.
    const float* middle = first.image.at(48, 27);
    EXPECT_NEAR(middle[0], 0.6f, 1e-4);
    EXPECT_NEAR(middle[2], 0.4f, 1e-4);
    // In the finished mask 1 means open and 0 means covered by film.
    EXPECT_NEAR(first.mask.at(48, 27)[0], 1.0f, 1e-6);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{95, 0}, std::pair{0, 53}, std::pair{95, 53}}) {
        EXPECT_LT(first.image.at(x, y)[1], 0.2f) << x << ", " << y;
        EXPECT_NEAR(first.mask.at(x, y)[0], 0.0f, 1e-6) << x << ", " << y;
    }

    // Bit for bit again; a different seed may pick other images, never other sizes.
    const Rendered again = render(source, recipe);
    // Compared without tolerance: the same recipe and source must reproduce identical pixels.
    EXPECT_EQ(again.image.rgba, first.image.rgba);
    EXPECT_EQ(again.mask.rgba, first.mask.rgba);

    // A horizontal frame comes back at the picture's size.
    const Rendered turned = render(source, framed({{"orientation", "Horizontal"}}));
    EXPECT_EQ(turned.image.width, source.width);
    EXPECT_EQ(turned.image.height, source.height);
    EXPECT_NEAR(turned.mask.at(48, 27)[0], 1.0f, 1e-6);
}

// Compares a plain and a flipped render of one recipe, using the mask for the gate and the image
// for the strip.
TEST(OverscanStage, FlipMirrorsTheGate)
{
    // Super 8 has its perforation on one side and an off-centre frame: a
    // mirrored gate shows on the mask, the strip changes sides on the image.
    const HostImage source = filled(128, 72, 0, 0, 0); // black, so the holes are the brightest
    // The fixed seed makes both renders draw the same gate and strips, leaving the flip as the
    // only difference.
    const ToolOptions options{{"gateType", "film_gates_super_8mm_133"}, {"seed", "2"}};
    const Rendered plain = render(source, framed(options));
    const Rendered flipped = render(source, framed(options, {}, {{"flip", true}}));
    const auto plan = pipeline().selectOverscan(framed(options), {128, 72}).plan;
    // An odd remainder can't be split evenly: 5 spare columns would leave 2 on one side and 3 on
    // the other, and the mirrored masks would miss each other by a pixel.
    ASSERT_EQ((128 - plan.croppedFrame.width) % 2, 0) << "the frame sits symmetrically";
    // Guards the next check, which a symmetrical mask would pass even if flipping did nothing.
    EXPECT_GT(test::maxDifference(plain.mask, flipped.mask), 0.5f);
    EXPECT_LE(test::maxDifference(mirrored(plain.mask), flipped.mask), 1e-6f);

    // Finds the column with the largest red sum, looking only at the outer fifths, where the
    // strips lie. At width 128 those are columns 0 to 24 and 102 to 127. On a tie the leftmost
    // column wins.
    auto brightestColumn = [](const HostImage& image) {
        int best = 0;
        float most = -1;
        for (int x = 0; x < image.width; ++x) {
            float sum = 0;
            for (int y = 0; y < image.height; ++y)
                sum += image.at(x, y)[0];
            if (sum > most && (x < image.width / 5 || x >= image.width * 4 / 5))
                most = sum, best = x;
        }
        return best;
    };
    EXPECT_LT(brightestColumn(plain.image), 128 / 5);
    EXPECT_GE(brightestColumn(flipped.image), 128 * 4 / 5);
}

// The callback runs once, receives the picture at its original size together with the plan, and
// its return value replaces the picture for the rest of the stage.
TEST(OverscanStage, VignetteSeesThePlacedPictureAndThePlan)
{
    const HostImage source = test::pattern(80, 45, 5);
    const EditRecipe recipe = framed({}, {{"lensZoom", 80}, {"offsetX", 10}});
    const auto expectedPlan = pipeline().selectOverscan(recipe, {80, 45}).plan;
    int calls = 0;
    // A flat grey differs from the patterned source, so finding it in the middle shows that the
    // callback's image was used.
    const auto grey = test::upload(filled(80, 45, 0.25f, 0.25f, 0.25f), PixelFormat::rgba32Float);
    const Rendered rendered = render(source, recipe, [&](const gpu::ImageRef& picture, const auto& plan) {
        ++calls;
        EXPECT_EQ(picture->width(), 80u);
        EXPECT_EQ(picture->height(), 45u);
        EXPECT_EQ(picture->format(), PixelFormat::rgba32Float);
        EXPECT_EQ(plan.photoLensZoom, expectedPlan.photoLensZoom);
        EXPECT_EQ(plan.photoTranslation, expectedPlan.photoTranslation);
        return grey;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_NEAR(rendered.image.at(40, 22)[0], 0.25f, 1e-6) << "the stage goes on with the callback's picture";

    // A failing callback fails the stage and leaves no mask behind.
    render(source, recipe);
    // A successful render comes first so that a mask exists. Otherwise the null check after the
    // failure would prove nothing.
    ASSERT_NE(pipeline().currentMask(), nullptr);
    EXPECT_THROW(render(source, recipe,
                        [](const gpu::ImageRef&, const auto&) -> gpu::ImageRef {
                            throw RenderError("vignette failed");
                        }),
                 RenderError);
    EXPECT_EQ(pipeline().currentMask(), nullptr);
}

// Two different gaps in the resources, each with its own error: a family missing from the geometry
// catalog, and a family with geometry but no gate image.
TEST(OverscanStage, FamiliesWithoutGeometryOrImages)
{
    // A catalog without the Super 35 family.
    test::SmallResources resources("DamageAssets", "assets",
                                   {"film_gates_35mm_137_neat_normal_default_patches_00"});
    auto catalog = nlohmann::json::parse(readFileBytes(resources.dir / "OverscanGeometry.json"));
    auto& families = catalog["families"];
    for (auto it = families.begin(); it != families.end(); ++it)
        if ((*it)["id"] == "film_gates_academy_super_35mm_137") {
            families.erase(it);
            // Erasing invalidates the iterator, so the loop has to stop here.
            break;
        }
    test::writeFile(resources.dir / "OverscanGeometry.json", catalog.dump());
    // A separate pipeline over the reduced folder, created after the edited catalog is written, so
    // the shared one keeps its full resources.
    DamagePipeline small(test::damageTestDevice(), test::damageProgram(), resources.dir.path());
    // The default gate type leads to the erased family, and the stage reports this instead of
    // choosing another family.
    EXPECT_EQ(test::failureOf([&] {
                  small.selectOverscan(framed(), {64, 36});
              }),
              "Missing Overscan geometry");

    // Super 8 has geometry but this store holds no Super 8 gate.
    try {
        small.selectOverscan(framed({{"gateType", "Super 8mm 1.33:1"}}), {64, 36});
        ADD_FAILURE() << "no gate image";
    } catch (const DamageAssetStore::Failure& failure) {
        // The shape itself is known, so the failure is a missing asset and not an invalid group.
        // Its text joins family and shape with a slash.
        EXPECT_EQ(failure.kind(), DamageAssetStore::Failure::Kind::absentAsset);
        EXPECT_EQ(failure.text(), "film_gates_super_8mm_133/neat_normal");
    }
}

} // namespace
} // namespace orvel
