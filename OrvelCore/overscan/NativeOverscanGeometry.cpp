/*
 * Decodes the gate family catalog and turns one family, a picture size, a gate size and the
 * settings into a complete frame plan. Decoding rejects values that later divisions could not
 * bear, so make() reads the bounds without checking them again. make() runs as a chain: canvas,
 * maximum rescales, resampled gate, crop and overlay offset, then perforations, photo transform,
 * blur, rotation and viewport, with later steps using the rounded results of earlier ones. Nothing
 * is kept between calls, so equal inputs give equal plans.
 */
#include "OrvelCore/overscan/NativeOverscanGeometry.h"

#include "OrvelCore/support/JsonFields.h"

#include <algorithm>
#include <cmath>

namespace orvel::NativeOverscanGeometry {
namespace {

using NativeOverscanAssemblyPlan::Crop;
using NativeOverscanAssemblyPlan::Size;

constexpr std::string_view catalogName = "OverscanGeometry.json";

float f(std::int64_t value)
{
    return static_cast<float>(value);
}

std::int64_t floorToInt(float value)
{
    return static_cast<std::int64_t>(std::floor(value));
}

// Drops the fraction towards zero, unlike floorToInt: -0.5 becomes 0 here and -1 there.
std::int64_t truncateToInt(float value)
{
    return static_cast<std::int64_t>(value);
}

// Returns the whole list, including numbers beyond the required count. A required count of 0 lets
// an empty list through.
std::vector<float> decodeNumbers(const jsonfields::ObjectReader& bounds, std::string_view key,
                                 std::size_t required)
{
    const auto& list = bounds.array(key);
    const std::string path = jsonfields::childPath(bounds.path(), key);
    std::vector<float> numbers;
    for (std::size_t i = 0; i < list.size(); ++i) {
        float number = jsonfields::float32(list[i], jsonfields::childPath(path, std::to_string(i)));
        if (!std::isfinite(number))
            throw JsonDecodeError("JSON member \"" + path + "\" holds a value that is not finite");
        numbers.push_back(number);
    }
    if (numbers.size() < required)
        throw JsonDecodeError("JSON member \"" + path + "\" needs at least " + std::to_string(required) +
                              " numbers");
    return numbers;
}

Family decodeFamily(const jsonfields::ObjectReader& object)
{
    Family family;
    family.id = object.string("id");
    family.assetStem = object.string("assetStem");
    const auto bounds = object.object("frameBounds");
    // The counts follow the highest index that inner(), center() and maximumRescale() read: two
    // where [1] is used, one for upperRight, none for lowerRight.
    family.frameBounds.outer = decodeNumbers(bounds, "outer", 2);
    family.frameBounds.upperLeft = decodeNumbers(bounds, "upperLeft", 2);
    family.frameBounds.lowerLeft = decodeNumbers(bounds, "lowerLeft", 2);
    family.frameBounds.lowerRight = decodeNumbers(bounds, "lowerRight", 0);
    family.frameBounds.upperRight = decodeNumbers(bounds, "upperRight", 1);
    family.negativeLeft = object.boolean("negativeLeft");
    family.negativeRight = object.boolean("negativeRight");
    family.positiveLeft = object.boolean("positiveLeft");
    family.positiveRight = object.boolean("positiveRight");
    family.exposureBias = object.float32("exposureBias");
    family.referenceWidth = object.integer("referenceWidth");
    family.shapeOpacity = object.float32("shapeOpacity");

    // The plan divides by these; an empty frame or scan would only give
    // infinities and NaNs in every later size.
    auto inner = family.frameBounds.inner();
    // The inner width must reach 1, not just exceed 0, because make() truncates it to an integer
    // and divides by it: 0.6 would become 0. Writing the test as a negation also rejects NaN,
    // which fails every comparison.
    if (!(family.frameBounds.outer[0] > 0 && family.frameBounds.outer[1] > 0 && inner.x >= 1 && inner.y > 0))
        throw JsonDecodeError("JSON member \"" + bounds.path() + "\" describes an empty scan or inner frame");
    if (family.referenceWidth <= 0)
        throw JsonDecodeError("JSON member \"" + jsonfields::childPath(object.path(), "referenceWidth") +
                              "\" must be positive");
    return family;
}

} // namespace

FloatPair Bounds::inner() const
{
    return {upperRight[0] - upperLeft[0], lowerLeft[1] - upperLeft[1]};
}

FloatPair Bounds::center() const
{
    return {(upperRight[0] + upperLeft[0]) * 0.5f / outer[0],
            (lowerLeft[1] + upperLeft[1]) * 0.5f / outer[1]};
}

// The first ratio reduces to frameDesc / inner width, the second does the same for the height of
// the canvas, and the larger one covers both. The square root makes small shifts count: with a
// 1000 x 500 scan, an inner frame of 800 x 400 centred at (0.49, 0.5), the same canvas and
// frameDesc 1000, both ratios are 1.25, c is 1.1 and the result is 1.375.
float Bounds::maximumRescale(Size canvas, std::int64_t frameDesc) const
{
    const float width = f(canvas.width);
    const float height = f(canvas.height);
    const float k = width / f(frameDesc);
    const FloatPair in = inner();
    const float a = width / (k * in.x);
    const float b = height / (k * in.y);
    const FloatPair middle = center();
    const float c =
        std::max(1.0f + std::sqrt(std::fabs(middle.x - 0.5f)), 1.0f + std::sqrt(std::fabs(middle.y - 0.5f)));
    return std::max(a, b) * c;
}

Catalog decodeCatalog(std::string_view json)
{
    auto document = jsonfields::parse(json, catalogName);
    const jsonfields::ObjectReader root(document, "");
    Catalog catalog;
    catalog.sourceSHA256 = root.string("sourceSHA256");
    const auto& list = root.array("families");
    // The index goes into each reader's path, so a decoding error points at the family that caused
    // it.
    for (std::size_t i = 0; i < list.size(); ++i)
        catalog.families.push_back(decodeFamily(
            jsonfields::ObjectReader(list[i], jsonfields::childPath("families", std::to_string(i)))));
    return catalog;
}

Plan make(const Family& family, Size viewportInput, const std::optional<Viewport>& viewport, Size decodedGate,
          const Settings& s)
{
    const Bounds& bounds = family.frameBounds;
    Plan plan;

    // 1-2. Full canvas, and the canvas in the gate's orientation.
    const FloatPair v = viewport ? viewport->size : FloatPair{1, 1};
    // The input covers just the viewport's fraction of the canvas, so dividing restores the whole:
    // 1000 pixels at a fraction of 0.25 mean 4000. The unrounded value is kept for
    // viewportOriginPixels.
    plan.exactFullCanvasFloat = {f(viewportInput.width) / v.x, f(viewportInput.height) / v.y};
    plan.fullCanvas = {truncateToInt(plan.exactFullCanvasFloat.x),
                       truncateToInt(plan.exactFullCanvasFloat.y)};
    // The gate scans are upright, so a horizontal picture is planned with its sides exchanged and
    // turned back at the end by postRotationMode.
    plan.internalPhotoCanvas =
        s.horizontal ? Size{plan.fullCanvas.height, plan.fullCanvas.width} : plan.fullCanvas;
    const Size canvas = plan.internalPhotoCanvas;
    const float W = f(canvas.width);
    const float H = f(canvas.height);

    // 3-4. Maximum rescales of the photo and of the gate.
    const float R = bounds.maximumRescale(canvas, truncateToInt(bounds.inner().x));
    // Turns R into a factor of at most 1, with 1.375 becoming 0.727; photoLensZoom moves towards
    // it as the zoom setting drops.
    const float shrink = R <= 0 ? 1.0f : (R >= 1 ? 1.0f / R : R);
    // G is measured against the full width of the gate image, while R uses the inner frame's
    // width, so the gate and the photo get different maximums.
    const float G = bounds.maximumRescale(canvas, decodedGate.width);
    const float g = 1.0f + s.scale / 100.0f * (G - 1.0f);

    // 5. Resampled gate.
    if (decodedGate.height == canvas.height)
        plan.resampledGate = decodedGate;
    else
        plan.resampledGate = {floorToInt(g * W),
                              floorToInt(W / f(decodedGate.width) * f(decodedGate.height) * g)};
    // Read back from the rounded size rather than from g, which is not applied at all when the
    // gate already has the canvas height.
    const float Rw = f(plan.resampledGate.width);
    const float Rh = f(plan.resampledGate.height);

    // 6-7. The part of the assembled frame kept, and where it sits.
    const float fx = W < Rw ? (Rw - W) / Rw * 0.5f : 0.0f;
    const float fy = H < Rh ? (Rh - H) / Rh * 0.5f : 0.0f;
    // Trims the excess evenly from both sides. With W 1000 and Rw 1375, fx * Rw is 187.5, x0 is
    // 187 and 1375 - 374 = 1001 pixels remain. A gate smaller than the canvas is not trimmed.
    const std::int64_t x0 = floorToInt(fx * Rw);
    const std::int64_t y0 = floorToInt(fy * Rh);
    plan.assembledFrameCrop = {x0, y0, plan.resampledGate.width - 2 * x0, plan.resampledGate.height - 2 * y0};
    plan.croppedFrame = {plan.assembledFrameCrop.width, plan.assembledFrameCrop.height};
    // Centres the cropped frame on the canvas. The 1001 pixels above give -0.5, which the integer
    // version truncates to 0; an 800 pixel frame on 1000 gives 100.
    plan.overlayOffset = {(W - f(plan.croppedFrame.width)) * 0.5f, (H - f(plan.croppedFrame.height)) * 0.5f};
    plan.overlayIntegerOffset = {static_cast<std::int32_t>(plan.overlayOffset.x),
                                 static_cast<std::int32_t>(plan.overlayOffset.y)};

    // 8. Pieces of the gate.
    plan.fourPieces = NativeOverscanAssemblyPlan::fourPieces(plan.resampledGate);

    // 9. Perforation sides.
    bool left = s.positivePerforations ? family.positiveLeft : family.negativeLeft;
    bool right = s.positivePerforations ? family.positiveRight : family.negativeRight;
    // Mirroring the gate moves its left perforations to the right, so the sides exchange before
    // the opacities are set.
    if (s.flip)
        std::swap(left, right);
    plan.leftPerforationOpacity = left && !s.perforationsOff ? 1.0f : 0.0f;
    plan.rightPerforationOpacity = right && !s.perforationsOff ? 1.0f : 0.0f;

    // 10-12. Photo scale and translation inside the frame.
    plan.photoDynamicScale = 1.0f + s.scale / 100.0f * (R - 1.0f);
    plan.photoLensZoom = 1.0f + (100.0f - s.lensZoom) / 100.0f * (shrink - 1.0f);
    // Maps -100...100 to -0.5...0.5, so an offset of 50 gives 0.25.
    FloatPair n{(s.offsetX + 100.0f) / 200.0f - 0.5f, (s.offsetY + 100.0f) / 200.0f - 0.5f};
    // The offsets are given for the upright view, so they follow the exchanged canvas sides.
    if (s.horizontal)
        std::swap(n.x, n.y);
    plan.normalizedInternalOffset = n;
    // Fades the horizontal centring from full at scale 0 to nothing at 100.
    const float m = 1.0f - s.scale / 100.0f;
    const FloatPair middle = bounds.center();
    float cx = middle.x - 0.5f;
    if (s.flip)
        cx = -cx;
    // Moves the photo against the frame's offset. A centre at x 0.49 with scale 0 and no user
    // offset gives 0.01, or -0.01 when flipped.
    plan.photoTranslation = {-(cx * m + n.x), -((middle.y - 0.5f) + n.y)};

    // 13-14. Blur radii and rotations.
    plan.defocusRadius = NativeOverscanAssemblyPlan::gateDefocusRadius(
        s.gateDefocus / 100.0f * 25.0f, family.referenceWidth, plan.resampledGate);
    plan.fixedPerforationBlurRadius = 1.3f;
    // Modes 1 and 2 undo each other in rotateReadCoordinate(), so the finished frame returns to
    // the picture's orientation.
    plan.preRotationMode = s.horizontal ? 1 : 0;
    plan.postRotationMode = s.horizontal ? 2 : 0;

    // 15. Viewport rectangle in the full canvas.
    if (viewport) {
        const FloatPair o = viewport->origin;
        const float fullWidth = f(plan.fullCanvas.width);
        const float fullHeight = f(plan.fullCanvas.height);
        std::int64_t x = floorToInt(fullWidth * o.x);
        std::int64_t r = floorToInt((1.0f - v.x - o.x) * fullWidth);
        std::int64_t y = floorToInt(o.y * fullHeight);
        std::int64_t b = floorToInt((1.0f - v.y - o.y) * fullHeight);
        // The margins are floored separately and the crop is the rest: a 4000 pixel canvas with
        // origin 0.25 and size 0.5 gives x 1000, r 1000 and width 2000. Rounding can make it
        // differ from the input size.
        plan.finalViewportCrop = Crop{x, y, plan.fullCanvas.width - x - r, plan.fullCanvas.height - y - b};
        plan.requiresViewportOutputResample = true;
        plan.viewportOriginPixels = {plan.exactFullCanvasFloat.x * o.x, plan.exactFullCanvasFloat.y * o.y};
    }

    // 16. The rest.
    plan.assemblerExposure = s.exposure + family.exposureBias;
    plan.photoMaximumRescale = R;
    plan.gateMaximumRescale = G;
    plan.gateDynamicScale = g;
    plan.originalViewportInput = viewportInput;
    return plan;
}

// Maps linearly without clamping: 25 in 0...100 onto 1...3 gives 1.5, or 2.5 reversed, and 150
// gives 4. The minimum and maximum must differ, as their difference is the divisor.
float normalized(float value, float minimum, float maximum, float outputMin, float outputMax, bool reverse)
{
    return outputMin +
           (outputMax - outputMin) * ((reverse ? maximum - value : value - minimum) / (maximum - minimum));
}

IntPair rotateReadCoordinate(std::int32_t mode, IntPair destination, IntPair pixel)
{
    // Exchanged sides are expected for both turns: for a 2 x 3 destination, mode 1 reads pixel (0,
    // 0) from (2, 0) of a 3 x 2 source. Any other mode reads the pixel itself.
    switch (mode) {
    case 1:
        return {destination.y - 1 - pixel.y, pixel.x};
    case 2:
        return {pixel.y, destination.x - 1 - pixel.x};
    default:
        return pixel;
    }
}

} // namespace orvel::NativeOverscanGeometry
