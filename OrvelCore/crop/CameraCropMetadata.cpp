/*
 * Finds which part of a RAW sensor picture the camera meant to show, and ties that frame to the
 * recipe's crop tool. read() works in sensor pixels, normalizes the result and turns it upright,
 * so a stored frame is in the oriented picture's coordinates. applying() writes a frame into the
 * crop tool as percentages, and sourceFrameMode() goes the other way, from the stored option or,
 * failing that, from the percentages. The frame and the recipe must therefore describe the same
 * orientation.
 */
#include "OrvelCore/crop/CameraCropMetadata.h"

#include "OrvelCore/crop/DesktopCropMapping.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace orvel {

namespace {

const RectD unitRect{0.0, 0.0, 1.0, 1.0};

// A point of the stored sensor picture (normalized) where it lands in the
// picture turned upright by the EXIF orientation.
PointD orientedPoint(int orientation, PointD p)
{
    // Orientations 5 to 8 swap the axes, the others only mirror. With 6, the stored top left (0,
    // 0) lands at (1, 0), the upright picture's top right. An unknown value leaves the point as it
    // is.
    switch (orientation) {
    case 2:
        return {1.0 - p.x, p.y};
    case 3:
        return {1.0 - p.x, 1.0 - p.y};
    case 4:
        return {p.x, 1.0 - p.y};
    case 5:
        return {p.y, p.x};
    case 6:
        return {1.0 - p.y, p.x};
    case 7:
        return {1.0 - p.y, 1.0 - p.x};
    case 8:
        return {p.y, 1.0 - p.x};
    default:
        return p;
    }
}

// The bounding box of the sensor rectangle's corners once oriented.
RectD oriented(int orientation, double x, double y, double w, double h)
{
    // Turning can make any corner the top left one, so the box is rebuilt from all four. With
    // orientation 6, x 0.1, y 0.2, width 0.5 and height 0.6 become x 0.2, y 0.1, width 0.6 and
    // height 0.5.
    const std::array<PointD, 4> corners{
        orientedPoint(orientation, {x, y}),
        orientedPoint(orientation, {x + w, y}),
        orientedPoint(orientation, {x, y + h}),
        orientedPoint(orientation, {x + w, y + h}),
    };
    double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const PointD& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

const PropertyValue* entry(const PropertyGroup& group, const char* key)
{
    // The pointer refers into the group, so it is good only while that entry exists.
    const auto found = group.find(key);
    return found == group.end() ? nullptr : &found->second;
}

std::optional<double> numberIn(const PropertyGroup& group, const char* key)
{
    const PropertyValue* value = entry(group, key);
    return value ? value->number() : std::nullopt;
}

std::optional<std::array<double, 2>> pairIn(const PropertyGroup& group, const char* key)
{
    const PropertyValue* value = entry(group, key);
    return value ? value->pair() : std::nullopt;
}

bool matches(const RectD& a, const RectD& b)
{
    // The tolerance absorbs the rounding of a frame that was stored as percentages and divided by
    // 100 again.
    return std::fabs(a.x - b.x) < 1e-6 && std::fabs(a.y - b.y) < 1e-6 &&
           std::fabs(a.width - b.width) < 1e-6 && std::fabs(a.height - b.height) < 1e-6;
}

std::string integerText(double value)
{
    return std::to_string(static_cast<long long>(value));
}

} // namespace

CameraCropMetadata CameraCropMetadata::full()
{
    return {};
}

bool CameraCropMetadata::hasCrop() const
{
    return std::fabs(frame.width - 1.0) > 1e-6 || std::fabs(frame.height - 1.0) > 1e-6 ||
           std::fabs(frame.x) > 1e-6 || std::fabs(frame.y) > 1e-6;
}

CameraCropMetadata CameraCropMetadata::read(const ImageProperties& properties, SizeD orientedSize, bool isRaw)
{
    // The comparisons are negated so that a NaN size also ends here.
    if (!isRaw || !(orientedSize.width > 0.0) || !(orientedSize.height > 0.0))
        return full();

    const int orientation = properties.orientation.value_or(1);
    // The oriented size is already upright, so for a quarter-turned picture its sides are
    // exchanged to stand in for missing sensor sizes: upright 4000 × 6000 means a 6000 × 4000
    // sensor.
    const bool quarterTurned = orientation >= 5 && orientation <= 8;
    const double sensorWidth = properties.pixelWidth
                                   ? static_cast<double>(*properties.pixelWidth)
                                   : (quarterTurned ? orientedSize.height : orientedSize.width);
    const double sensorHeight = properties.pixelHeight
                                    ? static_cast<double>(*properties.pixelHeight)
                                    : (quarterTurned ? orientedSize.width : orientedSize.height);
    if (!(sensorWidth > 0.0) || !(sensorHeight > 0.0))
        return full();
    // Crops that overrun the sensor by up to a pixel are rounding, not errors.
    const double widthLimit = sensorWidth + 1.0;
    const double heightLimit = sensorHeight + 1.0;

    // The DNG default crop says exactly which sensor area is the picture.
    if (const auto size = pairIn(properties.dng, "DefaultCropSize");
        size && (*size)[0] > 0.0 && (*size)[1] > 0.0 && (*size)[0] <= widthLimit &&
        (*size)[1] <= heightLimit) {
        // A crop size without an origin starts at the sensor's top left.
        const auto origin =
            pairIn(properties.dng, "DefaultCropOrigin").value_or(std::array<double, 2>{0.0, 0.0});
        // A default crop within a pixel of the sensor on both sides settles the matter as "no
        // crop"; the EXIF shape is not consulted.
        if (std::fabs((*size)[0] - sensorWidth) <= 1.0 && std::fabs((*size)[1] - sensorHeight) <= 1.0)
            return full();
        // A crop that its origin pushes past the sensor is dropped, and the EXIF dimensions below
        // decide instead.
        if (origin[0] >= 0.0 && origin[1] >= 0.0 && origin[0] + (*size)[0] <= widthLimit &&
            origin[1] + (*size)[1] <= heightLimit) {
            return {oriented(orientation, origin[0] / sensorWidth, origin[1] / sensorHeight,
                             (*size)[0] / sensorWidth, (*size)[1] / sensorHeight),
                    "DNG DefaultCropOrigin/DefaultCropSize"};
        }
    }

    // Otherwise the EXIF pixel dimensions give the shape the camera framed,
    // taken as the largest centred rectangle of that shape.
    const auto x = numberIn(properties.exif, "PixelXDimension");
    const auto y = numberIn(properties.exif, "PixelYDimension");
    if (!x || !y || !(*x > 0.0) || !(*y > 0.0) || !(*x <= widthLimit) || !(*y <= heightLimit))
        return full();
    const double aspect = *x / *y;
    // Shapes within 0.1% count as equal, so a smaller picture of the sensor's own shape is no
    // crop: 3000 × 2000 on a 6000 × 4000 sensor gives full().
    if (std::fabs(aspect / (sensorWidth / sensorHeight) - 1.0) <= 0.001)
        return full();
    // One of the two sides always keeps the sensor's full length. On a 6000 × 4000 sensor, 6000 ×
    // 3375 gives a height of 3375, so the frame starts at y 0.078125 and is 0.84375 high.
    const double cropWidth = std::min(sensorHeight * aspect, sensorWidth);
    const double cropHeight = std::min(sensorWidth / aspect, sensorHeight);
    return {oriented(orientation, (sensorWidth - cropWidth) / sensorWidth * 0.5,
                     (sensorHeight - cropHeight) / sensorHeight * 0.5, cropWidth / sensorWidth,
                     cropHeight / sensorHeight),
            "EXIF shooting dimensions " + integerText(*x) + "\u00d7" + integerText(*y)};
}

std::string CameraCropMetadata::sourceFrameMode(const EditRecipe& recipe, const CameraCropMetadata& metadata)
{
    const ToolState* crop = recipe.state(ToolID::crop);
    if (crop == nullptr)
        return std::string(sourceFrameFull);
    // A stored "As Shot" or "Full" wins even over a disabled crop or other values. Any other text
    // is ignored and the mode is worked out from the values.
    if (const auto option = crop->options.find("sourceFrame"); option != crop->options.end()) {
        if (option->second == sourceFrameAsShot || option->second == sourceFrameFull)
            return option->second;
    }
    if (!crop->enabled)
        return std::string(sourceFrameFull);
    for (const char* key : {"rotation", "perspectiveH", "perspectiveV"}) {
        if (const auto value = crop->values.find(key);
            value != crop->values.end() && std::fabs(value->second) >= 1e-6)
            return std::string(sourceFrameCustom);
    }
    const auto percent = [&](const char* key, double fallback) {
        const auto value = crop->values.find(key);
        return (value == crop->values.end() ? fallback : value->second) / 100.0;
    };
    const RectD rect{percent("left", 0.0), percent("top", 0.0), percent("width", 100.0),
                     percent("height", 100.0)};
    // Tested before "Full", with hasCrop() keeping a frame that is the whole picture from being
    // called "As Shot".
    if (metadata.hasCrop() && matches(rect, metadata.frame))
        return std::string(sourceFrameAsShot);
    if (matches(rect, unitRect))
        return std::string(sourceFrameFull);
    return std::string(sourceFrameCustom);
}

double CameraCropMetadata::originalAspectRatio(SizeD orientedSize, std::string_view mode,
                                               double degrees) const
{
    const RectD f = mode == sourceFrameAsShot ? frame : unitRect;
    // A slight straightening does not exchange the sides: 3 degrees rounds to no quarter turn, 88
    // degrees to one.
    const double quarterTurns = std::round(DesktopCropMapping::normalizedDegrees(degrees) / 90.0);
    const bool odd = std::fmod(std::fabs(quarterTurns), 2.0) == 1.0;
    // fmax passes over NaN, so an unknown size still gives a number.
    const double w = std::fmax(orientedSize.width * f.width, 1e-6);
    const double h = std::fmax(orientedSize.height * f.height, 1e-6);
    return odd ? h / w : w / h;
}

EditRecipe CameraCropMetadata::applying(std::string_view mode, EditRecipe recipe,
                                        const CameraCropMetadata& metadata)
{
    ToolState* crop = recipe.state(ToolID::crop);
    if (crop == nullptr)
        return recipe;
    const bool isFull = mode == sourceFrameFull;
    const RectD f = isFull ? unitRect : metadata.frame;
    crop->options["sourceFrame"] = std::string(isFull ? sourceFrameFull : sourceFrameAsShot);
    crop->options["ratio"] = "Original";
    // "As Shot" without camera framing leaves the tool off with a whole-picture rectangle, yet the
    // option set above still makes sourceFrameMode() answer "As Shot".
    crop->enabled = metadata.hasCrop() && !isFull;
    crop->values["left"] = f.x * 100.0;
    crop->values["top"] = f.y * 100.0;
    crop->values["width"] = f.width * 100.0;
    crop->values["height"] = f.height * 100.0;
    crop->values["rotation"] = 0.0;
    crop->values["perspectiveH"] = 0.0;
    crop->values["perspectiveV"] = 0.0;
    return recipe;
}

} // namespace orvel
