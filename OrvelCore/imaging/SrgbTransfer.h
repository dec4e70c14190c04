#pragma once

#include <cmath>

namespace orvel {

// The sRGB transfer curve (IEC 61966-2-1) extended to every real number by
// mirroring it through zero, so that out-of-gamut (negative) and over-white
// values keep their meaning in both directions.
inline float srgbEncode(float linear)
{
    const float magnitude = std::fabs(linear);
    const float encoded =
        magnitude <= 0.0031308f ? magnitude * 12.92f : 1.055f * std::pow(magnitude, 1.0f / 2.4f) - 0.055f;
    return std::copysign(encoded, linear);
}

inline float srgbDecode(float encoded)
{
    const float magnitude = std::fabs(encoded);
    const float linear =
        magnitude <= 0.04045f ? magnitude / 12.92f : std::pow((magnitude + 0.055f) / 1.055f, 2.4f);
    return std::copysign(linear, encoded);
}

} // namespace orvel
