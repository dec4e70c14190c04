#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace orvel::test {

// Describes a PNG image to write for a fixture.
struct PngSpec {
    std::uint32_t width = 8;
    std::uint32_t height = 8;
    int colorType = 2; // PNG colour type: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    int bitDepth = 8;
    double gamma = 0; // when not 0, writes gAMA (and cHRM) chunks that a converting reader would apply
    // Samples of the pixel (x, y) in stored order (up to four); for palette
    // images the first is the palette index.
    std::function<std::array<std::uint16_t, 4>(std::uint32_t x, std::uint32_t y)> pixel;
};

// The encoded bytes of the image.
std::string pngBytes(const PngSpec& spec);

// A PNG signature, an image header chunk of the given size and type, and the
// end chunk, with no image data: only a reader that checks the header before
// decoding can tell what is wrong with it.
std::string pngHeaderOnly(std::uint32_t width, std::uint32_t height, int bitDepth = 8, int colorType = 2);

// The pixel of a Hald image of level L whose stored RGB samples are the table
// lattice indices (r, g, b) scaled by `step`, so entry (r, g, b) reads back as
// (r, g, b) × step / max.
std::array<std::uint16_t, 4> haldIndexPixel(std::uint32_t level, std::uint32_t x, std::uint32_t y,
                                            std::uint16_t step);

} // namespace orvel::test
