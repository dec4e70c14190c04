// The damage pass: dust, hairs and scratches from the asset store, placed by
// the deterministic generators and composited six patches a pass.
#include "OrvelCore/damage/DamagePipeline.h"
#include "OrvelCore/damage/NativeDamageGeneration.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvel {
namespace {

using NativeDamageBundleOptions::Kind;

// Each pass binds exactly this many patch textures. applyDamage fills a short last pass by
// repeating its last texture.
constexpr std::size_t patchesPerPass = 6;
// Caps the amount of each kind after the total amount is applied. select floors the result, so one
// kind gets at most 192 patches.
constexpr float amountLimit = 192;

// A value of the damage tool, or the fallback when it is missing or not a
// finite single-precision number.
float valueOr(const ToolState& tool, const std::string& key, float fallback)
{
    auto found = tool.values.find(key);
    if (found == tool.values.end())
        return fallback;
    const float value = static_cast<float>(found->second);
    return std::isfinite(value) ? value : fallback;
}

bool flagOr(const ToolState& tool, const std::string& key, bool fallback)
{
    auto found = tool.flags.find(key);
    return found == tool.flags.end() ? fallback : found->second;
}

// Defaults in the tool's own units. damagePatches divides scale by 50 and the two balances by 100
// before use.
struct KindFallbacks {
    float amount, scale, sizeBalance, whiteBlack;
};

// With a total amount of 0, the scratch defaults give 8 patches and a negative counter of floor(8
// * 0.9) = 7, so six negatives. Dust gives 5 * 0.3, truncated to 1, which makes none.
KindFallbacks fallbacks(Kind kind)
{
    switch (kind) {
    case Kind::dust:
        return {5, 40, 50, 30};
    case Kind::hairs:
        return {3, 25, 50, 30};
    case Kind::scratches:
        break;
    }
    return {8, 35, 80, 90};
}

PatchUniforms record(const NativeDamageParameterGenerator::Parameters& p,
                     const NativeDamageBundleOptions::Options& options, std::int64_t width,
                     std::int64_t height);

} // namespace

