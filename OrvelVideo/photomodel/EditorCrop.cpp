/*
 * Holds the state of crop mode and converts between the recipe's crop values, which are
 * percentages of the turned canvas, unit rectangles and canvas pixels. begin(), showRender() and
 * leave() publish the mode and its picture, while beginGesture() and takeGestureStart() bracket a
 * drag. The geometry is static and touches none of that state: it works from the photo size and
 * the recipe passed in. Pixel sizes refer to the canvas for the crop's rotation, so the same
 * percentages mean other pixels once the angle changes.
 */
#include "OrvelVideo/photomodel/EditorCrop.h"

#include "OrvelCore/crop/CropInteractionGeometry.h"
#include "OrvelCore/recipe/ToolID.h"
#include "OrvelVideo/photomodel/EditorPictures.h"
#include "OrvelVideo/sharedmodel/Publish.h"

#include <algorithm>
#include <cmath>

namespace orvel {

namespace {

SizeD sizeOf(DesktopCropMapping::Size size)
{
    return {double(size.width), double(size.height)};
}

} // namespace

EditorCrop::EditorCrop(Notifications notifications) : notify_(std::move(notifications)) {}

void EditorCrop::begin(const QImage& picture)
{
    // The picture goes out before the mode, so whatever reacts to isEditingChanged already finds
    // it. leave() goes the other way round and ends the mode before dropping the picture.
    publishVia<Emission::onChange>(preview_, picture, notify_.previewChanged, SamePicture{});
    publishVia<Emission::onChange>(isEditing_, true, notify_.isEditingChanged);
}

void EditorCrop::leave()
{
    publishVia<Emission::onChange>(isEditing_, false, notify_.isEditingChanged);
    publishVia<Emission::onChange>(preview_, QImage(), notify_.previewChanged, SamePicture{});
}

void EditorCrop::showRender(const QImage& picture)
{
    publishVia<Emission::onChange>(preview_, picture, notify_.previewChanged, SamePicture{});
}

void EditorCrop::beginGesture(const EditRecipe& recipe)
{
    // Repeated calls during a drag keep the first recipe, the one an undo has to return to.
    if (isEditing_ && !gestureStart_)
        gestureStart_ = recipe;
}

std::optional<EditRecipe> EditorCrop::takeGestureStart()
{
    // Moving out of an optional leaves it engaged with a moved-from recipe, so the reset is
    // needed; without it, beginGesture() would take the gesture as still under way.
    std::optional<EditRecipe> start = std::move(gestureStart_);
    gestureStart_.reset();
    return start;
}

// ---- Geometry.

void EditorCrop::storeFrame(ToolState& crop, const RectD& frame)
{
    crop.values["left"] = frame.minX() * 100;
    crop.values["top"] = frame.minY() * 100;
    crop.values["width"] = frame.width * 100;
    crop.values["height"] = frame.height * 100;
}

std::vector<std::string> EditorCrop::ratios()
{
    return {DesktopCropMapping::ratioTitles.begin(), DesktopCropMapping::ratioTitles.end()};
}

EditorCrop::Size EditorCrop::rotatedCanvas(Size photo, double degrees)
{
    return DesktopCropMapping::rotation(photo, degrees, true).destinationSize;
}

SizeD EditorCrop::canvasPixelSize(Size photo, const EditRecipe& recipe)
{
    return sizeOf(rotatedCanvas(photo, recipe.value(ToolID::crop, "rotation")));
}

RectD EditorCrop::frame(Size photo, const EditRecipe& recipe)
{
    const double x = recipe.value(ToolID::crop, "left") / 100;
    const double y = recipe.value(ToolID::crop, "top") / 100;
    // Width and height are cut at the canvas edge before the final clamp: left 30 and width 80
    // give x = 0.3 and a width of 0.7.
    const RectD frame{x, y, std::min(recipe.value(ToolID::crop, "width") / 100, 1 - x),
                      std::min(recipe.value(ToolID::crop, "height") / 100, 1 - y)};
    return CropInteractionGeometry::clamped(frame, canvasPixelSize(photo, recipe));
}

std::optional<double> EditorCrop::aspectRatio(Size photo, const EditRecipe& recipe)
{
    const SizeD canvas = canvasPixelSize(photo, recipe);
    const std::string title = recipe.option(ToolID::crop, "ratio");
    if (title == "Original") {
        // "Original" locks the shape the frame has now, measured in pixels: half the width and
        // half the height of a 6000 × 4000 canvas give 3000 / 2000 = 1.5. The lower bound keeps a
        // flat frame from dividing by zero.
        const RectD unit = frame(photo, recipe);
        return unit.width * canvas.width / std::max(unit.height * canvas.height, 0.000001);
    }
    return CropInteractionGeometry::aspectRatio(title, canvas);
}

std::optional<DesktopCropMapping::Rect> EditorCrop::pixelRect(Size photo, const EditRecipe& recipe)
{
    const RectD unit = frame(photo, recipe);
    return DesktopCropMapping::pixelRect({unit.x, unit.y, unit.width, unit.height},
                                         rotatedCanvas(photo, recipe.value(ToolID::crop, "rotation")));
}

EditRecipe EditorCrop::fittingRotation(Size photo, double degrees, const EditRecipe& recipe,
                                       const EditRecipe& reference)
{
    // The shape is measured on the canvas of `reference`, not of `recipe`. When a turn passes the
    // same reference at each step, the ratio cannot drift as the canvas changes with the angle.
    // The tiny minimums keep it finite and above zero.
    const auto canvas = rotatedCanvas(photo, reference.value(ToolID::crop, "rotation"));
    const double aspect = std::max(reference.value(ToolID::crop, "width") / 100 * canvas.width, 0.0000001) /
                          std::max(reference.value(ToolID::crop, "height") / 100 * canvas.height, 0.0000001);
    const RectD frame = inscribedFrame(photo, degrees, recipe, aspect);
    EditRecipe result = recipe;
    // `recipe` must hold a crop state, which is dereferenced here.
    ToolState& crop = *result.state(ToolID::crop);
    crop.enabled = true;
    crop.values["rotation"] = DesktopCropMapping::normalizedDegrees(degrees);
    storeFrame(crop, frame);
    return result;
}

RectD EditorCrop::inscribedFrame(Size photo, double degrees, const EditRecipe& recipe, double ratio)
{
    // The angle is `degrees`; only the two perspective values are read from `recipe`, so its
    // stored rotation has no effect.
    return CropInteractionGeometry::inscribedFrame(
        sizeOf(photo), degrees, recipe.value(ToolID::crop, "perspectiveH"),
        recipe.value(ToolID::crop, "perspectiveV"), ratio, std::nullopt);
}

void EditorCrop::setExtent(Size photo, EditRecipe& recipe, const std::string& key, int pixels)
{
    ToolState* crop = recipe.state(ToolID::crop);
    if (!crop)
        return;
    const auto canvas = rotatedCanvas(photo, recipe.value(ToolID::crop, "rotation"));
    const bool horizontal = key == "width";
    const double dimension = horizontal ? canvas.width : canvas.height;
    const std::string offsetKey = horizontal ? "left" : "top";
    // Pixels become a percentage of the canvas side, with at least 1 pixel asked for and at most
    // 100 percent given.
    const double extent = std::min(double(std::max(pixels, 1)) * 100 / std::max(dimension, 1.0), 100.0);
    crop->enabled = true;
    // Worked out before the new extent is stored, since it needs the old one to find the centre.
    // On a 4000 pixel wide canvas with left 10 and width 50, asking for 1000 pixels gives an
    // extent of 25 and a left of 22.5, so the centre stays at 35. Asking for 3600 gives 90 and a
    // left of -10, which is then raised to 0.
    const double offset =
        recipe.value(ToolID::crop, offsetKey) + recipe.value(ToolID::crop, key) / 2 - extent / 2;
    crop->values[key] = extent;
    crop->values[offsetKey] = std::min(std::max(offset, 0.0), 100 - extent);
    crop->options["ratio"] = "Custom";
}

EditRecipe EditorCrop::wholeFrame(EditRecipe recipe)
{
    // Only the frame is opened up; rotation and perspective stay, so the picture is still shown
    // turned. The recipe is a copy, and one without a crop state comes back unchanged.
    if (ToolState* crop = recipe.state(ToolID::crop)) {
        crop->enabled = true;
        crop->values["left"] = 0;
        crop->values["top"] = 0;
        crop->values["width"] = 100;
        crop->values["height"] = 100;
    }
    return recipe;
}

} // namespace orvel
