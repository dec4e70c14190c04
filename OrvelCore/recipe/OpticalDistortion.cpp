/*
 * Defines the optical tool's sliders and starting state, keeps its switches in step with slider
 * edits, and turns a recipe into the numbers the GPU pass reads. An edit is written to the recipe
 * first, then parameterDidChange() updates the sub-effect flag and the tool switch. For rendering,
 * validate() refuses unknown option texts, isActive() tells whether there is work, and uniforms()
 * packs the record. The functions keep no state of their own beyond the shared definition;
 * everything else comes from the recipe passed in.
 */
#include "OrvelCore/recipe/OpticalDistortion.h"

#include "OrvelCore/recipe/ToolProfile.h"
#include "OrvelCore/support/Errors.h"

#include <algorithm>
#include <string>

namespace orvel {

namespace {

constexpr std::string_view zoomKey = "zoom";
constexpr std::string_view geometryFlag = "geometryEnabled";
constexpr std::string_view blurFlag = "blurEnabled";
constexpr std::string_view chromaFlag = "chromaEnabled";

// N is deduced because the option lists differ in length, two or three entries.
template <std::size_t N> bool listed(const std::array<std::string_view, N>& list, std::string_view text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

} // namespace

const ToolDefinition& OpticalDistortion::definition()
{
    static const ToolDefinition definition = {ToolID::optical,
                                              "Optical Distortion",
                                              {
                                                  {"distortion", "Distortion", {-100, 100}, 0, 1},
                                                  {"zoom", "Frame scale, %", {100, 180}, 100, 1},
                                                  {"softness", "Edge softness", {0, 100}, 0, 1},
                                                  {"clearRadius", "Clear center, %", {0, 80}, 0, 1},
                                                  {"anisotropy", "Radial / Tangential", {-100, 100}, 0, 1},
                                                  {"chroma", "Color separation", {-100, 100}, 0, 1},
                                                  {"centerX", "Center X", {-30, 30}, 0, 1},
                                                  {"centerY", "Center Y", {-30, 30}, 0, 1},
                                              }};
    return definition;
}

ToolState OpticalDistortion::defaultState()
{
    ToolState state;
    for (const auto& parameter : definition().parameters)
        state.values.emplace(parameter.id, parameter.defaultValue);
    // The defaults are picked by position, so reordering a list in the header changes them. The
    // fringe model takes index 1, "Edge-weighted", while the other lists start at index 0.
    state.options = {
        {std::string(toolProfileOption), std::string(customToolProfile)},
        {"geometry", std::string(geometryModels[0])},
        {"blur", std::string(blurModels[0])},
        {"chromaModel", std::string(chromaModels[1])},
        {"colorPair", std::string(colorPairs[0])},
        {"edges", std::string(edgeModes[0])},
    };
    state.flags = {
        {std::string(geometryFlag), true}, {std::string(blurFlag), true}, {std::string(chromaFlag), true}};
    return state;
}

double OpticalDistortion::displayValue(double value, std::string_view key)
{
    // A stored frame scale of 120 shows as 20, and storedValue() turns 20 back into 120.
    return key == zoomKey ? value - 100.0 : value;
}

double OpticalDistortion::storedValue(double value, std::string_view key)
{
    return key == zoomKey ? value + 100.0 : value;
}

void OpticalDistortion::parameterDidChange(std::string_view key, EditRecipe& recipe)
{
    ToolState* state = recipe.state(ToolID::optical);
    if (state == nullptr)
        return;

    // The centre sliders count as blur controls here, although uniforms() places the centre in the
    // geometry vector. Moving one leaves the geometry flag alone.
    if (key == "distortion" || key == "zoom")
        state->flags[std::string(geometryFlag)] = true;
    else if (key == "softness" || key == "clearRadius" || key == "anisotropy" || key == "centerX" ||
             key == "centerY")
        state->flags[std::string(blurFlag)] = true;
    else if (key == "chroma")
        state->flags[std::string(chromaFlag)] = true;

    const auto& parameters = definition().parameters;
    // All sliders are compared again, not just the edited one, so returning the last changed
    // slider to its default switches the tool off. The new value must already be in the recipe,
    // since it is read from there.
    state->enabled = std::any_of(parameters.begin(), parameters.end(), [&](const ParameterSpec& parameter) {
        return recipe.value(ToolID::optical, parameter.id) != parameter.defaultValue;
    });
}

bool OpticalDistortion::isActive(const EditRecipe& recipe)
{
    if (!recipe.enabled(ToolID::optical))
        return false;
    const auto value = [&](std::string_view key) { return recipe.value(ToolID::optical, key); };
    const auto flag = [&](std::string_view key) { return recipe.flag(ToolID::optical, key); };
    // A sub-effect counts when its flag is on and its own amount is not neutral. Moving just
    // centerX to 10 enables the tool, yet this stays false because distortion, softness and chroma
    // are 0 and zoom is 100.
    return (flag(geometryFlag) && (value("distortion") != 0.0 || value("zoom") != 100.0)) ||
           (flag(blurFlag) && value("softness") > 0.0) || (flag(chromaFlag) && value("chroma") != 0.0);
}

void OpticalDistortion::validate(const EditRecipe& recipe)
{
    const ToolState* state = recipe.state(ToolID::optical);
    if (state == nullptr)
        return;
    const auto check = [&](std::string_view key, auto list) {
        const auto found = state->options.find(key);
        // An option that is absent passes, because uniforms() has a fallback for each one. The
        // list parameter is generic to accept arrays of either length.
        if (found != state->options.end() && !listed(list, found->second))
            throw RenderError("Optical Distortion: unsupported " + std::string(key));
    };
    check("geometry", geometryModels);
    check("blur", blurModels);
    check("chromaModel", chromaModels);
    check("colorPair", colorPairs);
    check("edges", edgeModes);
}

// Does not look at the tool's enabled switch; that test belongs to isActive(). Option texts that
// match no comparison below take the last branch, which gives the same codes as the defaults from
// defaultState().
OpticalDistortion::Uniforms OpticalDistortion::uniforms(const EditRecipe& recipe, RawPreviewQuality)
{
    // Stored doubles become 32-bit floats before any arithmetic.
    const auto value = [&](std::string_view key) {
        return static_cast<float>(recipe.value(ToolID::optical, key));
    };
    const auto option = [&](std::string_view key) { return recipe.option(ToolID::optical, key); };
    const float softness = value("softness");

    const bool geometryOn = recipe.flag(ToolID::optical, geometryFlag);
    const bool blurOn = recipe.flag(ToolID::optical, blurFlag) && softness > 0.0f;
    const bool fringeOn = recipe.flag(ToolID::optical, chromaFlag);

    Uniforms record{};
    // Distortion 50 becomes 0.5 and zoom 120 becomes 1.2. The max keeps the scale at 1 or more,
    // also when zoom is missing and reads 0. The centre sliders map 0 to 0.5, the middle of the
    // frame, and their limits of -30 and 30 to 0.35 and 0.65.
    record.geometry = {geometryOn ? value("distortion") / 100.0f : 0.0f,
                       geometryOn ? std::max(value("zoom") / 100.0f, 1.0f) : 1.0f,
                       value("centerX") / 200.0f + 0.5f, value("centerY") / 200.0f + 0.5f};
    // Softness 50 gives a blur amount of 6. Clear radius and anisotropy are written even with blur
    // off, where the zero amount and the zero blur mode mark it as disabled.
    record.blur = {blurOn ? softness * 0.12f : 0.0f, value("clearRadius") / 100.0f,
                   value("anisotropy") / 100.0f, option("chromaModel") == "Radial" ? 1.0f : 3.0f};

    const std::string pair = option("colorPair");
    const float fringe = fringeOn ? value("chroma") * 0.12f : 0.0f;
    // The last three numbers are the colour weights; the fringe amount in front keeps the slider's
    // sign, so -100 gives -12.
    if (pair == "Blue / Yellow")
        record.chroma = {fringe, 0.0f, 0.0f, 1.0f};
    else if (pair == "Red / Blue")
        record.chroma = {fringe, 1.0f, 0.0f, -1.0f};
    else
        record.chroma = {fringe, 1.0f, 0.0f, 0.0f};

    const std::string edges = option("edges");
    // Code 0 means off for geometry and blur, so their models count from 1. Edges have no off
    // state, and there 0 stands for "Reflect".
    record.modes = {geometryOn ? (option("geometry") == "Wide-angle" ? 2u : 1u) : 0u,
                    blurOn ? (option("blur") == "Astigmatism" ? 2u : 1u) : 0u,
                    edges == "Clamp"   ? 1u
                    : edges == "Black" ? 2u
                                       : 0u,
                    128u};
    return record;
}

} // namespace orvel
