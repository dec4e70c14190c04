#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

// Deterministic damage generation: from a seed alone, how many patches of each
// size class a frame gets, which image each uses, and where and how each is
// drawn. Everything is single precision with the order of operations fixed
// (fused multiply-adds where noted), so the same seed and settings give the
// same patches bit for bit on every render. Stored looks depend on that: any
// change to the order of draws or to the arithmetic changes users' results.
namespace orvel {

// MT19937-64 (Matsumoto and Nishimura) seeded by init_genrand64 with a 32-bit
// seed. Each state word is regenerated the moment it is used rather than all
// 312 at once; the output sequence is the reference generator's.
class NativeDamageMT64 {
public:
    static constexpr std::size_t stateSize = 312;

    explicit NativeDamageMT64(std::uint32_t seed);

    std::uint64_t next();
    // The next output rounded to single precision and scaled by 2^-64: in
    // 0...1, and exactly 1 for the largest outputs.
    float unitFloat();
    // A value in lower...upper (upper must not be below lower) by masked
    // rejection of the outputs' low 32 bits; equal bounds take no draw.
    std::int32_t closedInt(std::int32_t lower, std::int32_t upper);

    bool operator==(const NativeDamageMT64&) const = default;

private:
    std::array<std::uint64_t, stateSize> words_;
    std::size_t index_ = 0;
};

// An output of the generator as a unit float, as unitFloat() does.
float nativeDamageUnit(std::uint64_t draw);

// Polar normal samples that keep the second value of each accepted pair.
struct NativeDamageNormal {
    std::optional<float> spare;

    float sample(float mean, float standardDeviation, NativeDamageMT64& rng);
};

namespace NativeDamageGeneration {

struct SizeClass {
    std::uint64_t nativeKey = 0; // the damage stage uses the patch area in pixels
    std::int64_t assetCount = 0;
};

struct Quota {
    std::int64_t ordinal = 0;
    std::uint64_t nativeKey = 0;
    float weight = 0;
    std::int64_t jitteredAmount = 0;
    std::int64_t requested = 0;
    std::int64_t admitted = 0;
    bool operator==(const Quota&) const = default;
};

struct AssetSelection {
    std::int64_t ordinal = 0; // patch number
    std::int64_t sizeClassOrdinal = 0;
    std::uint64_t nativeSizeKey = 0;
    std::int64_t index = 0; // position of the asset inside its size class
    bool operator==(const AssetSelection&) const = default;
};

struct Result {
    std::int64_t targetCount = 0;
    std::int64_t integerWeightDenominator = 0;
    std::vector<Quota> quotas;
    std::vector<AssetSelection> assets;
};

// (patch ordinal, drawn index) -> index used instead when frozen.
using FrozenIndex = std::function<std::int64_t(std::int64_t, std::int64_t)>;

// How many patches each size class gets and which assets they use. Amounts
// must be finite and not negative, asset counts below 2^31.
Result select(float effectiveAmount, float temporalMultiplier, float normalizedSizeBalance, bool nativeD0,
              bool freeze, const std::vector<SizeClass>& sizeClasses, std::int64_t existingCount,
              NativeDamageMT64& rng, const FrozenIndex& frozenIndex = {});

std::int64_t initialNegativeCounter(std::int64_t targetCount, float normalizedNegativeBalance);

// Whether the next patch is drawn as a negative, then counts it. The test is
// "greater than 1", not "greater than 0", so a counter of n makes n - 1
// negatives (ten patches at a balance of 1 give nine). Stored looks were made
// with this rule; keep it.
bool consumeInverse(std::int64_t& counter);

std::uint64_t cacheHash(std::uint64_t identityHash, std::uint64_t ordinal, float rawScale,
                        float ordinalSizeBalance, float ordinalNegativeScale);

} // namespace NativeDamageGeneration

// Per-patch placement and appearance, from a fixed order of draws.
class NativeDamageParameterGenerator {
public:
    struct Options {
        bool scaleX = false;
        bool scaleY = false;
        bool rotate = false;
    };

    struct Parameters {
        std::array<float, 2> position{};
        std::array<float, 2> scale{};
        float angle = 0;
        std::array<float, 8> warpCorners{};
        float opacity = 0;
        float chromaticity = 0;
        bool verticalFlip = false;
        bool horizontalFlip = false;
        bool inverse = false;
        bool operator==(const Parameters&) const = default;
    };

    struct Viewport {
        std::array<float, 2> position{};
        std::array<float, 2> scale{};
        float viewportScale = 0;
    };

    NativeDamageParameterGenerator() = default;

    // Per patch: the negative counter, five raw draws, eight warp corner
    // offsets (also for kinds that do not warp), the angle when rotating, and
    // one flip draw.
    Parameters draw(float normalizedScale, float normalizedOpacity, float normalizedChromaticity,
                    const Options& options, std::int64_t& negativeCounter, NativeDamageMT64& rng);

    static Parameters frozenAppearance(Parameters parameters, float normalizedOpacity,
                                       float normalizedChromaticity);

    // Maps a patch from full-frame coordinates into a viewport from `origin`
    // to `origin + size` of the frame, for a source of `source` pixels,
    // against the 3840-pixel reference width.
    static Viewport viewport(std::array<float, 2> position, std::array<float, 2> scale,
                             std::array<float, 2> source, std::array<float, 2> origin,
                             std::array<float, 2> size);

    const NativeDamageNormal& angleNormal() const { return angleNormal_; }
    const NativeDamageNormal& warpNormal() const { return warpNormal_; }

private:
    NativeDamageNormal angleNormal_;
    NativeDamageNormal warpNormal_;
};

namespace NativeDamageBundleOptions {

enum class Kind { dust, hairs, scratches };
inline constexpr std::array<Kind, 3> allKinds = {Kind::dust, Kind::hairs, Kind::scratches};
std::string_view rawValue(Kind kind);
std::optional<Kind> kindFromRawValue(std::string_view raw);

struct Flip {
    bool vertical = false;
    bool horizontal = false;
    bool operator==(const Flip&) const = default;
};

inline constexpr std::array<float, 9> identityWarp = {1, 0, 0, 0, 1, 0, 0, 0, 1};

struct Options {
    bool scaleX = false;
    bool scaleY = false;
    bool warp = false;
    bool rotate = false;

    bool usesIdentityWarpMatrix() const { return !warp; }
    // The corner offsets when the kind warps, else eight zeros.
    std::array<float, 8> effectiveWarpCorners(const std::array<float, 8>& corners) const;
    // Bytes 0 or 1 in the order scaleY, scaleX, warp, rotate.
    std::array<std::uint8_t, 4> patchStateBytes48to4B() const;
    NativeDamageParameterGenerator::Options parameterGeneratorOptions() const;
    bool operator==(const Options&) const = default;
};

// Dust and hairs scale, warp and rotate; scratches only scale.
Options options(Kind kind);
// Flip codes 0...3: vertical for 2 and 3, horizontal for 1 and 3.
Flip flip(std::int32_t forNativeDraw);

} // namespace NativeDamageBundleOptions

} // namespace orvel
