// Crop mode, crop gestures, ratios, pixel sizes, quarter turns and the
// source frame of the open photograph.
#include "OrvelVideo/photomodel/EditorModel.h"

#include "OrvelCore/crop/CameraCropMetadata.h"
#include "OrvelCore/crop/CropInteractionGeometry.h"
#include "OrvelCore/crop/DesktopCropMapping.h"
#include "OrvelCore/recipe/ToolID.h"

#include <algorithm>
#include <cmath>

namespace orvel {

// Reports 1 by 1 when no photograph is open and raises any stored side below 1 to 1, so code that
// divides by these sides never meets a zero.
DesktopCropMapping::Size EditorModel::photoPixelSize() const
{
    if (!source_)
        return {1, 1};
    return {int(std::max<std::int64_t>(source_->width, 1)), int(std::max<std::int64_t>(source_->height, 1))};
}

DesktopCropMapping::Size EditorModel::rotatedCanvas(double degrees) const
{
    return EditorCrop::rotatedCanvas(photoPixelSize(), degrees);
}

std::vector<std::string> EditorModel::cropRatios()
{
    return EditorCrop::ratios();
}

SizeD EditorModel::cropCanvasPixelSize() const
{
    return EditorCrop::canvasPixelSize(photoPixelSize(), recipe_);
}

RectD EditorModel::cropFrame() const
{
    return EditorCrop::frame(photoPixelSize(), recipe_);
}

std::optional<double> EditorModel::cropAspectRatio() const
{
    return EditorCrop::aspectRatio(photoPixelSize(), recipe_);
}

std::optional<DesktopCropMapping::Rect> EditorModel::cropPixelRect() const
{
    return EditorCrop::pixelRect(photoPixelSize(), recipe_);
}

// Gives 1, not 0, when there is no pixel rectangle; cropPixelHeight does the same.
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
    // With no photograph open, the full-frame metadata stands in for the camera's own crop.
    return CameraCropMetadata::sourceFrameMode(recipe_, source_ ? source_->cameraCrop
                                                                : CameraCropMetadata::full());
}

void EditorModel::setCropSourceFrame(const std::string& mode)
{
    if (!source_)
        return;
    // Copied out first, so the edit below works from its own metadata and not from source_.
    const CameraCropMetadata metadata = source_->cameraCrop;
    change(false, [&](EditRecipe& recipe) {
        recipe = CameraCropMetadata::applying(mode, std::move(recipe), metadata);
    });
}

// Returns the recipe untouched when no photograph is open or the recipe has no crop state. The
// reference is the recipe the fit is measured against: updateCropRotation passes the one from the
// start of the gesture, while the single-step callers pass the recipe itself.
EditRecipe EditorModel::fittingCropRotation(double degrees, const EditRecipe& recipe,
                                            const EditRecipe& reference) const
{
    if (!source_ || !recipe.state(ToolID::crop))
        return recipe;
    return EditorCrop::fittingRotation(photoPixelSize(), degrees, recipe, reference);
}

void EditorModel::setCropRatio(const std::string& title)
{
    if (!source_)
        return;
    // The ratio is worked out from recipe_ before the edit starts. "Original" depends on the
    // source frame mode and the rotation as well as the photograph's size; other titles are
    // resolved against the current canvas.
    std::optional<double> ratio;
    const DesktopCropMapping::Size photo = photoPixelSize();
    if (title == "Original") {
        const std::string mode = CameraCropMetadata::sourceFrameMode(recipe_, source_->cameraCrop);
        ratio = source_->cameraCrop.originalAspectRatio(SizeD{double(photo.width), double(photo.height)},
                                                        mode, recipe_.value(ToolID::crop, "rotation"));
    } else {
        ratio = CropInteractionGeometry::aspectRatio(title, cropCanvasPixelSize());
    }
    change(false, [&](EditRecipe& recipe) {
        ToolState* crop = recipe.state(ToolID::crop);
        if (!crop)
            return;
        crop->options["ratio"] = title;
        // The title is already stored at this point. When it yields no usable number, the name
        // alone changes, and the frame and the enabled switch stay as they were.
        if (!ratio || !std::isfinite(*ratio) || !(*ratio > 0))
            return;
        crop->enabled = true;
        EditorCrop::storeFrame(
            *crop, EditorCrop::inscribedFrame(photo, recipe.value(ToolID::crop, "rotation"), recipe, *ratio));
    });
}

void EditorModel::setCropExtent(const std::string& key, int pixels)
{
    const DesktopCropMapping::Size photo = photoPixelSize();
    change(false, [&](EditRecipe& recipe) { EditorCrop::setExtent(photo, recipe, key, pixels); });
}

