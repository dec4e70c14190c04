#pragma once

#include "OrvelCore/crop/DesktopCropMapping.h"
#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/support/Geometry.h"

#include <QImage>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvel {

// Crop mode of the photograph being edited: whether it is on, the picture
// of the whole turned frame shown under the crop rectangle, and the recipe a
// drag or turn of the crop started from (one undo step for the gesture).
// The geometry works on unit rectangles of the canvas that holds the whole
// photograph turned by the crop rotation, for a photograph of `photo`
// pixels. GUI thread only.
class EditorCrop {
public:
    using Size = DesktopCropMapping::Size;

    struct Notifications {
        std::function<void()> isEditingChanged;
        std::function<void()> previewChanged;
    };

    explicit EditorCrop(Notifications notifications);

    bool isEditing() const { return isEditing_; }
    const QImage& preview() const { return preview_; }

    // Enters crop mode showing `picture` until the whole frame renders.
    void begin(const QImage& picture);
    // Leaves crop mode and drops its picture.
    void leave();
    void showRender(const QImage& picture);

    // A gesture starts from `recipe` unless one is under way; only in crop mode.
    void beginGesture(const EditRecipe& recipe);
    const std::optional<EditRecipe>& gestureStart() const { return gestureStart_; }
    // Ends the gesture, giving the recipe it started from.
    std::optional<EditRecipe> takeGestureStart();

    // ---- Geometry.
    static std::vector<std::string> ratios();
    static Size rotatedCanvas(Size photo, double degrees);
    static SizeD canvasPixelSize(Size photo, const EditRecipe& recipe);
    static RectD frame(Size photo, const EditRecipe& recipe);
    // The locked width-to-height pixel ratio; none when free.
    static std::optional<double> aspectRatio(Size photo, const EditRecipe& recipe);
    static std::optional<DesktopCropMapping::Rect> pixelRect(Size photo, const EditRecipe& recipe);
    // `recipe` turned to `degrees`, its frame the largest of `reference`'s
    // shape inside the turned photograph.
    static EditRecipe fittingRotation(Size photo, double degrees, const EditRecipe& recipe,
                                      const EditRecipe& reference);
    // The largest frame of `ratio` inside the photograph as `recipe` turns it.
    static RectD inscribedFrame(Size photo, double degrees, const EditRecipe& recipe, double ratio);
    static void storeFrame(ToolState& crop, const RectD& frame);
    // The crop's values with `key` ("width" or "height") set to `pixels`,
    // kept centred where it fits.
    static void setExtent(Size photo, EditRecipe& recipe, const std::string& key, int pixels);
    // The recipe shown while cropping: the whole turned frame.
    static EditRecipe wholeFrame(EditRecipe recipe);

private:
    Notifications notify_;
    bool isEditing_ = false;
    QImage preview_;
    std::optional<EditRecipe> gestureStart_;
};

} // namespace orvel
