#pragma once

#include "OrvelCore/overscan/NativeOverscanAssemblyPlan.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The pure geometry of the overscan frame: the catalog of gate families
// ("OverscanGeometry.json") and the per-render frame plan. No GPU work here.
// Arithmetic is in single precision; sizes and crops are 64-bit integers.
namespace orvel::NativeOverscanGeometry {

struct FloatPair {
    float x = 0;
    float y = 0;
    bool operator==(const FloatPair&) const = default;
};

struct IntPair {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const IntPair&) const = default;
};

// Frame corners of a family's reference scan, in scan pixels with y
// downwards. Decoding guarantees the lengths the derived values read.
struct Bounds {
    std::vector<float> outer;      // [0] width, [1] height of the whole scan
    std::vector<float> upperLeft;  // [0] x, [1] y of the inner frame
    std::vector<float> lowerLeft;  // [1] lower edge of the inner frame
    std::vector<float> lowerRight; // carried, not read
    std::vector<float> upperRight; // [0] right edge of the inner frame

    FloatPair inner() const;
    // Centre of the inner frame as a fraction of the scan.
    FloatPair center() const;
    // How far a canvas can be scaled before its frame edge shows, for a
    // canvas and the width F of the descriptor (image) it is measured against.
    float maximumRescale(NativeOverscanAssemblyPlan::Size canvas, std::int64_t frameDesc) const;
};

struct Family {
    std::string id;
    std::string assetStem; // carried, not read
    Bounds frameBounds;
    bool negativeLeft = false;
    bool negativeRight = false;
    bool positiveLeft = false;
    bool positiveRight = false;
    float exposureBias = 0;
    std::int64_t referenceWidth = 0;
    float shapeOpacity = 0; // carried, not read
};

struct Catalog {
    std::string sourceSHA256; // carried, never checked
    std::vector<Family> families;
};

// Decodes "OverscanGeometry.json". Every key is required; a family whose bounds
// arrays are too short, hold values that are not finite, or describe an empty
// scan or inner frame, or whose reference width is not positive, fails the whole
// catalog (JsonDecodeError) rather than producing meaningless plans later.
Catalog decodeCatalog(std::string_view json);

struct Viewport {
    FloatPair origin;
    FloatPair size{1, 1};
};

struct Settings {
    float scale = 0;      // 0...100
    float lensZoom = 100; // 0...100
    float offsetX = 0;    // -100...100
    float offsetY = 0;    // -100...100
    float gateDefocus = 0;
    float exposure = 0;
    bool horizontal = false;
    bool flip = false;
    bool perforationsOff = false;
    bool positivePerforations = false;
};

struct Plan {
    NativeOverscanAssemblyPlan::Size originalViewportInput;
    NativeOverscanAssemblyPlan::Size fullCanvas;
    FloatPair exactFullCanvasFloat;
    FloatPair viewportOriginPixels;
    NativeOverscanAssemblyPlan::Size internalPhotoCanvas;
    float photoMaximumRescale = 0;
    float photoDynamicScale = 0;
    float photoLensZoom = 0;
    FloatPair photoTranslation;
    FloatPair normalizedInternalOffset;
    float gateMaximumRescale = 0;
    float gateDynamicScale = 0;
    NativeOverscanAssemblyPlan::Size resampledGate;
    NativeOverscanAssemblyPlan::FourPieces fourPieces;
    NativeOverscanAssemblyPlan::Crop assembledFrameCrop;
    NativeOverscanAssemblyPlan::Size croppedFrame;
    FloatPair overlayOffset;
    IntPair overlayIntegerOffset;
    float defocusRadius = 0;
    float fixedPerforationBlurRadius = 0;
    std::int32_t preRotationMode = 0;
    std::int32_t postRotationMode = 0;
    std::optional<NativeOverscanAssemblyPlan::Crop> finalViewportCrop;
    bool requiresViewportOutputResample = false;
    float assemblerExposure = 0;
    float leftPerforationOpacity = 0;
    float rightPerforationOpacity = 0;
};

// The frame plan for one family, a picture of viewportInput pixels, an optional
// viewport of the full canvas, a gate image of decodedGate pixels and the
// settings. Expects a picture and a gate of at least 1 x 1 and a viewport
// size above 0.
Plan make(const Family& family, NativeOverscanAssemblyPlan::Size viewportInput,
          const std::optional<Viewport>& viewport, NativeOverscanAssemblyPlan::Size decodedGate,
          const Settings& settings);

// c + (d - c) * ((reverse ? b - v : v - a) / (b - a)).
float normalized(float value, float minimum, float maximum, float outputMin, float outputMax, bool reverse);

// Rotation modes: 0 none; 1 and 2 are quarter turns in opposite senses.
// For a destination of size (w, h) and a destination pixel (x, y), the source
// pixel to read: mode 1 gives (h - 1 - y, x), mode 2 gives (y, w - 1 - x).
IntPair rotateReadCoordinate(std::int32_t mode, IntPair destination, IntPair pixel);

} // namespace orvel::NativeOverscanGeometry
