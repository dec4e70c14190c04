#pragma once

#include <lcms2.h>

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace orvel {

// An ICC transfer curve as the parametric function of type 4 of the ICC
// specification: Y = (aX + b)^g for X >= d, Y = cX below d. A pure power law
// has a = 1, b = c = d = 0.
struct TransferCurve {
    double g = 1;
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 0;
};

// A matrix-shaper RGB colour space from its published definition.
struct RgbColorSpace {
    const char* description; // the profile description, as applications show it
    cmsCIExyY white;
    cmsCIExyY red;
    cmsCIExyY green;
    cmsCIExyY blue;
    TransferCurve curve;
};

// IEC 61966-2-1: Rec. 709 primaries, D65, the sRGB curve.
extern const RgbColorSpace srgbColorSpace;
// Adobe RGB (1998): D65, gamma 563/256.
extern const RgbColorSpace adobeRgbColorSpace;
// ROMM RGB (ISO 22028-2): D50, gamma 1.8 with a linear toe below 1/512.
extern const RgbColorSpace rommRgbColorSpace;
// Display P3: DCI-P3 primaries, D65, the sRGB curve.
extern const RgbColorSpace displayP3ColorSpace;
// Beta RGB (B. Lindbloom): D50, gamma 2.2.
extern const RgbColorSpace betaRgbColorSpace;
// Rec. 709 primaries and D65 with a linear curve: where colour conversions land
// before the sRGB curve is applied.
extern const RgbColorSpace linearSrgbColorSpace;

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using ProfileHandle = std::unique_ptr<void, ProfileCloser>;

struct TransformDeleter {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using TransformHandle = std::unique_ptr<void, TransformDeleter>;

// A fresh ICC v4 profile for the space (null only when memory runs out).
ProfileHandle createProfile(const RgbColorSpace& space);
// The largest block Little CMS may allocate for a profile read from bytes
// (and for the transforms made from it); larger profiles are not opened.
inline constexpr std::size_t maxProfileAllocation = std::size_t{64} << 20;
// The profile read from ICC bytes; null when Little CMS cannot read them.
ProfileHandle openProfile(std::span<const std::uint8_t> bytes);
// The ICC bytes of a profile; empty on failure.
std::vector<std::uint8_t> profileBytes(void* profile);
// The profile's description tag ("" when it has none).
std::string profileDescription(void* profile);

} // namespace orvel
