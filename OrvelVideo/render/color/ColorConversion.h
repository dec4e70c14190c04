#pragma once

#include "OrvelCore/imaging/FloatImage.h"
#include "OrvelVideo/render/color/ColorSpaces.h"

#include <cstdint>
#include <vector>

namespace orvel {

// Converts pixels from the colour space of an ICC profile into the engine's
// encoding (sRGB primaries and white, the sRGB curve, extended range) in
// place, at float precision and without clipping: colours outside the sRGB
// gamut come out below 0 or above 1. `gray` says the pixels hold one grey
// value in red, green and blue. Returns false, leaving the pixels as they
// were, when the profile does not describe pixels of that kind (a grey
// profile for colour pixels, a CMYK or Lab profile, an unusable profile).
bool convertToEngineEncoding(FloatImage& pixels, bool gray, void* profile);

// Turns rows of CMYK ink amounts (four bytes a pixel, 0 no ink to 255 full
// ink) into the engine's encoding: through an ICC profile of CMYK pixels
// (relative colorimetric with black point compensation, so that the paper is
// white and the darkest ink black), or, without one, by the plain formula
// R = (1 - C)(1 - K), G = (1 - M)(1 - K), B = (1 - Y)(1 - K).
class CmykConversion {
public:
    // `profile` may be null or describe another kind of pixels: the plain
    // formula is used then.
    explicit CmykConversion(void* profile);

    // Whether the profile is used.
    bool managed() const { return transform_ != nullptr; }
    // Writes `width` RGBA pixels, alpha 1.
    void convert(const std::uint8_t* ink, float* rgba, std::int64_t width);

private:
    TransformHandle transform_;
    std::vector<float> linear_;
};

// Encodes linear sRGB values (sRGB primaries and white) with the extended sRGB
// curve in place; alpha stays.
void encodeLinearSrgb(FloatImage& pixels);

// The reverse: the engine's encoded values to linear sRGB in place.
void decodeToLinearSrgb(FloatImage& pixels);

} // namespace orvel
