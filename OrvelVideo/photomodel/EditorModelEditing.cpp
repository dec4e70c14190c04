// The inspector's edits of the open photograph's recipe, and undo and redo.
#include "OrvelVideo/photomodel/EditorModel.h"

#include "OrvelCore/crop/CameraCropMetadata.h"
#include "OrvelCore/recipe/ToolID.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace orvel {

namespace {

// Returns null when no definition has this tool, so callers must test the result.
const ParameterSpec* parameterOf(ToolID tool, std::string_view key)
{
    for (const ToolDefinition& definition : EditorModel::definitions())
        if (definition.id == tool)
            return definition.parameter(key);
    return nullptr;
}

// The key whose value bounds this crop extent's room on the canvas.
std::string_view cropPartner(std::string_view key)
{
    if (key == "left")
        return "width";
    if (key == "top")
        return "height";
    if (key == "width")
        return "left";
    // Any key other than the three above lands here, so isCropExtent has to be checked before this
    // is called.
    return "top";
}

bool isCropExtent(std::string_view key)
{
    return key == "left" || key == "top" || key == "width" || key == "height";
}

bool isColorHeadChannel(std::string_view key)
{
    return key == "yellow" || key == "magenta" || key == "cyan";
}

} // namespace

void EditorModel::setEnabled(ToolID tool, bool on)
{
    change(false, [&](EditRecipe& recipe) {
        if (ToolState* state = recipe.state(tool))
            state->enabled = on;
    });
}

// Clamps the value to the parameter's range, then applies the extra rules for ganged color
// channels and crop extents. A key without a parameter spec stores no value.
void EditorModel::setValue(ToolID tool, const std::string& key, double value)
{
    // Rotation takes its own path because the frame must be refitted to the turned canvas. A
    // rotation that is not finite falls through to the general edit, which rejects it.
    if (tool == ToolID::crop && key == "rotation" && std::isfinite(value)) {
        change(true, [&](EditRecipe& recipe) { recipe = fittingCropRotation(value, recipe, recipe); });
        return;
    }
    const DesktopCropMapping::Size canvas = rotatedCanvas(recipe_.value(ToolID::crop, "rotation"));
    change(true, [&](EditRecipe& recipe) {
        if (!std::isfinite(value))
            return;
        ToolState* state = recipe.state(tool);
        // Editing a value switches these two tools on; the others keep their current switch.
        if ((tool == ToolID::crop || tool == ToolID::source) && state)
            state->enabled = true;
        if (const ParameterSpec* spec = parameterOf(tool, key); spec && state) {
            const double v = std::min(spec->range.upperBound, std::max(spec->range.lowerBound, value));
            if (tool == ToolID::colorHead && isColorHeadChannel(key) && recipe.flag(tool, "gang")) {
                // Ganged channels shift by the same amount, each limited to -50 to 50. With yellow
                // 10, magenta 20 and cyan 48, setting yellow to 15 gives a delta of 5 and results
                // of 15, 25 and 50. The delta is taken before the loop because the loop overwrites
                // the edited channel.
                const double delta = v - recipe.value(tool, key);
                for (const char* channel : {"yellow", "magenta", "cyan"})
                    state->values[channel] = std::min(std::max(recipe.value(tool, channel) + delta, -50.0), 50.0);
            } else if (tool == ToolID::crop && isCropExtent(key)) {
                const double dimension =
                    key == "left" || key == "width" ? double(canvas.width) : double(canvas.height);
                // Extents are percentages of the canvas, so an edge and its size share 100. With
                // left at 30, width can reach 70.
                const double available = 100.0 - recipe.value(tool, cropPartner(key));
                const double onePixel = 100.0 / std::max(dimension, 1.0);
                // A size never drops below one pixel, even when its edge leaves no room. On a
                // canvas 4000 wide one pixel is 0.025 percent, so left at 100 still gives a width
                // of 0.025.
                if (key == "width" || key == "height")
                    state->values[key] = std::min(std::max(available, onePixel), std::max(v, onePixel));
                else
                    state->values[key] = std::min(available, v);
                // An extent set by hand no longer follows a named ratio.
                state->options["ratio"] = "Custom";
            } else {
                state->values[key] = v;
            }
        }
        if (state)
            state->options["toolProfile"] = "Custom";
    });
}

