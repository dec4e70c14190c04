/*
 * Turns a 32-bit seed into patch choices and per-patch parameters. One Mersenne Twister is passed
 * by reference through everything, so each step's result depends on how many outputs the earlier
 * steps consumed. A caller first runs select to get the images and the target count, derives the
 * negative counter from that count, then calls draw once per selected patch in order. The normal
 * samplers carry a spare value between those calls, so the same generator object must serve the
 * whole run. viewport uses no random numbers and only maps the finished parameters to a frame
 * size.
 */
#include "OrvelCore/damage/NativeDamageGeneration.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace orvel {
namespace {

constexpr std::size_t middle = 156;
constexpr std::uint64_t twist = 0xB5026F5AA96619E9ull;
constexpr std::uint64_t upperMask = 0xFFFFFFFF80000000ull; // upper 33 bits
constexpr std::uint64_t lowerMask = 0x7FFFFFFFull;         // lower 31 bits

float f(std::int64_t value)
{
    return static_cast<float>(value);
}

// Rounds down rather than toward zero. The value must be finite and fit in 64 bits, or the
// conversion is undefined.
std::int64_t floorToInt(float value)
{
    return static_cast<std::int64_t>(std::floor(value));
}

} // namespace

// ---------------------------------------------------------------- generator

NativeDamageMT64::NativeDamageMT64(std::uint32_t seed)
{
    words_[0] = seed;
    for (std::size_t i = 1; i < stateSize; ++i)
        words_[i] = 6364136223846793005ull * (words_[i - 1] ^ (words_[i - 1] >> 62)) + i;
}

std::uint64_t NativeDamageMT64::next()
{
    const std::size_t i = index_;
    const std::uint64_t x = (words_[i] & upperMask) | (words_[(i + 1) % stateSize] & lowerMask);
    // The word 156 places ahead is still old for the first half of the state and already renewed
    // for the second half, just as when the whole block is renewed at once.
    words_[i] = words_[(i + middle) % stateSize] ^ (x >> 1) ^ ((x & 1) ? twist : 0);
    index_ = (i + 1) % stateSize;
    std::uint64_t y = words_[i];
    // Tempering changes only the returned copy; the stored word must stay untempered for later
    // steps.
    y ^= (y >> 29) & 0x5555555555555555ull;
    y ^= (y << 17) & 0x71D67FFFEDA60000ull;
    y ^= (y << 37) & 0xFFF7EEE000000000ull;
    y ^= y >> 43;
    return y;
}

float nativeDamageUnit(std::uint64_t draw)
{
    // Scaling by a power of two is exact, so the conversion to float is the only rounding.
    return static_cast<float>(draw) * 0x1p-64f;
}

float NativeDamageMT64::unitFloat()
{
    return nativeDamageUnit(next());
}

std::int32_t NativeDamageMT64::closedInt(std::int32_t lower, std::int32_t upper)
{
    if (lower == upper)
        return lower;
    // Unsigned subtraction gives the right distance even where a signed one would overflow.
    const std::uint32_t span = static_cast<std::uint32_t>(upper) - static_cast<std::uint32_t>(lower);
    if (span == 0xFFFFFFFFu)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(next()));
    // The smallest all-ones mask that covers the span. For 0...3 it is 3 and nothing is rejected;
    // for 0...4 it is 7, so 5, 6 and 7 are drawn again and the number of outputs used varies.
    const std::uint32_t mask = static_cast<std::uint32_t>((std::uint64_t(1) << std::bit_width(span)) - 1);
    std::uint32_t value;
    do
        value = static_cast<std::uint32_t>(next()) & mask;
    while (value > span);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(lower) + value);
}

float NativeDamageNormal::sample(float mean, float standardDeviation, NativeDamageMT64& rng)
{
    // The spare is stored unscaled, so it takes the mean and deviation of this call, and no random
    // numbers are used.
    if (spare) {
        const float kept = *spare;
        spare.reset();
        return std::fma(kept, standardDeviation, mean);
    }
    float u, v, s;
    // Keeps points inside the unit circle. Zero is refused because the logarithm and the division
    // below need a positive s.
    do {
        u = std::fma(rng.unitFloat(), 2.0f, -1.0f);
        v = std::fma(rng.unitFloat(), 2.0f, -1.0f);
        s = std::fma(u, u, v * v);
    } while (s > 1.0f || s == 0.0f);
    // For u = v = 0.5, s is 0.5 and the factor about 1.665, so both samples are about 0.833 before
    // scaling.
    const float factor = std::sqrt((std::log(s) * -2.0f) / s);
    spare = v * factor;
    return std::fma(u * factor, standardDeviation, mean);
}

// ---------------------------------------------------------------- kinds and options

