// Crop mode, crop gestures, ratios, pixel sizes, quarter turns and the
// source frame of the open photograph.
#include "OrvelVideo/photomodel/EditorModel.h"

#include "OrvelCore/crop/CameraCropMetadata.h"
#include "OrvelCore/crop/CropInteractionGeometry.h"
#include "OrvelCore/crop/DesktopCropMapping.h"

#include <algorithm>
#include <cmath>

namespace orvel {

namespace {

SizeD sizeOf(DesktopCropMapping::Size size)
{
    return {double(size.width), double(size.height)};
}

void storeFrame(ToolState& crop, const RectD& frame)
{
    crop.values["left"] = frame.minX() * 100;
    crop.values["top"] = frame.minY() * 100;
    crop.values["width"] = frame.width * 100;
    crop.values["height"] = frame.height * 100;
}

} // namespace

DesktopCropMapping::Size EditorModel::photoPixelSize() const
{
    if (!source_)
        return {1, 1};
    return {int(std::max<std::int64_t>(source_->width, 1)), int(std::max<std::int64_t>(source_->height, 1))};
}

DesktopCropMapping::Size EditorModel::rotatedCanvas(double degrees) const
{
    return DesktopCropMapping::rotation(photoPixelSize(), degrees, true).destinationSize;
}

std::vector<std::string> EditorModel::cropRatios()
{
    return {DesktopCropMapping::ratioTitles.begin(), DesktopCropMapping::ratioTitles.end()};
}

SizeD EditorModel::cropCanvasPixelSize() const
{
    const auto canvas = rotatedCanvas(recipe_.value(ToolID::crop, "rotation"));
    return {double(canvas.width), double(canvas.height)};
}

RectD EditorModel::cropFrame() const
{
    const double x = recipe_.value(ToolID::crop, "left") / 100;
    const double y = recipe_.value(ToolID::crop, "top") / 100;
    const RectD frame{x, y, std::min(recipe_.value(ToolID::crop, "width") / 100, 1 - x),
                      std::min(recipe_.value(ToolID::crop, "height") / 100, 1 - y)};
    return CropInteractionGeometry::clamped(frame, cropCanvasPixelSize());
}

std::optional<double> EditorModel::cropAspectRatio() const
{
    const SizeD canvas = cropCanvasPixelSize();
    const std::string title = recipe_.option(ToolID::crop, "ratio");
    if (title == "Original") {
        const RectD frame = cropFrame();
        return frame.width * canvas.width / std::max(frame.height * canvas.height, 0.000001);
    }
    return CropInteractionGeometry::aspectRatio(title, canvas);
}

std::optional<DesktopCropMapping::Rect> EditorModel::cropPixelRect() const
{
    const RectD frame = cropFrame();
    return DesktopCropMapping::pixelRect({frame.x, frame.y, frame.width, frame.height},
                                         rotatedCanvas(recipe_.value(ToolID::crop, "rotation")));
}

int EditorModel::cropPixelWidth() const
{
    const auto rect = cropPixelRect();
    return rect ? rect->width : 1;
}

int EditorModel::cropPixelHeight() const
{
    const auto rect = cropPixelRect();
    return rect ? rect->height : 1;
}

void EditorModel::setCropPixelWidth(int pixels)
{
    setCropExtent("width", pixels);
}

void EditorModel::setCropPixelHeight(int pixels)
{
    setCropExtent("height", pixels);
}

std::string EditorModel::cropSourceFrame() const
{
    return CameraCropMetadata::sourceFrameMode(recipe_, source_ ? source_->cameraCrop
                                                                : CameraCropMetadata::full());
}

void EditorModel::setCropSourceFrame(const std::string& mode)
{
    if (!source_)
        return;
    const CameraCropMetadata metadata = source_->cameraCrop;
    change(false, [&](EditRecipe& recipe) {
        recipe = CameraCropMetadata::applying(mode, std::move(recipe), metadata);
    });
}

EditRecipe EditorModel::fittingCropRotation(double degrees, const EditRecipe& recipe,
                                            const EditRecipe& reference) const
{
    if (!source_ || !recipe.state(ToolID::crop))
        return recipe;
    const auto canvas = rotatedCanvas(reference.value(ToolID::crop, "rotation"));
    const double aspect =
        std::max(reference.value(ToolID::crop, "width") / 100 * canvas.width, 0.0000001) /
        std::max(reference.value(ToolID::crop, "height") / 100 * canvas.height, 0.0000001);
    const RectD frame = CropInteractionGeometry::inscribedFrame(
        sizeOf(photoPixelSize()), degrees, recipe.value(ToolID::crop, "perspectiveH"),
        recipe.value(ToolID::crop, "perspectiveV"), aspect, std::nullopt);
    EditRecipe result = recipe;
    ToolState& crop = *result.state(ToolID::crop);
    crop.enabled = true;
    crop.values["rotation"] = DesktopCropMapping::normalizedDegrees(degrees);
    storeFrame(crop, frame);
    return result;
}

void EditorModel::setCropRatio(const std::string& title)
{
    if (!source_)
        return;
    std::optional<double> ratio;
    const SizeD photo = sizeOf(photoPixelSize());
    if (title == "Original") {
        const std::string mode = CameraCropMetadata::sourceFrameMode(recipe_, source_->cameraCrop);
        ratio = source_->cameraCrop.originalAspectRatio(photo, mode, recipe_.value(ToolID::crop, "rotation"));
    } else {
        ratio = CropInteractionGeometry::aspectRatio(title, cropCanvasPixelSize());
    }
    change(false, [&](EditRecipe& recipe) {
        ToolState* crop = recipe.state(ToolID::crop);
        if (!crop)
            return;
        crop->options["ratio"] = title;
        if (!ratio || !std::isfinite(*ratio) || !(*ratio > 0))
            return;
        crop->enabled = true;
        storeFrame(*crop, CropInteractionGeometry::inscribedFrame(
                              photo, recipe.value(ToolID::crop, "rotation"),
                              recipe.value(ToolID::crop, "perspectiveH"),
                              recipe.value(ToolID::crop, "perspectiveV"), *ratio, std::nullopt));
    });
}

void EditorModel::setCropExtent(const std::string& key, int pixels)
{
    const auto canvas = rotatedCanvas(recipe_.value(ToolID::crop, "rotation"));
    const bool horizontal = key == "width";
    const double dimension = horizontal ? canvas.width : canvas.height;
    const std::string offsetKey = horizontal ? "left" : "top";
    const double extent = std::min(double(std::max(pixels, 1)) * 100 / std::max(dimension, 1.0), 100.0);
    change(false, [&](EditRecipe& recipe) {
        ToolState* crop = recipe.state(ToolID::crop);
        if (!crop)
            return;
        crop->enabled = true;
        const double offset = recipe.value(ToolID::crop, offsetKey) + recipe.value(ToolID::crop, key) / 2 -
                              extent / 2;
        crop->values[key] = extent;
        crop->values[offsetKey] = std::min(std::max(offset, 0.0), 100 - extent);
        crop->options["ratio"] = "Custom";
    });
}

void EditorModel::rotateCrop90()
{
    // A free ratio keeps the crop's own shape, turned.
    const std::optional<double> locked = cropAspectRatio();
    double aspect = 1;
    if (locked) {
        aspect = 1 / std::max(*locked, 0.000001);
    } else {
        const RectD frame = cropFrame();
        const SizeD canvas = cropCanvasPixelSize();
        aspect = std::max(frame.height * canvas.height, 0.000001) / std::max(frame.width * canvas.width, 0.000001);
    }
    const double rotation = DesktopCropMapping::rotate90Clockwise(recipe_.value(ToolID::crop, "rotation"));
    const bool hasPhoto = source_.has_value();
    change(false, [&](EditRecipe& recipe) {
        if (!recipe.state(ToolID::crop))
            return;
        recipe = fittingCropRotation(rotation, recipe, recipe);
        ToolState& crop = *recipe.state(ToolID::crop);
        if (!hasPhoto) {
            storeFrame(crop, {0, 0, 1, 1});
            return;
        }
        storeFrame(crop, CropInteractionGeometry::inscribedFrame(
                             sizeOf(photoPixelSize()), rotation, recipe.value(ToolID::crop, "perspectiveH"),
                             recipe.value(ToolID::crop, "perspectiveV"), aspect, std::nullopt));
    });
}

// ---- Crop mode and gestures.

void EditorModel::beginCropEditing()
{
    if (!source_ || isCropEditing_)
        return;
    publishImage(cropPreview_, preview_, &EditorModel::cropPreviewChanged);
    publish(isCropEditing_, true, &EditorModel::isCropEditingChanged);
    scheduleRender();
}

void EditorModel::beginCropGesture()
{
    if (isCropEditing_ && !cropGestureStart_)
        cropGestureStart_ = recipe_;
}

void EditorModel::updateCropFrame(RectD frame)
{
    if (!isCropEditing_)
        return;
    beginCropGesture();
    const RectD clamped = CropInteractionGeometry::clamped(frame, cropCanvasPixelSize());
    if (clamped == cropFrame())
        return;
    EditRecipe copy = recipe_;
    ToolState* crop = copy.state(ToolID::crop);
    if (!crop)
        return;
    crop->enabled = true;
    storeFrame(*crop, clamped);
    if (copy == recipe_)
        return;
    publish(recipe_, std::move(copy), &EditorModel::recipeChanged);
    publish(selectedPresetID_, std::optional<std::string>(), &EditorModel::selectedPresetIDChanged);
    if (history_.forgetRedo())
        emit historyChanged();
}

void EditorModel::updateCropRotation(double degrees)
{
    if (!isCropEditing_ || !std::isfinite(degrees))
        return;
    beginCropGesture();
    EditRecipe next = fittingCropRotation(degrees, recipe_, cropGestureStart_ ? *cropGestureStart_ : recipe_);
    if (next == recipe_)
        return;
    publish(recipe_, std::move(next), &EditorModel::recipeChanged);
    publish(selectedPresetID_, std::optional<std::string>(), &EditorModel::selectedPresetIDChanged);
    if (history_.forgetRedo())
        emit historyChanged();
    scheduleRender();
}

void EditorModel::endCropGesture()
{
    if (!cropGestureStart_)
        return;
    EditRecipe start = std::move(*cropGestureStart_);
    cropGestureStart_.reset();
    if (start == recipe_)
        return;
    history_.recordGesture(std::move(start));
    emit historyChanged();
    editedMark();
}

} // namespace orvel
