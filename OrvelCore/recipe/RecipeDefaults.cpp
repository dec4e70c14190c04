/*
 * Builds the starting recipe, completes stored recipes against it and checks that a recipe can be
 * rendered. initial() creates a state for each tool in the definition table, then adds the options
 * and flags that the table does not carry. fillingDefaults() lays a stored recipe over that
 * result, and validate() compares stored values with the same table's ranges. Any failed check
 * throws a RenderError, and the first one found ends the check.
 */
#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/recipe/OpticalDistortion.h"
#include "OrvelCore/recipe/ToolDefinitions.h"
#include "OrvelCore/recipe/ToolProfile.h"
#include "OrvelCore/support/Errors.h"

#include <cmath>
#include <string>

namespace orvel {

namespace {

// Writes into an existing state and does nothing if the tool is absent, so it must run after the
// loop in initial() that creates the states.
void setOption(EditRecipe& recipe, ToolID tool, const char* key, const char* text)
{
    if (ToolState* state = recipe.state(tool))
        state->options[key] = text;
}

void setFlag(EditRecipe& recipe, ToolID tool, const char* key, bool on)
{
    if (ToolState* state = recipe.state(tool))
        state->flags[key] = on;
}

template <typename Map> void writeOver(Map& defaults, const Map& stored)
{
    // insert_or_assign lets a stored entry replace the default and also adds stored keys that have
    // no default, so extra values, options and flags of a known tool are kept.
    for (const auto& [key, entry] : stored)
        defaults.insert_or_assign(key, entry);
}

[[noreturn]] void outOfRange(const ToolDefinition& tool, std::string_view what)
{
    // The message joins the tool and slider titles, as in "Expand: Black Point is outside its
    // supported range".
    throw RenderError(tool.title + ": " + std::string(what) + " is outside its supported range");
}

void validateGrainCanvas(const ToolDefinition& grain, const ToolState& state)
{
    for (const char* key : {"canvasWidth", "canvasHeight"}) {
        const auto found = state.values.find(key);
        if (found == state.values.end())
            continue;
        const double side = found->second;
        // Both limits are allowed themselves. The finite test and the negated condition turn away
        // NaN and the infinities along with sides that are too small or too large.
        if (!(std::isfinite(side) && side >= grainCanvasMinimumSide && side <= grainCanvasMaximumSide))
            outOfRange(grain, "reference canvas");
    }
}

} // namespace

EditRecipe EditRecipe::initial()
{
    EditRecipe recipe;
    recipe.version = currentVersion;
    recipe.tools.clear();
    for (const auto& definition : ToolDefinitions::all()) {
        // The argument is the enabled switch, so the other tools start disabled but still hold a
        // full set of default values.
        ToolState state(definition.id == ToolID::source || definition.id == ToolID::output);
        for (const auto& parameter : definition.parameters)
            state.values.emplace(parameter.id, parameter.defaultValue);
        state.options.emplace(toolProfileOption, customToolProfile);
        recipe.tools.insert_or_assign(std::string(identifier(definition.id)), std::move(state));
    }

    setOption(recipe, ToolID::film, "profileID", "original");
    setOption(recipe, ToolID::grain, "filmType", "Negative");
    setOption(recipe, ToolID::grain, "mode", "Analogue");
    setOption(recipe, ToolID::raw, "whiteBalance", "Camera");
    setOption(recipe, ToolID::crop, "ratio", "Original");
    setOption(recipe, ToolID::crop, "sourceFrame", "As Shot");
    setOption(recipe, ToolID::expand, "colorMode", "Normal");
    setOption(recipe, ToolID::print, "profileID", "kodak:endura-glossy:paper");
    setFlag(recipe, ToolID::colorHead, "splitToningEnabled", false);
    setFlag(recipe, ToolID::colorHead, "colorOnly", false);
    setOption(recipe, ToolID::source, "inputProfile", "Embedded");
    setFlag(recipe, ToolID::source, "defringeEnabled", false);
    setFlag(recipe, ToolID::print, "analogueLimiter", true);
    setFlag(recipe, ToolID::damage, "dustEnabled", true);
    setFlag(recipe, ToolID::damage, "hairsEnabled", true);
    setFlag(recipe, ToolID::damage, "scratchesEnabled", true);
    setOption(recipe, ToolID::overscan, "gateType", "film_gates_academy_super_35mm_137");
    setOption(recipe, ToolID::overscan, "gateShape", "neat_normal");
    setOption(recipe, ToolID::overscan, "perforationMode", "Negative");
    setOption(recipe, ToolID::overscan, "orientation", "Vertical");

    // Replaces the whole optical entry made by the loop, which has values and a tool profile but
    // lacks the model options and the three sub-effect flags.
    recipe.tools.insert_or_assign(std::string(identifier(ToolID::optical)),
                                  OpticalDistortion::defaultState());
    return recipe;
}

EditRecipe EditRecipe::fillingDefaults() const
{
    // Starting from initial() also sets the current version, so the stored version is not carried
    // over. Calling validate() on the result cannot reveal an unsupported one; that needs the
    // recipe as it was read.
    EditRecipe result = initial();
    for (const auto& [key, stored] : tools) {
        const auto target = result.tools.find(key);
        if (target == result.tools.end())
            continue;
        ToolState& state = target->second;
        // The stored switch wins in both directions: a source tool saved as disabled stays
        // disabled although its default is on.
        state.enabled = stored.enabled;
        writeOver(state.values, stored.values);
        writeOver(state.options, stored.options);
        writeOver(state.flags, stored.flags);
    }

    // A stored crop without a source frame keeps none; only a recipe with no
    // crop at all gets the default one.
    if (const ToolState* storedCrop = state(ToolID::crop);
        storedCrop != nullptr && !storedCrop->options.contains("sourceFrame"))
        result.state(ToolID::crop)->options.erase("sourceFrame");
    return result;
}

void EditRecipe::validate() const
{
    if (version != currentVersion)
        throw RenderError("Unsupported settings version");
    // Option texts have no numeric range, so they are checked apart from the table walk below.
    OpticalDistortion::validate(*this);
    for (const auto& definition : ToolDefinitions::all()) {
        const ToolState* stored = state(definition.id);
        // A missing tool or slider is accepted, so a partial recipe can pass. A tool that is
        // present is checked even while disabled, so an out-of-range value in it still refuses the
        // recipe.
        if (stored == nullptr)
            continue;
        for (const auto& parameter : definition.parameters) {
            const auto found = stored->values.find(parameter.id);
            if (found != stored->values.end() && !parameter.range.contains(found->second))
                outOfRange(definition, parameter.title);
        }
        if (definition.id == ToolID::grain)
            validateGrainCanvas(definition, *stored);
    }
}

} // namespace orvel