// Turns the crop a quarter clockwise by taking the inverse of its shape, then inscribing a new
// frame of that shape at the new rotation. Shape and rotation are read before the edit, because
// the edit changes the rotation they depend on.
void EditorModel::rotateCrop90()
{
    // A free ratio keeps the crop's own shape, turned.
    const std::optional<double> locked = cropAspectRatio();
    double aspect = 1;
    if (locked) {
        // A locked 1.5 becomes about 0.667. The floor keeps a zero ratio from dividing by zero.
        aspect = 1 / std::max(*locked, 0.000001);
    } else {
        const RectD frame = cropFrame();
        const SizeD canvas = cropCanvasPixelSize();
        // Frame sides are fractions of the canvas, so they are scaled to pixels before being
        // compared. Half of each side of a 4000 by 3000 canvas is 2000 by 1500, which gives 1500 /
        // 2000 = 0.75 for the turned crop.
        aspect = std::max(frame.height * canvas.height, 0.000001) / std::max(frame.width * canvas.width, 0.000001);
    }
    const double rotation = DesktopCropMapping::rotate90Clockwise(recipe_.value(ToolID::crop, "rotation"));
    const bool hasPhoto = source_.has_value();
    change(false, [&](EditRecipe& recipe) {
        if (!recipe.state(ToolID::crop))
            return;
        recipe = fittingCropRotation(rotation, recipe, recipe);
        // Looked up only after the assignment above, since that replaces the whole recipe and
        // could leave an earlier reference dangling.
        ToolState& crop = *recipe.state(ToolID::crop);
        if (!hasPhoto) {
            EditorCrop::storeFrame(crop, {0, 0, 1, 1});
            return;
        }
        EditorCrop::storeFrame(crop, EditorCrop::inscribedFrame(photoPixelSize(), rotation, recipe, aspect));
    });
}

// ---- Crop mode and gestures.

void EditorModel::beginCropEditing()
{
    if (!source_ || crop_.isEditing())
        return;
    crop_.begin(render_.preview());
    scheduleRender();
}

// Both update methods call this as well, so a move that arrives without an explicit begin still
// has a starting recipe for endCropGesture to record.
void EditorModel::beginCropGesture()
{
    crop_.beginGesture(recipe_);
}

// Publishes each move directly and records no undo step; endCropGesture later records the whole
// drag as one. Does nothing outside crop mode.
void EditorModel::updateCropFrame(RectD frame)
{
    if (!crop_.isEditing())
        return;
    beginCropGesture();
    const RectD clamped = CropInteractionGeometry::clamped(frame, cropCanvasPixelSize());
    // A drag pushed against the canvas edge can clamp to the frame already in place, and then
    // nothing is published.
    if (clamped == cropFrame())
        return;
    EditRecipe copy = recipe_;
    ToolState* crop = copy.state(ToolID::crop);
    if (!crop)
        return;
    crop->enabled = true;
    EditorCrop::storeFrame(*crop, clamped);
    if (copy == recipe_)
        return;
    publish(recipe_, std::move(copy), &EditorModel::recipeChanged);
    presetChoice_.select(std::nullopt);
    // Redo steps lead on from a recipe that this move has just replaced, so they are dropped at
    // once and not at the end of the drag.
    if (history_.forgetRedo())
        emit historyChanged();
}

void EditorModel::updateCropRotation(double degrees)
{
    if (!crop_.isEditing() || !std::isfinite(degrees))
        return;
    beginCropGesture();
    // Every step of a drag is fitted against the recipe from the gesture's start, not against the
    // result of the previous step. Without a stored start, the current recipe serves.
    EditRecipe next =
        fittingCropRotation(degrees, recipe_, crop_.gestureStart() ? *crop_.gestureStart() : recipe_);
    if (next == recipe_)
        return;
    publish(recipe_, std::move(next), &EditorModel::recipeChanged);
    presetChoice_.select(std::nullopt);
    if (history_.forgetRedo())
        emit historyChanged();
    scheduleRender();
}

// Closes the gesture by recording its starting recipe as one undo step. A drag that returns to
// where it began records nothing, and a call with no gesture under way is harmless, which
// stepHistory relies on.
void EditorModel::endCropGesture()
{
    std::optional<EditRecipe> start = crop_.takeGestureStart();
    if (!start || *start == recipe_)
        return;
    history_.recordGesture(std::move(*start));
    emit historyChanged();
    editedMark();
}

} // namespace orvel