// Solved in double precision by Gauss-Jordan elimination with partial
// pivoting (a later row replaces the pivot only when strictly larger).
std::array<float, 9> DamagePipeline::perspectiveWarp(const std::array<float, 8>& c)
{
    // Unit-square corners and where they go. Each offset moves its corner inward when positive and
    // outward when negative: 0.1 in c[0] and c[1] takes (0, 1) to (0.1, 0.9). Eight zeros leave
    // the square as it is.
    const double from[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    const double to[4][2] = {{c[0], 1.0 - double(c[1])},
                             {1.0 - double(c[2]), 1.0 - double(c[3])},
                             {1.0 - double(c[4]), c[5]},
                             {c[6], c[7]}};
    double a[8][9];
    for (int k = 0; k < 4; ++k) {
        const double x = from[k][0], y = from[k][1], u = to[k][0], v = to[k][1];
        // Each corner gives two linear equations, from u = (h0x + h1y + h2) / (h6x + h7y + 1) and
        // its counterpart for v, multiplied out. The ninth column is the right-hand side.
        const double rowU[9] = {x, y, 1, 0, 0, 0, -u * x, -u * y, u};
        const double rowV[9] = {0, 0, 0, x, y, 1, -v * x, -v * y, v};
        std::memcpy(a[2 * k], rowU, sizeof rowU);
        std::memcpy(a[2 * k + 1], rowV, sizeof rowV);
    }
    for (int col = 0; col < 8; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 8; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                pivot = r;
        // Without a usable pivot the corners define no unique warp, so the patch is left unwarped
        // instead of dividing by nearly zero.
        if (std::fabs(a[pivot][col]) <= 1e-12)
            return NativeDamageBundleOptions::identityWarp;
        if (pivot != col)
            std::swap(a[pivot], a[col]);
        // Copied first because the loop's first step overwrites a[col][col]. The factor below is
        // copied for the same reason.
        const double divisor = a[col][col];
        for (int j = col; j < 9; ++j)
            a[col][j] /= divisor;
        // Rows above the pivot are cleared as well as those below, so the last column ends up
        // holding the solution without back substitution.
        for (int r = 0; r < 8; ++r) {
            if (r == col)
                continue;
            const double factor = a[r][col];
            for (int j = col; j < 9; ++j)
                a[r][j] -= factor * a[col][j];
        }
    }
    double h[8];
    for (int k = 0; k < 8; ++k)
        h[k] = a[k][8];
    // The coefficients go out column by column: h0, h3, h6 is the first column of the matrix, and
    // the fixed 1 is its last element.
    return {float(h[0]), float(h[3]), float(h[6]), float(h[1]), float(h[4]),
            float(h[7]), float(h[2]), float(h[5]), 1.0f};
}

namespace {

PatchUniforms record(const NativeDamageParameterGenerator::Parameters& p,
                     const NativeDamageBundleOptions::Options& options, std::int64_t width,
                     std::int64_t height)
{
    // Origin 0 and size 1 stand for the whole frame, so the position passes through unchanged and
    // only the scale depends on the pixel size.
    const auto mapped = NativeDamageParameterGenerator::viewport(
        p.position, p.scale, {static_cast<float>(width), static_cast<float>(height)}, {0, 0}, {1, 1});
    PatchUniforms u{};
    std::copy_n(mapped.position.begin(), 2, u.position);
    std::copy_n(mapped.scale.begin(), 2, u.scale);
    u.viewportScale = mapped.viewportScale;
    u.angle = p.angle;
    // Corners are drawn for scratches too, but ignored here because that kind does not warp.
    const auto warp = options.usesIdentityWarpMatrix() ? NativeDamageBundleOptions::identityWarp
                                                       : DamagePipeline::perspectiveWarp(p.warpCorners);
    std::copy(warp.begin(), warp.end(), u.warp);
    u.opacity = p.opacity;
    u.chromaticity = p.chromaticity;
    u.flipVertical = p.verticalFlip ? 1 : 0;
    u.flipHorizontal = p.horizontalFlip ? 1 : 0;
    u.inverse = p.inverse ? 1 : 0;
    return u;
}

} // namespace

// Patches are listed kind by kind in allKinds order, which is also the order applyDamage
// composites them. Within a kind, select makes all its draws before the first patch draws its
// parameters.
std::vector<DamagePipeline::DamagePatch>
DamagePipeline::damagePatches(const EditRecipe& recipe, std::int64_t width, std::int64_t height) const
{
    std::vector<DamagePatch> patches;
    const ToolState* tool = recipe.state(ToolID::damage);
    if (recipe.tools.empty() || !tool || !tool->enabled)
        return patches;

    // One generator for the whole frame: its state runs on from kind to kind.
    NativeDamageMT64 rng(static_cast<std::uint32_t>(seed(recipe, ToolID::damage)));
    // A percentage change: 0 keeps the amounts, 100 doubles them, and -100 or less removes all
    // damage.
    const float amountScale = std::max(valueOr(*tool, "totalAmount", 0) / 100.0f + 1.0f, 0.0f);
    const float globalOpacity = valueOr(*tool, "opacity", 100) / 100.0f;
    const float globalChromaticity = valueOr(*tool, "chromaticity", 100) / 100.0f;
    const bool freeze = flagOr(*tool, "freeze", false);
    const bool jitter = flagOr(*tool, "amountJitter", true);

    for (Kind kind : NativeDamageBundleOptions::allKinds) {
        const std::string name(NativeDamageBundleOptions::rawValue(kind));
        // A skipped kind takes no draws, so switching dust off also changes the hairs and
        // scratches that follow.
        if (!flagOr(*tool, name + "Enabled", true))
            continue;
        const KindFallbacks fallback = fallbacks(kind);
        const float product = amountScale * valueOr(*tool, name + "Amount", fallback.amount);
        const float effectiveAmount = product > 0 ? std::min(product, amountLimit) : 0.0f;
        const float normalizedScale = valueOr(*tool, name + "Scale", fallback.scale) / 50.0f;
        // This comes before the store lookup, so a kind set to zero cannot fail for lack of
        // textures.
        if (!(effectiveAmount > 0) || !(normalizedScale > 0))
            continue;

        const auto assets = store_.damage(name);
        if (assets.empty())
            throw Failure("No local " + name + " textures");
        // Size classes by patch area, ascending; each keeps the store's order.
        std::vector<std::int64_t> areas;
        for (const auto& asset : assets)
            areas.push_back(asset.width * asset.height);
        // unique drops only neighbouring duplicates, so the sort must come first: 400, 100, 400
        // becomes 100, 400.
        std::sort(areas.begin(), areas.end());
        areas.erase(std::unique(areas.begin(), areas.end()), areas.end());
        // Holds pointers into assets, which must stay unchanged while this kind is processed. It
        // is indexed in step with sizeClasses, so the ordinals select returns can be used here
        // directly.
        std::vector<std::vector<const DamageAssetStore::Asset*>> members(areas.size());
        std::vector<NativeDamageGeneration::SizeClass> sizeClasses;
        for (std::size_t l = 0; l < areas.size(); ++l) {
            for (const auto& asset : assets)
                if (asset.width * asset.height == areas[l])
                    members[l].push_back(&asset);
            sizeClasses.push_back({static_cast<std::uint64_t>(areas[l]), std::int64_t(members[l].size())});
        }

        const float sizeBalance =
            std::clamp(valueOr(*tool, name + "SizeBalance", fallback.sizeBalance) / 100.0f, 0.0f, 1.0f);
        // An existing count of 0 restarts patch ordinals for each kind. No FrozenIndex is passed,
        // so freezing keeps the drawn images and only turns jitter off.
        const auto selection = NativeDamageGeneration::select(effectiveAmount, 1.0f, sizeBalance, jitter,
                                                              freeze, sizeClasses, 0, rng);
        const float negativeBalance =
            std::clamp(valueOr(*tool, name + "WhiteBlack", fallback.whiteBlack) / 100.0f, 0.0f, 1.0f);
        // Based on the target, not on the number of patches selected, which can be smaller.
        std::int64_t negatives =
            NativeDamageGeneration::initialNegativeCounter(selection.targetCount, negativeBalance);
        const float opacity = globalOpacity * valueOr(*tool, name + "Opacity", 100) / 100.0f;
        const float chromaticity = globalChromaticity * valueOr(*tool, name + "Chromaticity", 100) / 100.0f;

        // A new generator per kind keeps a spare normal sample from passing into the next kind,
        // although rng itself runs on.
        NativeDamageParameterGenerator generator;
        const auto options = NativeDamageBundleOptions::options(kind);
        for (const auto& chosen : selection.assets) {
            const auto& asset = *members[std::size_t(chosen.sizeClassOrdinal)][std::size_t(chosen.index)];
            auto parameters = generator.draw(normalizedScale, opacity, chromaticity,
                                             options.parameterGeneratorOptions(), negatives, rng);
            // Replaced after the draw, so freezing the look consumes the same random numbers and
            // leaves position, scale and flips alone.
            if (freeze)
                parameters =
                    NativeDamageParameterGenerator::frozenAppearance(parameters, opacity, chromaticity);
            patches.push_back({asset, record(parameters, options, width, height)});
        }
    }
    return patches;
}

gpu::ImageRef DamagePipeline::applyDamage(const gpu::ImageRef& source, const EditRecipe& recipe,
                                          gpu::CommandList& list, const gpu::ImageRef& mask)
{
    const auto width = static_cast<std::int64_t>(source->width());
    const auto height = static_cast<std::int64_t>(source->height());
    const auto patches = damagePatches(recipe, width, height);
    // With nothing to draw, the caller gets the source image itself back and no pass is encoded.
    if (patches.empty())
        return source;
    std::vector<gpu::ImageRef> images;
    images.reserve(patches.size());
    for (const auto& patch : patches)
        images.push_back(store_.texture(patch.asset));

    // Two targets take turns, because a pass reads the previous result while writing its own. The
    // source is only read.
    const auto a = texture(width, height, gpu::PixelFormat::rgba32Float);
    const auto b = texture(width, height, gpu::PixelFormat::rgba32Float);
    const gpu::ImageRef& limit = mask ? mask : white_;
    gpu::ImageRef input = source;
    // Fourteen patches take three passes, of 6, 6 and 2.
    for (std::size_t first = 0; first < patches.size(); first += patchesPerPass) {
        const std::size_t n = std::min(patchesPerPass, patches.size() - first);
        // The first pass reads the source and writes a, the second reads a and writes b, and so
        // on.
        const gpu::ImageRef output = input == a ? b : a;
        std::vector<gpu::ImageRef> bound{input, output};
        // A pass of two patches binds textures 0, 1, 1, 1, 1, 1, which keeps the mask at the same
        // binding index.
        for (std::size_t i = 0; i < patchesPerPass; ++i)
            bound.push_back(images[first + std::min(i, n - 1)]);
        bound.push_back(limit);
        std::vector<PatchUniforms> records;
        for (std::size_t i = 0; i < n; ++i)
            records.push_back(patches[first + i].uniforms);
        // Tells the pass how many records are real, since the repeated textures have none.
        const std::uint32_t count = static_cast<std::uint32_t>(n);
        auto encoded = encoder("orvelDamageBatch", bound, list);
        encoded.dispatch.setArray(std::span<const PatchUniforms>(records), 0).setRecord(count, 1);
        finish(encoded, output);
        input = output;
    }
    return input;
}

} // namespace orvel
