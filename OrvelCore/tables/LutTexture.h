#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace orvel {

// A 3D texture made from a lookup table, owned by whoever asked for it. The
// GPU layer derives its own type holding the device image.
class LutTexture {
public:
    virtual ~LutTexture() = default;
};

// What a device needs to build the texture of one table.
struct LutTextureRequest {
    std::string_view label;           // the table's title
    std::int64_t size = 0;            // N: width = height = depth
    std::array<float, 3> domainMin{}; // carried for the device's own use; the texels do not depend on it
    std::array<float, 3> domainMax{};
    // N³ texels of four floats (red, green, blue, alpha), texel (x, y, z) at
    // x + N·(y + N·z): red along x, green along y, blue along z.
    std::span<const float> rgba;
};

// A GPU device that can hold lookup-table textures: one RGBA 32-bit float 3D
// image of N×N×N texels, one level, read-only for kernels, filled in one upload.
class LutTextureDevice {
public:
    virtual ~LutTextureDevice() = default;
    // Returns null when the device cannot allocate the texture.
    virtual std::shared_ptr<LutTexture> makeLutTexture(const LutTextureRequest& request) = 0;
};

} // namespace orvel
