/*
 * Decides whether a file is RAW, reports the starting values of its adjustments, and renders it
 * with an edit recipe. isRaw gates the other two: metadata then describes the camera's own
 * development, and image turns recipe values into RawDevelopSettings for developRaw. Both get the
 * camera matrix from inspectRaw and use the rawmath conversions in opposite directions, metadata
 * from multipliers to temperature and tint, image from temperature and tint to multipliers.
 */
#include "OrvelVideo/render/sources/RawDevelopment.h"

#include "OrvelCore/recipe/ToolDefinitions.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/render/sources/PhotoDecoding.h"
#include "OrvelVideo/render/sources/RawDecoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace orvel {
namespace {

constexpr std::array<std::string_view, 15> rawExtensions = {
    "dng", "cr2", "cr3", "nef", "nrw", "arw", "srf", "sr2", "raf", "orf", "rw2", "rwl", "pef", "srw", "raw"};

// The keys our development honours; local contrast and local tone mapping
// are not offered.
constexpr std::array<std::string_view, 6> supportedKeys = {"temperature", "tint",  "exposure",
                                                           "shadowBias",  "boost", "sharpness"};

std::string lowerExtension(const std::filesystem::path& path)
{
    std::string ext = path.extension().string();
    if (!ext.empty() && ext.front() == '.')
        ext.erase(0, 1);
    // The lambda takes unsigned char because std::tolower is undefined for negative char values,
    // which non-ASCII names can contain.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

// A recipe value of the raw tool, checked against its parameter.
float rawValue(const EditRecipe& recipe, std::string_view key)
{
    const ParameterSpec* spec = RawDevelopment::definition().parameter(key);
    if (!spec)
        throw RenderError("Unknown RAW adjustment: " + std::string(key));
    // The parameter's default stands when the recipe has no state for the tool or the state lacks
    // this key.
    double value = spec->defaultValue;
    if (const ToolState* state = recipe.state(ToolID::raw)) {
        if (auto found = state->values.find(key); found != state->values.end())
            value = found->second;
    }
    // Out-of-range values raise an error here instead of being clamped as in metadata; NaN and
    // infinity are caught first.
    if (!std::isfinite(value) || !spec->range.contains(value))
        throw RenderError("RAW " + spec->title + " is outside its supported range.");
    return float(value);
}

} // namespace

const ToolDefinition& RawDevelopment::definition()
{
    return ToolDefinitions::raw();
}

bool RawDevelopment::isRaw(const std::filesystem::path& path)
{
    // A listed extension settles the matter without opening the file, so true does not promise
    // that LibRaw can read it.
    const std::string ext = lowerExtension(path);
    if (std::find(rawExtensions.begin(), rawExtensions.end(), ext) != rawExtensions.end())
        return true;
    const PhotoFormat format = sniffPhotoFormat(path);
    // These signatures are final and spare a LibRaw open. TIFF is left out because RAW files can
    // carry that signature.
    if (format == PhotoFormat::jpeg || format == PhotoFormat::png || format == PhotoFormat::heif)
        return false;
    try {
        return inspectRaw(path).has_value();
    } catch (const RenderError&) {
        return true; // LibRaw knows it; only its size is out of reach
    }
}

RawMetadata RawDevelopment::metadata(const std::filesystem::path& path)
{
    RawMetadata out;
    // Filled first so that every early return below still hands back a complete set of defaults,
    // with no capabilities added.
    for (const ParameterSpec& spec : definition().parameters)
        out.defaults[spec.id] = spec.defaultValue;
    if (!isRaw(path))
        return out;
    std::optional<RawCamera> camera;
    // inspectRaw throws for a picture beyond the size limits. Here that counts as having no camera
    // data, and the plain defaults are returned.
    try {
        camera = inspectRaw(path);
    } catch (const RenderError&) {
    }
    if (!camera)
        return out;

    // The camera's development: its recorded white balance, no exposure
    // change, no shadow bias, the full boost curve, no sharpening.
    std::map<std::string, double> cameraValues = {
        {"exposure", 0.0}, {"shadowBias", 0.0}, {"boost", 1.0}, {"sharpness", 0.0}};
    rawmath::Chromaticity white;
    // If no white can be derived, temperature and tint are left out of the map and keep the
    // parameter defaults set above.
    if (rawmath::whiteFor(camera->cameraFromXyz, camera->asShotMultipliers, white)) {
        const rawmath::WhiteBalance balance = rawmath::balanceOf(white);
        cameraValues["temperature"] = balance.temperature;
        cameraValues["tint"] = balance.tint;
    }
    for (const auto& [key, value] : cameraValues) {
        const ParameterSpec* spec = definition().parameter(key);
        // The derived white can lie outside what the parameter allows, so it is brought into the
        // range that rawValue checks against.
        if (spec && std::isfinite(value))
            out.defaults[key] = std::clamp(value, spec->range.lowerBound, spec->range.upperBound);
    }
    out.capabilities.insert(supportedKeys.begin(), supportedKeys.end());
    return out;
}

std::optional<FloatImage> RawDevelopment::image(const std::filesystem::path& path, const EditRecipe& recipe,
                                                std::optional<std::int64_t> maxDimension,
                                                bool cameraBaselineWhenDisabled)
{
    if (!isRaw(path))
        return std::nullopt;
    // An empty result means either that the file is not RAW or that the tool is off and no
    // baseline was requested. Failures are thrown instead, so callers can tell the cases apart.
    const bool enabled = recipe.enabled(ToolID::raw);
    if (!enabled && !cameraBaselineWhenDisabled)
        return std::nullopt;
    const std::optional<RawCamera> camera = inspectRaw(path);
    // Reached when the extension is listed but LibRaw does not recognise the content.
    if (!camera)
        throw RenderError(rawUndecodableMessage);

    RawDevelopSettings settings;
    if (maxDimension) {
        if (*maxDimension < 1)
            throw RenderError("Invalid RAW preview dimension");
        const std::int64_t longSide = std::max(camera->width, camera->height);
        // A 6000 x 4000 picture with a limit of 1500 gets scale 0.25 and develops to 1500 x 1000.
        // A limit above the long side leaves the scale at 1.
        if (longSide > 0)
            settings.scale = std::min(double(*maxDimension) / double(longSide), 1.0);
    }
    // With the tool disabled, the settings keep their initial values: camera white balance, no
    // exposure change, full boost and no sharpening.
    if (enabled) {
        // Under any other option the multipliers stay absent, which makes developRaw use the
        // camera's white balance, and stored temperature and tint values are not even checked.
        if (recipe.option(ToolID::raw, "whiteBalance") == "Custom") {
            const float temperature = rawValue(recipe, "temperature");
            const float tint = rawValue(recipe, "tint");
            const rawmath::Vector3 multipliers =
                rawmath::multipliersFor(camera->cameraFromXyz, rawmath::whiteOf({temperature, tint}));
            // A camera matrix that cannot neutralise this white keeps the
            // camera's own balance rather than producing a broken picture.
            if (std::all_of(multipliers.begin(), multipliers.end(),
                            [](double m) { return std::isfinite(m) && m > 0; }))
                settings.multipliers = multipliers;
        }
        // These reads may throw, so they come before the costly development starts.
        settings.exposure = rawValue(recipe, "exposure");
        settings.shadowBias = rawValue(recipe, "shadowBias");
        settings.boost = rawValue(recipe, "boost");
        settings.sharpness = rawValue(recipe, "sharpness");
    }
    return developRaw(path, settings);
}

} // namespace orvel
