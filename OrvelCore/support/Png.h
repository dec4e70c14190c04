#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

// A PNG that cannot be read; what() says why.
class PngError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PngInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int channels = 0; // 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA (palette images count as 3 or 4)
    int bitDepth = 0;
};

// Rows top to bottom, four bytes per pixel (R, G, B, A), no padding.
struct Rgba8Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

// The header of a PNG held in memory.
PngInfo readPngInfo(std::string_view bytes);

// Decodes any PNG to 8-bit RGBA without colour management: grey L becomes
// (L, L, L, 255), grey with alpha (L, L, L, A), RGB gets an opaque alpha,
// palettes and transparency chunks are expanded, 16-bit samples keep their
// high byte. Images wider or higher than maxSide are refused before decoding.
Rgba8Image decodePngRgba8(std::string_view bytes, std::uint32_t maxSide = 16384);

// Encodes 8-bit samples (channels 1 to 4, as in PngInfo) as a PNG. A higher
// level compresses harder; 1 is fast and still small for flat images.
std::string encodePng8(std::uint32_t width, std::uint32_t height, int channels, const std::uint8_t* samples,
                       int compressionLevel = 6);

} // namespace orvel
