/*
 * Turns a small curve file into a 3D texture that applies the curve to each colour channel. The
 * file is read under a size limit, its bytes are decoded to floats, and the samples are spread
 * over a cube that is handed to the device. Failures caught on the way are reported as errors
 * about the curve file.
 */
#include "OrvelCore/tables/CineonStreamMapping.h"

#include "OrvelCore/gpu/Device.h"
#include "OrvelCore/gpu/Error.h"
#include "OrvelCore/support/FileRead.h"

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

namespace orvel::CineonStreamMapping {

namespace {

// A curve is 260 bytes; a somewhat different size still gets the format
// message, a much larger file is refused unread.
constexpr std::size_t maxCurveFileBytes = 64 << 10;

} // namespace

std::array<float, cubeSize> decodeInverseCurve(std::string_view bytes, const std::filesystem::path& curveFile)
{
    if (bytes.size() != cubeSize * 4)
        throw unreadableFileError(curveFile,
                                  "it isn\u2019t in the correct format (a curve is 65 little-endian "
                                  "32-bit floats, 260 bytes)");

    std::array<float, cubeSize> curve{};
    for (int i = 0; i < cubeSize; ++i) {
        std::uint32_t word = 0;
        // Starting at the last byte puts it in the top bits, whatever the byte order of the host:
        // 00 00 80 3F becomes 0x3F800000, which is 1.0.
        for (int b = 3; b >= 0; --b)
            word = (word << 8) | static_cast<unsigned char>(bytes[i * 4 + b]);
        curve[i] = std::bit_cast<float>(word);
    }
    return curve;
}

gpu::ImageRef loadInverseTexture(const gpu::Device& device, const std::filesystem::path& curveFile)
{
    const std::array<float, cubeSize> curve =
        decodeInverseCurve(readFileBytes(curveFile, maxCurveFileBytes), curveFile);

    constexpr std::size_t n = cubeSize;
    // Filling with 1 supplies the alpha of every texel; the loops write only the first three
    // components.
    std::vector<float> texels(n * n * n * 4, 1.0f);
    for (std::size_t z = 0; z < n; ++z)
        for (std::size_t y = 0; y < n; ++y)
            for (std::size_t x = 0; x < n; ++x) {
                // x runs fastest, then y, then z, four floats to a texel: (1, 0, 0) starts at 4,
                // (0, 1, 0) at 260 and (0, 0, 1) at 16900.
                float* texel = &texels[((z * n + y) * n + x) * 4];
                texel[0] = curve[x];
                texel[1] = curve[y];
                texel[2] = curve[z];
            }

    gpu::ImageRef image;
    try {
        // A device failure is turned into a file error, so callers can handle it together with a
        // bad or unreadable curve.
        image = gpu::Image::create3D(device, n, n, n, gpu::PixelFormat::rgba32Float, texels.data());
    } catch (const gpu::Error&) {
        throw unreadableFileError(curveFile, "it is too large for the GPU");
    }
    image->setLabel("Recovered native Cineon inverse65");
    return image;
}

} // namespace orvel::CineonStreamMapping