namespace NativeDamageBundleOptions {

// damagePatches builds setting keys such as "dustAmount" from these strings and passes them to the
// asset store, so changing one breaks both lookups.
std::string_view rawValue(Kind kind)
{
    switch (kind) {
    case Kind::dust:
        return "dust";
    case Kind::hairs:
        return "hairs";
    case Kind::scratches:
        break;
    }
    return "scratches";
}

std::optional<Kind> kindFromRawValue(std::string_view raw)
{
    for (Kind kind : allKinds)
        if (rawValue(kind) == raw)
            return kind;
    return std::nullopt;
}

Options options(Kind kind)
{
    if (kind == Kind::scratches)
        return {true, true, false, false};
    return {true, true, true, true};
}

// warp is left out because draw takes the corner samples whether or not the kind warps.
NativeDamageParameterGenerator::Options Options::parameterGeneratorOptions() const
{
    return {scaleX, scaleY, rotate};
}

std::array<float, 8> Options::effectiveWarpCorners(const std::array<float, 8>& corners) const
{
    return warp ? corners : std::array<float, 8>{};
}

std::array<std::uint8_t, 4> Options::patchStateBytes48to4B() const
{
    return {std::uint8_t(scaleY), std::uint8_t(scaleX), std::uint8_t(warp), std::uint8_t(rotate)};
}

Flip flip(std::int32_t forNativeDraw)
{
    return {forNativeDraw == 2 || forNativeDraw == 3, forNativeDraw == 1 || forNativeDraw == 3};
}

} // namespace NativeDamageBundleOptions

// ---------------------------------------------------------------- selection

namespace NativeDamageGeneration {

Result select(float effectiveAmount, float temporalMultiplier, float normalizedSizeBalance, bool nativeD0,
              bool freeze, const std::vector<SizeClass>& sizeClasses, std::int64_t existingCount,
              NativeDamageMT64& rng, const FrozenIndex& frozenIndex)
{
    const float multiplier = freeze ? 1.0f : temporalMultiplier;
    const std::int64_t target = floorToInt(effectiveAmount * multiplier);
    Result result;
    result.targetCount = target;
    // Returns before any draw, leaving rng untouched, but with targetCount already set.
    if (existingCount >= target)
        return result;

    std::vector<float> weights;
    weights.reserve(sizeClasses.size());
    // Weights fall with the class number: a balance of 0.5 gives 1, 0.5, 0, 0, while 1 weighs all
    // classes equally and 0 keeps only the first.
    for (std::size_t j = 0; j < sizeClasses.size(); ++j)
        weights.push_back(std::max(std::fma(-f(std::int64_t(j)), 1.0f - normalizedSizeBalance, 1.0f), 0.0f));
    std::int64_t denominator = 0;
    // With a target of 5 and weights 1 and 0.5 this is 5 + 2 = 7, each share being floored before
    // it is added.
    for (float weight : weights)
        denominator += floorToInt(weight * f(target));
    if (denominator <= 0 || sizeClasses.empty())
        return result;
    result.integerWeightDenominator = denominator;

    std::int64_t selected = 0;
    for (std::size_t l = 0; l < sizeClasses.size(); ++l) {
        const SizeClass& sizeClass = sizeClasses[l];
        // One draw per class, even for a class of weight 0, so the number of classes affects every
        // later draw. A target of 5 gives 2...5.
        const std::int64_t jittered =
            nativeD0 && !freeze
                ? rng.closedInt(static_cast<std::int32_t>(target / 2), static_cast<std::int32_t>(target))
                : target;
        // Continuing with 7 as denominator, a first class jittered to 4 asks for floor(20 / 7) = 2
        // patches. The total may therefore fall short of the target.
        const std::int64_t requested =
            std::min(sizeClass.assetCount, floorToInt(weights[l] * f(target * jittered) / f(denominator)));
        // Classes are served in order, so once the target is reached the later ones get nothing.
        const std::int64_t admitted =
            std::min(requested, std::max<std::int64_t>(target - existingCount - selected, 0));
        result.quotas.push_back(
            {std::int64_t(l), sizeClass.nativeKey, weights[l], jittered, requested, admitted});
        for (std::int64_t k = 0; k < admitted; ++k) {
            // Picks are independent, so one image can be chosen more than once.
            std::int64_t index = sizeClass.assetCount == 1
                                     ? 0
                                     : rng.closedInt(0, static_cast<std::int32_t>(sizeClass.assetCount - 1));
            const std::int64_t ordinal = existingCount + selected;
            // The index is drawn even when it is replaced, which keeps the random sequence the
            // same.
            if (freeze && frozenIndex)
                index = frozenIndex(ordinal, index);
            result.assets.push_back({ordinal, std::int64_t(l), sizeClass.nativeKey, index});
            ++selected;
        }
    }
    return result;
}

std::int64_t initialNegativeCounter(std::int64_t targetCount, float normalizedNegativeBalance)
{
    // The cast drops the fraction: 8 patches at 0.9 give 7.
    return static_cast<std::int64_t>(f(targetCount) * normalizedNegativeBalance);
}

bool consumeInverse(std::int64_t& counter)
{
    // The negatives are therefore the first patches of a run. The counter keeps falling past zero,
    // where the answer stays false.
    const bool inverse = counter > 1;
    --counter;
    return inverse;
}

std::uint64_t cacheHash(std::uint64_t identityHash, std::uint64_t ordinal, float rawScale,
                        float ordinalSizeBalance, float ordinalNegativeScale)
{
    // The casts drop fractions, so scales of 40.2 and 40.9 hash alike. The floats must not be
    // negative, and the sum wraps at 64 bits.
    return identityHash + ordinal * 1000000ull + static_cast<std::uint64_t>(rawScale) * 10ull +
           static_cast<std::uint64_t>(ordinalSizeBalance) * 1000ull +
           static_cast<std::uint64_t>(ordinalNegativeScale) * 10000ull;
}

} // namespace NativeDamageGeneration

