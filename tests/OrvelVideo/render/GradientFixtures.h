#pragma once

// Pictures with wide-gamut and saturated gradients, for the tests that
// render them: a picture's values read as Display P3 (as a photograph tagged
// with that profile opens), and a chart of ramps from black to the primary,
// secondary and grey colours.

#include "OrvelCore/imaging/FloatImage.h"
#include "OrvelVideo/render/color/ColorConversion.h"
#include "OrvelVideo/render/color/ColorSpaces.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace orvel::test {

// The picture's values read as Display P3 and converted into the engine's
// encoding: its saturated colours come out with negative channels, some
// with a luma at or below 0.
inline FloatImage readAsDisplayP3(FloatImage picture)
{
    const ProfileHandle p3 = createProfile(displayP3ColorSpace);
    if (!p3 || !convertToEngineEncoding(picture, false, p3.get()))
        throw std::runtime_error("Cannot convert from Display P3");
    return picture;
}

struct Ramp {
    const char* name;
    std::array<float, 3> colour;
};

inline constexpr std::array<Ramp, 7> ramps = {{{"grey", {1, 1, 1}},
                                               {"red", {1, 0, 0}},
                                               {"green", {0, 1, 0}},
                                               {"blue", {0, 0, 1}},
                                               {"cyan", {0, 1, 1}},
                                               {"magenta", {1, 0, 1}},
                                               {"yellow", {1, 1, 0}}}};

// Each ramp from black (x = 0) to its full colour (the last column) in equal
// steps of the encoded value, `rowsPerRamp` rows of it, first every ramp as
// sRGB values, then every ramp read as Display P3.
inline FloatImage rampChart(std::int64_t length, std::int64_t rowsPerRamp)
{
    const auto band = static_cast<std::int64_t>(ramps.size()) * rowsPerRamp;
    FloatImage srgb(length, band);
    for (std::int64_t y = 0; y < band; ++y)
        for (std::int64_t x = 0; x < length; ++x) {
            const float v = float(x) / float(length - 1);
            float* p = srgb.pixel(x, y);
            for (std::size_t c = 0; c < 3; ++c)
                p[c] = v * ramps[static_cast<std::size_t>(y / rowsPerRamp)].colour[c];
            p[3] = 1.0f;
        }
    const FloatImage wide = readAsDisplayP3(srgb);
    FloatImage chart(length, 2 * band);
    std::copy_n(srgb.data(), length * band * 4, chart.pixel(0, 0));
    std::copy_n(wide.data(), length * band * 4, chart.pixel(0, band));
    return chart;
}

// Which ramp row `y` of such a chart shows, e.g. "blue (Display P3)".
inline std::string rampName(std::int64_t y, std::int64_t rowsPerRamp)
{
    const auto band = static_cast<std::int64_t>(ramps.size()) * rowsPerRamp;
    return std::string(ramps[static_cast<std::size_t>((y % band) / rowsPerRamp)].name) +
           (y < band ? "" : " (Display P3)");
}

} // namespace orvel::test
