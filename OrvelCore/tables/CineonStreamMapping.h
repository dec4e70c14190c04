#pragma once

#include "OrvelCore/gpu/Memory.h"

#include <array>
#include <filesystem>
#include <string_view>

namespace orvel::gpu {
class Device;
}

namespace orvel::CineonStreamMapping {

// Samples of the curve file, and the side of the lookup cube made from them.
inline constexpr int cubeSize = 65;

// Builds the lookup cube that maps Cineon log values back to linear light from
// a curve file of exactly 65 little-endian 32-bit floats c[0..64] (sample i is
// the linear value of the i-th of 65 evenly spaced code values). The result is
// a new 65 x 65 x 65 RGBA float 3D image whose texel (x, y, z) holds
// (c[x], c[y], c[z], 1): each channel is looked up along its own axis.
//
// Errors, all FileReadError: the file's read error; a length other than 260
// bytes ("... isn't in the correct format ..."); no image from the device
// ("... too large for the GPU").
gpu::ImageRef loadInverseTexture(const gpu::Device& device, const std::filesystem::path& curveFile);

// The samples of a curve file's bytes; `curveFile` names it in the format
// error.
std::array<float, cubeSize> decodeInverseCurve(std::string_view bytes,
                                               const std::filesystem::path& curveFile);

} // namespace orvel::CineonStreamMapping