// ---------------------------------------------------------------- per-patch parameters

NativeDamageParameterGenerator::Parameters
NativeDamageParameterGenerator::draw(float normalizedScale, float normalizedOpacity,
                                     float normalizedChromaticity, const Options& options,
                                     std::int64_t& negativeCounter, NativeDamageMT64& rng)
{
    Parameters p;
    p.inverse = NativeDamageGeneration::consumeInverse(negativeCounter);
    std::uint64_t d[5];
    // All five are taken up front, used or not: 0 and 1 place the patch, 2 sets opacity, 3 and 4
    // the scales. A kind that does not scale still consumes them.
    for (auto& draw : d)
        draw = rng.next();
    // Eight samples are four whole pairs, so no warp spare is left over between patches.
    for (auto& corner : p.warpCorners)
        corner = warpNormal_.sample(-0.2f, 0.2f, rng);
    // One sample per patch means every second rotating patch uses the spare and takes no output
    // for its angle.
    p.angle = options.rotate ? angleNormal_.sample(0.0f, 1.0f, rng) : 0.0f;
    const auto flip = NativeDamageBundleOptions::flip(rng.closedInt(0, 3));
    p.verticalFlip = flip.vertical;
    p.horizontalFlip = flip.horizontal;
    p.position = {nativeDamageUnit(d[0]), nativeDamageUnit(d[1])};
    // Each axis gets its own factor of 0.4 to 1, so a scale of 0.8 yields 0.32 to 0.8 and the
    // patch may be stretched.
    p.scale[0] = options.scaleX ? normalizedScale * std::fma(0.6f, nativeDamageUnit(d[3]), 0.4f) : 1.0f;
    p.scale[1] = options.scaleY ? normalizedScale * std::fma(0.6f, nativeDamageUnit(d[4]), 0.4f) : 1.0f;
    p.opacity = normalizedOpacity * std::fma(0.3f, nativeDamageUnit(d[2]), 0.7f);
    p.chromaticity = normalizedChromaticity;
    return p;
}

NativeDamageParameterGenerator::Parameters
NativeDamageParameterGenerator::frozenAppearance(Parameters parameters, float normalizedOpacity,
                                                 float normalizedChromaticity)
{
    // Drops the random factor of 0.7 to 1 that draw applied. Chromaticity has no such factor.
    parameters.opacity = normalizedOpacity;
    parameters.chromaticity = normalizedChromaticity;
    return parameters;
}

NativeDamageParameterGenerator::Viewport
NativeDamageParameterGenerator::viewport(std::array<float, 2> position, std::array<float, 2> scale,
                                         std::array<float, 2> source, std::array<float, 2> origin,
                                         std::array<float, 2> size)
{
    constexpr float reference = 3840.0f;
    Viewport mapped;
    // The longer side of the full frame in pixels, worked back from the viewport. A 960-pixel-wide
    // view of a quarter of the width counts as 3840, so patches scale as in the whole frame. Both
    // sizes must be nonzero.
    const float largest = std::max(source[0] / size[0], source[1] / size[1]);
    for (int k = 0; k < 2; ++k) {
        mapped.position[k] = (position[k] - origin[k]) / size[k];
        mapped.scale[k] = scale[k] * largest / reference;
    }
    // A whole 1920 by 1080 frame gives 0.5 / 0.28125, about 1.78.
    mapped.viewportScale =
        std::max(source[0] / reference, source[1] / reference) / std::min(size[1], source[1] / reference);
    return mapped;
}

} // namespace orvel
