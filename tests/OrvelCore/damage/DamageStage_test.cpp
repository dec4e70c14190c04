/*
 * Tests the damage tool at two levels: the list of patches that a recipe gives, and the pixels
 * that come out when the device draws that list. The first group of tests looks at counts, order,
 * uniforms and the warp matrix and draws nothing. The second renders through applyDamage and
 * compares the result with damageReference, a plain CPU version that blends the same patch list
 * pixel by pixel. Both start from small builders that turn tool values, flags and a seed into a
 * recipe. pipeline() hands out one shared object, so an overscan mask left in it by one render is
 * still there for the next until clearCaches drops it.
 */
#include "OrvelCore/damage/DamagePipeline.h"
#include "OrvelCore/support/Sha256.h"
#include "tests/OrvelCore/damage/DamageFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

namespace orvel {
namespace {

using gpu::PixelFormat;
using test::HostImage;
using Patches = std::vector<DamagePipeline::DamagePatch>;

DamagePipeline& pipeline()
{
    return test::sharedDamagePipeline();
}

// The initial recipe with the damage tool on and the given values and flags.
EditRecipe damageRecipe(const ToolValues& values = {}, const ToolFlags& flags = {},
                        const std::string& seed = "")
{
    return test::withToolOn(ToolID::damage, values,
                            seed.empty() ? ToolOptions{} : ToolOptions{{"seed", seed}}, flags);
}

// Big patches, so that a small frame shows them.
EditRecipe richRecipe(const std::string& seed = "")
{
    return damageRecipe(
        {{"totalAmount", 50}, {"dustScale", 100}, {"hairsScale", 100}, {"scratchesScale", 100}}, {}, seed);
}

// Only dust, every patch from the smallest size class, no amount jitter.
EditRecipe dustOnly(double amount, const ToolValues& more = {})
{
    // With the jitter off and the scale at 100 the amount is the patch count itself: 10 gives ten
    // patches, 6 gives six, and 0.5 gives none.
    ToolValues values{{"dustAmount", amount}, {"dustSizeBalance", 0}, {"dustScale", 100}};
    // insert keeps a key that is already there, so the extra values can add settings but cannot
    // replace the three above.
    values.insert(more.begin(), more.end());
    return damageRecipe(values,
                        {{"hairsEnabled", false}, {"scratchesEnabled", false}, {"amountJitter", false}});
}

std::string kindOf(const DamagePipeline::DamagePatch& patch)
{
    return patch.asset.group();
}

// ---- Plain C++ form of orvelDamageBatch.

HostImage hostPixels(const DamageAssetStore::Asset& asset)
{
    // Bytes become floats from 0 to 1 (255 gives 1.0) in the same order, so a texel can be blended
    // directly with the float frame.
    const Rgba8Image image = pipeline().store().loadPixels(asset);
    HostImage host(int(image.width), int(image.height));
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        host.rgba[i] = float(image.pixels[i]) / 255.0f;
    return host;
}

struct V3 {
    float x, y, z;
};
V3 cross(V3 a, V3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot(V3 a, V3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Blends one patch into one pixel, in place. px and py are the pixel's centre in frame pixels; the
// method walks back from there through position, rotation, size, warp and flip to a point in the
// patch, and leaves the colour alone when that point lies outside. The fourth component of the
// colour is never changed.
void applyPatch(float colour[4], const HostImage& patch, const PatchUniforms& u, float px, float py,
                float width, float height, float mask)
{
    const float sizeX = float(patch.width) * u.scale[0], sizeY = float(patch.height) * u.scale[1];
    const float dx = px - u.position[0] * width, dy = py - u.position[1] * height;
    const float c = std::cos(u.angle), s = std::sin(u.angle);
    // Turns the offset back by the patch's angle and measures it in patch sizes, with the patch's
    // centre at 0.5. At angle 0, a pixel 5 to the right of the centre of a patch 20 wide lands at
    // 5 / 20 + 0.5 = 0.75.
    const V3 w{(c * dx + s * dy) / sizeX + 0.5f, (c * dy - s * dx) / sizeY + 0.5f, 1};
    const V3 c0{u.warp[0], u.warp[1], u.warp[2]}, c1{u.warp[3], u.warp[4], u.warp[5]},
        c2{u.warp[6], u.warp[7], u.warp[8]};
    // The warp is stored by columns and maps patch to frame, so sampling needs its inverse. The
    // cross products of the columns are the rows of that inverse times the determinant, and the
    // determinant cancels when tx and ty are divided by z.
    const V3 r0 = cross(c1, c2), r1 = cross(c2, c0), r2 = cross(c0, c1);
    const float z = dot(r2, w);
    // The product has the sign of the true homogeneous coordinate, so points behind the projection
    // are dropped. The negated test also rejects zero and NaN, which keeps the divisions below
    // from producing a bogus position.
    if (!(z * dot(c0, r0) > 0))
        return;
    float tx = dot(r0, w) / z, ty = dot(r1, w) / z;
    if (u.flipHorizontal)
        tx = 1 - tx;
    if (u.flipVertical)
        ty = 1 - ty;
    // The flips mirror within 0 to 1, so this test gives the same answer before or after them.
    if (tx < 0 || tx > 1 || ty < 0 || ty > 1)
        return;
    float texel[4];
    patch.sample(tx * float(patch.width), ty * float(patch.height), texel);
    const float coverage = texel[3] * u.opacity * mask;
    // A normal patch multiplies and an inverse one screens; chromaticity goes from the patch's own
    // grey (0) to the tinted frame colour (1). With a texel of 0.2 on a colour of 0.5, the normal
    // ends are 0.2 and 0.1, the inverse ends 0.8 and 0.9. Only the texel's first channel and its
    // alpha are used.
    for (int k = 0; k < 3; ++k) {
        const float neutral = u.inverse ? 1 - texel[0] : texel[0];
        const float tinted = u.inverse ? 1 - (1 - colour[k]) * texel[0] : colour[k] * texel[0];
        const float target = neutral + (tinted - neutral) * u.chromaticity;
        colour[k] += (target - colour[k]) * coverage;
    }
}

// Patches are drawn in list order, each on the colour the one before it left, so the order is part
// of the result. The images are loaded once up front and share their index with the patches.
HostImage damageReference(const HostImage& frame, const Patches& patches, const HostImage* mask)
{
    std::vector<HostImage> images;
    for (const auto& patch : patches)
        images.push_back(hostPixels(patch.asset));
    HostImage out = frame;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            float limit = 1;
            if (mask) {
                // Nearest mask pixel, found from the pixel's centre. With a mask 2 wide on a frame
                // 240 wide, x = 119 gives 0.996 and so column 0, and x = 120 gives 1.004 and so
                // column 1. The min keeps a product that rounds up at the far edge inside the
                // mask.
                const int mx =
                    std::min(int((x + 0.5f) * float(mask->width) / float(frame.width)), mask->width - 1);
                const int my =
                    std::min(int((y + 0.5f) * float(mask->height) / float(frame.height)), mask->height - 1);
                limit = mask->at(mx, my)[0];
            }
            if (limit <= 0)
                continue;
            for (std::size_t i = 0; i < patches.size(); ++i)
                applyPatch(out.at(x, y), images[i], patches[i].uniforms, x + 0.5f, y + 0.5f,
                           float(frame.width), float(frame.height), limit);
        }
    return out;
}

struct Rendered {
    gpu::ImageRef image;
    std::size_t passes = 0;
};

Rendered render(const gpu::ImageRef& source, const EditRecipe& recipe, const gpu::ImageRef& mask = nullptr)
{
    Rendered rendered;
    rendered.image = test::runList([&](gpu::CommandList& list) {
        auto image = pipeline().applyDamage(source, recipe, list, mask);
        // Read inside the callback because the list is in reach only there. Zero means that
        // applyDamage recorded nothing.
        rendered.passes = list.recordedCount();
        return image;
    });
    return rendered;
}

// ---- Patches of a frame

TEST(DamagePatches, NothingIsDrawnWithoutAmounts)
{
    EditRecipe off = damageRecipe();
    off.state(ToolID::damage)->enabled = false;
    EditRecipe missing = EditRecipe::initial();
    missing.tools.erase("damage");
    const std::pair<const char*, EditRecipe> cases[] = {
        {"tool off", off},
        {"no tools", EditRecipe{}},
        {"no damage tool", missing},
        {"total amount -100", damageRecipe({{"totalAmount", -100}})},
        {"amounts zero", damageRecipe({{"dustAmount", 0}, {"hairsAmount", 0}, {"scratchesAmount", 0}})},
        {"scales zero", damageRecipe({{"dustScale", 0}, {"hairsScale", 0}, {"scratchesScale", 0}})},
        {"kinds off",
         damageRecipe({}, {{"dustEnabled", false}, {"hairsEnabled", false}, {"scratchesEnabled", false}})},
        {"dust below one patch", dustOnly(0.5)},
    };
    for (const auto& [what, recipe] : cases)
        EXPECT_TRUE(pipeline().damagePatches(recipe, 64, 36).empty()) << what;
}

TEST(DamagePatches, KindsComeInOrderWithTheirOptions)
{
    const Patches patches = pipeline().damagePatches(richRecipe(), 1920, 1080);
    ASSERT_FALSE(patches.empty());
    // Runs of one kind collapse to a single entry, so a kind that came back after another one
    // would be listed twice and fail the comparison.
    std::vector<std::string> order;
    for (const auto& patch : patches)
        if (order.empty() || order.back() != kindOf(patch))
            order.push_back(kindOf(patch));
    EXPECT_EQ(order, (std::vector<std::string>{"dust", "hairs", "scratches"}));
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (const auto& patch : patches) {
        const PatchUniforms& u = patch.uniforms;
        const bool scratch = kindOf(patch) == "scratches";
        // This works in both directions: scratches must keep the exact identity, and dust and
        // hairs must have some warp.
        EXPECT_EQ(std::memcmp(u.warp, identity, sizeof identity) == 0, scratch) << patch.asset.symbol;
        if (scratch) {
            EXPECT_EQ(u.angle, 0.0f);
        }
        EXPECT_TRUE(u.position[0] >= 0 && u.position[0] <= 1 && u.position[1] >= 0 && u.position[1] <= 1);
        // 0.5 / 0.28125 is 16 / 9, the aspect of the 1920 by 1080 frame.
        EXPECT_FLOAT_EQ(u.viewportScale, 0.5f / 0.28125f);
        EXPECT_EQ(u.overlay + u.maskMode + u.pad[0] + u.pad[6], 0);
    }
}

TEST(DamagePatches, TheRecipeAloneDecidesThePattern)
{
    const EditRecipe recipe = richRecipe();
    const Patches small = pipeline().damagePatches(recipe, 640, 360);
    const Patches large = pipeline().damagePatches(recipe, 3840, 2160);
    ASSERT_EQ(small.size(), large.size());
    for (std::size_t i = 0; i < small.size(); ++i) {
        const PatchUniforms &a = small[i].uniforms, &b = large[i].uniforms;
        EXPECT_EQ(small[i].asset, large[i].asset);
        EXPECT_EQ(std::memcmp(a.position, b.position, sizeof a.position), 0);
        EXPECT_EQ(std::memcmp(a.warp, b.warp, sizeof a.warp), 0);
        EXPECT_EQ(a.angle, b.angle);
        EXPECT_EQ(a.opacity, b.opacity);
        // Packs both flips into one number from 0 to 3, so a swap of the two does not pass
        // unnoticed.
        EXPECT_EQ(a.flipVertical * 2 + a.flipHorizontal, b.flipVertical * 2 + b.flipHorizontal);
        EXPECT_EQ(a.inverse, b.inverse);
        // 3840 / 640 is 6, and so is 2160 / 360.
        EXPECT_FLOAT_EQ(b.scale[0], a.scale[0] * 6); // only the size scales
    }

    // Joins each patch's symbol and the first 80 raw bytes of its uniforms. The length is passed
    // explicitly, so zero bytes do not end the text. A change in patch order, in a drawn value or
    // in the layout of those bytes therefore changes the text, and with it the hash at the end of
    // this test.
    auto bytes = [](const Patches& patches) {
        std::string text;
        for (const auto& patch : patches)
            text += patch.asset.symbol + std::string(reinterpret_cast<const char*>(&patch.uniforms), 80);
        return text;
    };
    EditRecipe refreshed = recipe;
    refreshed.state(ToolID::damage)->values["refreshNonce"] = 1;
    EXPECT_NE(bytes(pipeline().damagePatches(refreshed, 640, 360)), bytes(small));
    // Setting the value back to 0 has to bring back the first pattern exactly, so the nonce
    // selects a pattern and does not count up from the last one.
    refreshed.state(ToolID::damage)->values["refreshNonce"] = 0;
    EXPECT_EQ(bytes(pipeline().damagePatches(refreshed, 640, 360)), bytes(small));
    EXPECT_NE(bytes(pipeline().damagePatches(richRecipe("12"), 640, 360)), bytes(small));

    // Stored looks depend on this exact sequence: the patches of the default
    // damage settings, byte for byte.
    EXPECT_EQ(hexString(sha256(bytes(pipeline().damagePatches(damageRecipe(), 1920, 1080)))),
              "59e937c793bbac79558bd8cb40d06c06c290586bdc053e41649229d9a02d0f6e");
}

TEST(DamagePatches, OpacityNegativesAndFreeze)
{
    // Ten patches at a white-black balance of 100: the counter starts at 10
    // and a patch is negative while it is above 1, so nine negatives.
    const Patches ten = pipeline().damagePatches(dustOnly(10, {{"dustWhiteBlack", 100}}), 640, 360);
    ASSERT_EQ(ten.size(), 10u);
    for (std::size_t i = 0; i < ten.size(); ++i)
        EXPECT_EQ(ten[i].uniforms.inverse, i < 9 ? 1 : 0) << i;

    // The tool's own value and the one for the kind multiply: 0.5 * 0.8 = 0.4 for opacity and 0.4
    // * 0.5 = 0.2 for chromaticity. Jitter can only lower the opacity, to 70 % at the least, so it
    // stays between 0.28 and 0.4.
    const ToolValues appearance{
        {"opacity", 50}, {"dustOpacity", 80}, {"chromaticity", 40}, {"dustChromaticity", 50}};
    const Patches jittered = pipeline().damagePatches(dustOnly(6, appearance), 640, 360);
    EditRecipe frozenRecipe = dustOnly(6, appearance);
    frozenRecipe.state(ToolID::damage)->flags["freeze"] = true;
    const Patches frozen = pipeline().damagePatches(frozenRecipe, 640, 360);
    ASSERT_EQ(frozen.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(frozen[i].uniforms.opacity, 0.4f) << "no opacity jitter when frozen";
        EXPECT_FLOAT_EQ(frozen[i].uniforms.chromaticity, 0.2f);
        EXPECT_GE(jittered[i].uniforms.opacity, 0.4f * 0.7f);
        EXPECT_LE(jittered[i].uniforms.opacity, 0.4f);
    }

    // With amount jitter, the target moves between half and all of it.
    std::set<std::size_t> counts;
    for (int seed = 0; seed < 12; ++seed) {
        EditRecipe recipe = dustOnly(20);
        // dustOnly turns the jitter off; without the flag the tool's default applies, and the
        // counts below show that this means on.
        recipe.state(ToolID::damage)->flags.erase("amountJitter");
        recipe.state(ToolID::damage)->options["seed"] = std::to_string(seed);
        counts.insert(pipeline().damagePatches(recipe, 640, 360).size());
    }
    EXPECT_GT(counts.size(), 1u);
    EXPECT_GE(*counts.begin(), 10u);
    EXPECT_LE(*counts.rbegin(), 20u);
}

TEST(DamagePatches, KindsWithoutImagesFail)
{
    test::SmallResources onlyHairs("DamageAssets", "assets", {"hairs_default_patches_1"});
    DamagePipeline small(test::damageTestDevice(), test::damageProgram(), onlyHairs.dir.path());
    // An amount of 0.5 draws nothing from a full store, yet it fails here: the images of an
    // enabled kind are looked up before the count is known.
    EXPECT_EQ(test::failureOf([&] { small.damagePatches(dustOnly(0.5), 64, 36); }), "No local dust textures");
    // Hairs are present and dust is off, so the first kind to fail is scratches. A kind that is
    // switched off is not looked up at all, as the next check shows.
    EXPECT_EQ(test::failureOf([&] {
                  small.damagePatches(damageRecipe({}, {{"dustEnabled", false}}), 64, 36);
              }),
              "No local scratches textures");
    EXPECT_EQ(
        small.damagePatches(damageRecipe({}, {{"dustEnabled", false}, {"scratchesEnabled", false}}), 64, 36)
            .size(),
        1u)
        << "a class never gives more patches than it has images";
}

TEST(DamagePatches, PerspectiveWarpCarriesTheCorners)
{
    const std::array<float, 8> cases[] = {
        {-0.2f, -0.2f, -0.2f, -0.2f, -0.2f, -0.2f, -0.2f, -0.2f},
        {0.1f, -0.3f, 0.05f, 0.2f, -0.4f, 0.0f, 0.15f, -0.1f},
        {},
    };
    for (const auto& c : cases) {
        const auto m = DamagePipeline::perspectiveWarp(c);
        const double from[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        // Each pair of values moves one corner inwards, from its own side of the unit square;
        // negative values push it out. In the second case the corner (0, 1) goes to (0.1, 1 + 0.3)
        // = (0.1, 1.3). The matrix is read by columns, so m[0], m[3] and m[6] make up x.
        const double to[4][2] = {{c[0], 1 - c[1]}, {1 - c[2], 1 - c[3]}, {1 - c[4], c[5]}, {c[6], c[7]}};
        for (int k = 0; k < 4; ++k) {
            const double x = from[k][0], y = from[k][1];
            const double w = m[2] * x + m[5] * y + m[8];
            EXPECT_NEAR((m[0] * x + m[3] * y + m[6]) / w, to[k][0], 1e-5);
            EXPECT_NEAR((m[1] * x + m[4] * y + m[7]) / w, to[k][1], 1e-5);
        }
        EXPECT_EQ(m[8], 1.0f);
    }
    // All four corners on one point: no matrix, the identity.
    const auto collapsed = DamagePipeline::perspectiveWarp({0, 1, 1, 1, 1, 0, 0, 0});
    EXPECT_EQ(collapsed, (std::array<float, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

// ---- The pass on the device

TEST(DamageStage, MatchesItsReference)
{
    const HostImage frame = test::pattern(240, 135);
    const auto source = test::upload(frame, PixelFormat::rgba32Float);
    HostImage halfMask(2, 1);
    halfMask.at(1, 0)[0] = 1; // damage only on the right half
    struct Case {
        const char* what;
        EditRecipe recipe;
        const HostImage* mask;
        // Zero leaves the count to the general formula alone; another value is checked as well.
        std::size_t passes;
    } cases[] = {
        {"all kinds", richRecipe(), nullptr, 0},
        {"a mask", richRecipe("3"), &halfMask, 0},
        {"seven patches: the last pass repeats its one patch", dustOnly(7, {{"dustWhiteBlack", 50}}), nullptr,
         2},
    };
    for (const auto& c : cases) {
        // The list is asked for apart from the render. That works only because the same recipe and
        // frame size give the same patches each time.
        const Patches patches = pipeline().damagePatches(c.recipe, frame.width, frame.height);
        ASSERT_FALSE(patches.empty()) << c.what;
        const auto mask = c.mask ? test::upload(*c.mask, PixelFormat::rgba32Float) : nullptr;
        const Rendered rendered = render(source, c.recipe, mask);
        // Six patches go into a pass, rounded up: 6 give (6 + 5) / 6 = 1 and 7 give 12 / 6 = 2.
        EXPECT_EQ(rendered.passes, (patches.size() + 5) / 6) << c.what;
        if (c.passes) {
            EXPECT_EQ(rendered.passes, c.passes);
        }
        ASSERT_NE(rendered.image, source);
        EXPECT_EQ(rendered.image->format(), PixelFormat::rgba32Float);
        const HostImage result = test::download(rendered.image);
        // Without this check, patches too faint to see would let a render that draws nothing match
        // the reference.
        EXPECT_GT(test::maxDifference(result, frame), 0.1f) << c.what << ": the damage shows";
        EXPECT_LE(test::maxDifference(result, damageReference(frame, patches, c.mask)), 1e-3f) << c.what;
    }
}

TEST(DamageStage, SameRecipeSameDamage)
{
    const HostImage frame = test::pattern(160, 90, 4);
    const auto source = test::upload(frame, PixelFormat::rgba8Unorm);
    // The upload to 8 bits rounds the pattern, so the later check compares with what the device
    // held, not with the frame.
    const HostImage stored = test::download(source);
    const auto first = test::download(render(source, richRecipe()).image);
    const auto again = test::download(render(source, richRecipe()).image);
    EXPECT_EQ(first.rgba, again.rgba) << "bit for bit";
    EXPECT_NE(test::download(render(source, richRecipe("5")).image).rgba, first.rgba);
    EXPECT_EQ(test::download(source).rgba, stored.rgba) << "the source is never written";

    // Amounts or opacity of zero: nothing changes, to the bit.
    const auto none =
        render(source, damageRecipe({{"dustAmount", 0}, {"hairsAmount", 0}, {"scratchesAmount", 0}}));
    EXPECT_EQ(none.image, source);
    EXPECT_EQ(none.passes, 0u);
    EditRecipe clear = richRecipe();
    clear.state(ToolID::damage)->values["opacity"] = 0;
    // A float source keeps the frame's exact values. Unlike the zero amounts above, zero opacity
    // still gives a new image, so the blend itself has to leave every bit alone.
    const auto floats = test::upload(frame, PixelFormat::rgba32Float);
    const auto transparent = render(floats, clear);
    EXPECT_NE(transparent.image, floats);
    EXPECT_EQ(test::download(transparent.image).rgba, frame.rgba);
}

TEST(DamageStage, TheMaskComesFromTheCaller)
{
    // A stale overscan mask in the pipeline (another recipe, another size)
    // must not limit this render's damage: only the mask passed in does.
    const auto source = test::upload(test::pattern(160, 90, 2), PixelFormat::rgba32Float);
    const auto expected = test::download(render(source, richRecipe()).image);
    EditRecipe framed = EditRecipe::initial();
    framed.state(ToolID::overscan)->enabled = true;
    test::runList([&](gpu::CommandList& list) {
        return pipeline()
            .applyOverscan(test::upload(test::pattern(48, 64), PixelFormat::rgba32Float), framed, list)
            .image;
    });
    // Makes sure there is a stale mask in the pipeline; without one the comparison below would
    // prove nothing.
    ASSERT_NE(pipeline().currentMask(), nullptr);
    EXPECT_EQ(test::download(render(source, richRecipe()).image).rgba, expected.rgba);

    // A single pixel of zero covers the whole frame, because the mask is stretched to the frame's
    // size.
    HostImage black(1, 1);
    const auto hidden = render(source, richRecipe(), test::upload(black, PixelFormat::rgba32Float));
    EXPECT_EQ(test::download(hidden.image).rgba, test::download(source).rgba);
    pipeline().clearCaches();
    EXPECT_EQ(pipeline().currentMask(), nullptr);
}

} // namespace
} // namespace orvel
