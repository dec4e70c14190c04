#pragma once

#include "OrvelCore/imaging/FloatImage.h"
#include "OrvelCore/imaging/ImageProperties.h"
#include "OrvelVideo/render/sources/RawColorMath.h"

#include <filesystem>
#include <optional>
#include <span>

namespace orvel {

inline constexpr const char* rawUndecodableMessage = "This RAW photograph cannot be decoded.";
inline constexpr const char* rawNoImageMessage =
    "The RAW decoder could not produce a valid image from this file.";

// What a RAW file's header tells about the camera and the picture.
struct RawCamera {
    // The developed picture's size, upright.
    std::int64_t width = 0;
    std::int64_t height = 0;
    // Sample format, stored size and orientation (from the file's flip).
    ImageProperties properties;
    // The camera's raw response to CIE XYZ (D65 calibration).
    rawmath::Matrix3 cameraFromXyz{};
    // The white balance the camera recorded (red, green, blue; green = 1).
    rawmath::Vector3 asShotMultipliers{1, 1, 1};
};

// Reads a RAW file's header with LibRaw. Absent when LibRaw does not know
// the file; throws RenderError with the open message when the header
// declares a picture beyond the size limits.
// Only regular files are read (others are "not known").
std::optional<RawCamera> inspectRaw(const std::filesystem::path& path);
// The same from a file's bytes in memory.
std::optional<RawCamera> inspectRawBytes(std::span<const std::uint8_t> bytes);

// How to develop: white balance, exposure, the tone controls, sharpening and a size.
struct RawDevelopSettings {
    // Absent: the camera's own white balance.
    std::optional<rawmath::Vector3> multipliers;
    double exposure = 0; // EV
    double shadowBias = 0;
    double boost = 1;
    // Luminance sharpening, 0 (none) to 1.
    double sharpness = 0;
    // Scale of the developed picture, 0 < scale <= 1; below 1/2 the sensor is
    // read at half resolution first.
    double scale = 1;
};

// Demosaics and develops the file into the engine's encoding, upright. The
// size is the camera's picture times `scale`, rounded, at least 1 x 1.
// Throws RenderError: rawUndecodableMessage when LibRaw cannot open the
// file, rawNoImageMessage when it cannot develop it.
FloatImage developRaw(const std::filesystem::path& path, const RawDevelopSettings& settings);

// The preview JPEG (or bitmap) the camera embedded, upright, in the engine's
// encoding. `minLongSide` lets the JPEG decode at a reduced size that is
// still at least that long. Absent when the file has none.
std::optional<FloatImage> rawEmbeddedPreview(const std::filesystem::path& path, std::int64_t minLongSide);

} // namespace orvel
