#pragma once

#include "OrvelCore/imaging/FloatImage.h"

namespace orvel {

// Converts pixels from the colour space of an ICC profile into the engine's
// encoding (sRGB primaries and white, the sRGB curve, extended range) in
// place, at float precision and without clipping: colours outside the sRGB
// gamut come out below 0 or above 1. `gray` says the pixels hold one grey
// value in red, green and blue. Returns false, leaving the pixels as they
// were, when the profile does not describe pixels of that kind (a grey
// profile for colour pixels, a CMYK or Lab profile, an unusable profile).
bool convertToEngineEncoding(FloatImage& pixels, bool gray, void* profile);

// Encodes linear sRGB values (sRGB primaries and white) with the extended sRGB
// curve in place; alpha stays.
void encodeLinearSrgb(FloatImage& pixels);

// The reverse: the engine's encoded values to linear sRGB in place.
void decodeToLinearSrgb(FloatImage& pixels);

} // namespace orvel