// Three keys are routed to their own methods because they change more than one entry; the rest are
// stored as given.
void EditorModel::setOption(ToolID tool, const std::string& key, const std::string& value)
{
    if (tool == ToolID::crop && key == "ratio") {
        setCropRatio(value);
        return;
    }
    if (tool == ToolID::film && key == "profileID") {
        // An id found in neither the loaded tables nor the native profiles is ignored, leaving the
        // current film in place.
        if (films_.profileLUTs.contains(value) || nativeProfiles_->contains(value))
            selectProfile(value);
        return;
    }
    if (key == "toolProfile") {
        setToolProfile(tool, value);
        return;
    }
    change(false, [&](EditRecipe& recipe) {
        if (ToolState* state = recipe.state(tool)) {
            state->options[key] = value;
            if (tool == ToolID::source)
                state->enabled = true;
        }
    });
}

void EditorModel::setFlag(ToolID tool, const std::string& key, bool on)
{
    change(false, [&](EditRecipe& recipe) {
        if (ToolState* state = recipe.state(tool)) {
            state->flags[key] = on;
            if (tool == ToolID::source)
                state->enabled = true;
        }
    });
}

void EditorModel::selectProfile(const std::string& id)
{
    change(false, [&](EditRecipe& recipe) {
        if (ToolState* film = recipe.state(ToolID::film)) {
            film->options["profileID"] = id;
            // Choosing "original" keeps the id but turns film off; any other id turns it on.
            film->enabled = id != "original";
        }
    });
}

// Lays a named preset over the tool's state. Keys the preset does not mention keep their values,
// and an unknown name changes nothing. "Custom" only changes the label.
void EditorModel::setToolProfile(ToolID tool, const std::string& name)
{
    if (name == "Custom") {
        change(false, [&](EditRecipe& recipe) {
            if (ToolState* state = recipe.state(tool))
                state->options["toolProfile"] = "Custom";
        });
        return;
    }
    const std::optional<ToolState> preset = toolPresets_.state(tool, name);
    if (!preset)
        return;
    change(false, [&](EditRecipe& recipe) {
        ToolState* state = recipe.state(tool);
        if (!state)
            return;
        const auto mask = state->flags.find("maskMode");
        // Kept as an optional so that an unset flag differs from one set to false. The preset's
        // flags may overwrite maskMode, and the user's own setting is put back afterwards if there
        // was one.
        const std::optional<bool> maskMode =
            mask == state->flags.end() ? std::nullopt : std::optional<bool>(mask->second);
        for (const auto& [key, v] : preset->values)
            state->values[key] = v;
        for (const auto& [key, v] : preset->options)
            state->options[key] = v;
        for (const auto& [key, v] : preset->flags)
            state->flags[key] = v;
        if (maskMode)
            state->flags["maskMode"] = *maskMode;
    });
}

void EditorModel::resetTool(ToolID tool)
{
    const CameraCropMetadata metadata = source_ ? source_->cameraCrop : CameraCropMetadata::full();
    change(false, [&](EditRecipe& recipe) {
        const EditRecipe initial = EditRecipe::initial();
        const std::string key(identifier(tool));
        // A tool missing from the initial recipe is erased, so the reset leaves no stale state
        // behind.
        if (const auto it = initial.tools.find(key); it != initial.tools.end())
            recipe.tools[key] = it->second;
        else
            recipe.tools.erase(key);
        // A reset crop returns to the camera's as-shot frame, which depends on the photograph and
        // so cannot come from the initial recipe.
        if (tool == ToolID::crop)
            recipe = CameraCropMetadata::applying(sourceFrameAsShot, std::move(recipe), metadata);
    });
}

// ---- Undo and redo.

void EditorModel::stepHistory(bool back)
{
    if (opening_.isOpening())
        return;
    // A drag still under way is recorded first. Undo then steps back over that drag, and no
    // gesture start is left to be recorded after the recipe has moved.
    endCropGesture();
    std::optional<EditRecipe> target = back ? history_.undo(recipe_) : history_.redo(recipe_);
    if (!target)
        return;
    emit historyChanged();
    publish(recipe_, std::move(*target), &EditorModel::recipeChanged);
    presetChoice_.select(std::nullopt);
    scheduleRender();
}

void EditorModel::undo()
{
    stepHistory(true);
}

void EditorModel::redo()
{
    stepHistory(false);
}

} // namespace orvel
