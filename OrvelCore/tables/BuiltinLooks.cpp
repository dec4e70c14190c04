/*
 * Computes film looks as lookup tables from a few numbers per look. tables() walks a grid of RGB
 * inputs for three exposures and sends each grid point through lookEntry(), which applies
 * saturation, warmth, contrast and lift and then toneCurve(). The identity look skips that
 * calculation and stores the grid itself.
 */
#include "OrvelCore/tables/BuiltinLooks.h"

#include <algorithm>

namespace orvel {
namespace {

// A blend of the straight line and smoothstep, fixed at 0, 0.5 and 1.
float toneCurve(float x)
{
    // The curve darkens below the middle and brightens above it: 0.25 gives 0.17 + 0.05 = 0.22.
    return 0.68f * x + 0.32f * x * x * (3.0f - 2.0f * x);
}

FilmLUT::Entry lookEntry(const BuiltinLook& look, float exposure, float r, float g, float b)
{
    // Zero saturation reduces the three channels to the luma y. Warmth is added later, so a
    // monochrome look can still carry a tint.
    const float s = look.monochrome ? 0.0f : look.saturation;
    const float y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    const float rd = y + s * (r - y);
    const float gd = y + s * (g - y);
    const float bd = y + s * (b - y);
    // Exposure shifts the look slightly: at +2 warmth grows by 0.012 and contrast by 0.07, and at
    // -2 both shrink by as much.
    const float warmth = look.warmth + 0.006f * exposure;
    const float contrast = look.contrast + 0.035f * exposure;
    const float brightness = 0.7f * y + 0.3f;
    const float mid = look.lift + 0.5f;
    const float red = mid + contrast * (rd + warmth * brightness - 0.5f);
    const float green = mid + contrast * (gd - 0.5f);
    const float blue = mid + contrast * (bd - warmth * brightness - 0.5f);
    // Clamping comes first because the cubic curve keeps its results within 0 to 1 only for inputs
    // in that range.
    return {toneCurve(std::clamp(red, 0.0f, 1.0f)), toneCurve(std::clamp(green, 0.0f, 1.0f)),
            toneCurve(std::clamp(blue, 0.0f, 1.0f)), 1.0f};
}

} // namespace

std::vector<FilmLUT> BuiltinLook::tables() const
{
    constexpr std::int64_t n = tableSize;
    // Neutral numbers alone would not give an identity, since toneCurve() would still turn 0.25
    // into 0.22.
    const bool identity = id == "original";
    std::vector<FilmLUT> result;
    result.reserve(3);
    for (const float exposure : {-2.0f, 0.0f, 2.0f}) {
        FilmLUT::Entries entries;
        entries.reserve(static_cast<std::size_t>(n * n * n));
        // Red varies fastest and blue slowest, which fixes the order of the entries.
        for (std::int64_t b = 0; b < n; ++b)
            for (std::int64_t g = 0; g < n; ++g)
                for (std::int64_t r = 0; r < n; ++r) {
                    // The divisor is tableSize - 1, so index 32 lands exactly on 1.0; the two must
                    // change together.
                    const float rf = static_cast<float>(r) / 32.0f;
                    const float gf = static_cast<float>(g) / 32.0f;
                    const float bf = static_cast<float>(b) / 32.0f;
                    entries.push_back(identity ? FilmLUT::Entry{rf, gf, bf, 1.0f}
                                               : lookEntry(*this, exposure, rf, gf, bf));
                }
        result.emplace_back(name, n, FilmLUT::Rgb{0, 0, 0}, FilmLUT::Rgb{1, 1, 1}, std::move(entries), false);
    }
    return result;
}

const std::vector<BuiltinLook>& BuiltinLooks::all()
{
    // The numbers follow the field order of BuiltinLook: warmth, contrast, saturation, lift.
    static const std::vector<BuiltinLook> looks = {
        {"original", "Original", "Original", 0.0f, 1.0f, 1.0f, 0.0f, false},
        {"orvel100", "Orvel 100", "Color Negative", 0.026f, 1.08f, 0.92f, 0.015f, false},
        {"portrait400", "Portrait 400", "Color Negative", 0.014f, 0.94f, 0.84f, 0.035f, false},
        {"chrome200", "Chrome 200", "Color Positive", -0.01f, 1.19f, 1.12f, -0.025f, false},
        {"night500", "Night 500", "Color Negative", -0.027f, 1.04f, 0.86f, 0.025f, false},
        {"softprint", "Soft Print", "Color Negative", 0.02f, 0.88f, 0.77f, 0.055f, false},
        {"silver400", "Silver 400", "Black & White", 0.0f, 1.12f, 0.0f, 0.012f, true},
        {"silverfine", "Silver Fine", "Black & White", 0.0f, 0.95f, 0.0f, 0.025f, true},
    };
    return looks;
}

} // namespace orvel
