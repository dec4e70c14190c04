// The overscan pass: the picture placed inside a film gate of the chosen
// family and shape, with perforation strips beside it, and the mask of the
// picture area.
#include "OrvelCore/damage/DamagePipeline.h"
#include "OrvelCore/damage/NativeDamageGeneration.h"

#include <cmath>

namespace orvel {
namespace {

using NativeOverscanAssemblyPlan::Crop;
using NativeOverscanAssemblyPlan::Size;

// Seeds of the overscan pass differ from the damage pass's for equal keys.
constexpr std::uint32_t overscanSeedMix = 0x9E3779B9u;
// Indexes are drawn from 0 to 9 however many images are stored; the store folds them into the real
// count.
constexpr std::int32_t variantDraws = 10;

// An option that is present but empty counts as missing too.
std::string optionOr(const ToolState& tool, const char* key, const char* fallback)
{
    auto found = tool.options.find(key);
    return found == tool.options.end() || found->second.empty() ? fallback : found->second;
}

// Values are read as double and narrowed; a value that is not finite, before
// or after narrowing, counts as missing.
float valueOr(const ToolState& tool, const char* key, float fallback)
{
    auto found = tool.values.find(key);
    if (found == tool.values.end())
        return fallback;
    const float value = static_cast<float>(found->second);
    return std::isfinite(value) ? value : fallback;
}

Size sizeOf(const gpu::ImageRef& image)
{
    return {static_cast<std::int64_t>(image->width()), static_cast<std::int64_t>(image->height())};
}

} // namespace

// Accepts a display title, matched exactly, or an asset style name such as "film_gate_neat_sharp",
// which becomes "neat_sharp". Other text comes back lowercased and is left for
// DamageAssetStore::gate() to refuse.
std::string DamagePipeline::gateShapeName(std::string_view option)
{
    static const std::pair<std::string_view, std::string_view> titles[] = {{"Neat Normal", "neat_normal"},
                                                                           {"Neat Sharp", "neat_sharp"},
                                                                           {"Neat Rounded", "neat_rounded"},
                                                                           {"OFF", "empty"}};
    for (const auto& [title, shape] : titles)
        if (option == title)
            return std::string(shape);
    std::string shape(option);
    constexpr std::string_view prefix = "film_gate_";
    // The search resumes at the point of removal rather than after it, so prefixes that follow
    // each other directly are all removed.
    for (auto at = shape.find(prefix); at != std::string::npos; at = shape.find(prefix, at))
        shape.erase(at, prefix.size());
    // Lowercases A to Z by hand, which keeps the result independent of the locale.
    for (char& c : shape)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return shape;
}

// Resolves the recipe into everything applyOverscan() needs without recording GPU work. The order
// matters: the family selects the geometry and the images, and the plan can be made once the gate
// image and its size are known.
DamagePipeline::OverscanSelection DamagePipeline::selectOverscan(const EditRecipe& recipe, Size picture) const
{
    // Static, so the reference taken below stays valid when the recipe has no overscan state;
    // every setting then gets its default.
    static const ToolState none;
    const ToolState* found = recipe.state(ToolID::overscan);
    const ToolState& tool = found ? *found : none;
    OverscanSelection s;

    // Either the id or the display title of a family is accepted, and an unknown value ends at the
    // same 35mm family as a missing one.
    const std::string gateType = optionOr(tool, "gateType", "film_gates_academy_super_35mm_137");
    const auto& families = DamageAssetStore::gateFamilies();
    auto family = std::find_if(families.begin(), families.end(),
                               [&](const auto& f) { return f.id == gateType || f.title == gateType; });
    if (family == families.end())
        family = std::find_if(families.begin(), families.end(),
                              [](const auto& f) { return f.title == "Super 35mm 1.37:1"; });
    s.gateFamily = *family;
    // The catalog and the built-in family list are joined by id. A family without geometry cannot
    // be planned, so this throws instead of substituting another.
    auto geometry = std::find_if(overscanFamilies_.begin(), overscanFamilies_.end(),
                                 [&](const auto& f) { return f.id == s.gateFamily.id; });
    if (geometry == overscanFamilies_.end())
        throw Failure("Missing Overscan geometry");
    s.geometryFamily = *geometry;

    s.shape = gateShapeName(optionOr(tool, "gateShape", "neat_normal"));
    const std::string perforationMode = optionOr(tool, "perforationMode", "Negative");
    auto& settings = s.settings;
    settings.scale = valueOr(tool, "scale", 0);
    settings.lensZoom = valueOr(tool, "lensZoom", 100);
    settings.offsetX = valueOr(tool, "offsetX", 0);
    settings.offsetY = valueOr(tool, "offsetY", 0);
    settings.gateDefocus = valueOr(tool, "gateDefocus", 0);
    settings.exposure = valueOr(tool, "exposure", 0);
    settings.horizontal = optionOr(tool, "orientation", "Vertical") == "Horizontal";
    auto flip = tool.flags.find("flip");
    settings.flip = flip != tool.flags.end() && flip->second;
    settings.perforationsOff = perforationMode == "OFF";
    // Any mode other than "OFF" and "Positive" acts as negative. With "OFF" the negative strips
    // are still loaded, but their opacity is 0.
    settings.positivePerforations = perforationMode == "Positive";

    // Seeding from the recipe makes repeated renders pick the same images. The three draws must
    // keep their order, or existing recipes would change their look.
    NativeDamageMT64 rng(static_cast<std::uint32_t>(seed(recipe, ToolID::overscan)) ^ overscanSeedMix);
    s.gateIndex = rng.closedInt(0, variantDraws - 1);
    s.leftStripIndex = rng.closedInt(0, variantDraws - 1);
    s.rightStripIndex = rng.closedInt(0, variantDraws - 1);
    // Steps to the next index, with 9 wrapping to 0, so the sides get different indexes. They can
    // still share an image when few are stored: with 5 strips, 3 and 8 both fold to 3.
    if (s.rightStripIndex == s.leftStripIndex)
        s.rightStripIndex = (s.leftStripIndex + 1) % variantDraws;

    // The plan needs this gate's pixel size, so the lookup comes first. Without a viewport, the
    // full canvas is the picture itself.
    s.gate = store_.gate(s.gateFamily, s.shape, s.gateIndex);
    s.plan = NativeOverscanGeometry::make(s.geometryFamily, picture, std::nullopt,
                                          {s.gate.width, s.gate.height}, settings);
    const bool negative = !settings.positivePerforations;
    s.leftStrip = store_.perforation(s.gateFamily, negative, s.leftStripIndex);
    s.rightStrip = store_.perforation(s.gateFamily, negative, s.rightStripIndex);
    return s;
}

OverscanRenderResult DamagePipeline::applyOverscan(const gpu::ImageRef& source, const EditRecipe& recipe,
                                                   gpu::CommandList& list, const OverscanVignette& vignette)
{
    // Cleared before anything can return or throw, so a disabled or failed pass does not leave the
    // mask of an earlier picture behind.
    currentMask_.reset();
    if (!recipe.enabled(ToolID::overscan))
        return {source, nullptr};
    if (source->width() < 4 || source->height() < 4)
        throw Failure("Overscan requires a crop of at least 4 × 4 pixels");
    const OverscanSelection s = selectOverscan(recipe, sizeOf(source));
    const NativeOverscanGeometry::Plan& plan = s.plan;

    // The gate at its planned size, mirrored when flipped, defocused, and
    // cut into the four pieces the assembler lays out again.
    auto gate = resize(store_.texture(s.gate), plan.resampledGate, std::nullopt, list);
    // Mirrored before the cut, so the planned pieces apply to the flipped image.
    if (s.settings.flip)
        gate = geometry(gate, std::nullopt, 0, true, list);
    // Blurred as a whole before cutting; blurring the pieces separately would treat every cut as
    // an image border and could show seams.
    const auto blurred = fastBlur(gate, plan.defocusRadius, 1, list);
    std::vector<gpu::ImageRef> pieces;
    // The order left, right, top, bottom is what pieces[0] to pieces[3] stand for in the assembly
    // below.
    for (const Crop& piece :
         {plan.fourPieces.left, plan.fourPieces.right, plan.fourPieces.top, plan.fourPieces.bottom})
        pieces.push_back(geometry(blurred, piece, 0, false, list));

    // Strips as high as the resampled gate, softened a little.
    const std::int64_t stripHeight = plan.resampledGate.height;
    // Scales a strip to the gate's height and keeps its proportions: 300 x 2254 at a height of
    // 1127 becomes 150 x 1127. An equal height keeps the stored width and avoids rounding.
    auto strip = [&](const DamageAssetStore::Asset& asset) {
        const Size size = asset.height == stripHeight
                              ? Size{asset.width, stripHeight}
                              : Size{static_cast<std::int64_t>(std::floor(static_cast<float>(stripHeight) /
                                                                          static_cast<float>(asset.height) *
                                                                          static_cast<float>(asset.width))),
                                     stripHeight};
        auto resized = resize(store_.texture(asset), size, std::nullopt, list);
        return fastBlur(resized, plan.fixedPerforationBlurRadius, 0, list);
    };
    const auto leftStrip = strip(s.leftStrip);
    const auto rightStrip = strip(s.rightStrip);

    // Assembly of the frame and its mask.
    const auto frameImage = texture(plan.resampledGate.width, plan.resampledGate.height, blurred->format());
    const auto frameMask = texture(plan.resampledGate.width, plan.resampledGate.height, blurred->format());
    const bool positive = s.settings.positivePerforations;
    // The sides are passed as the family stores them, because uniforms() does the flip exchange
    // itself. The plan's perforation opacities are already exchanged, so feeding those in would
    // swap them twice.
    const auto uniforms = NativeOverscanAssemblyPlan::uniforms(
        plan.resampledGate, sizeOf(rightStrip),
        positive ? s.geometryFamily.positiveLeft : s.geometryFamily.negativeLeft,
        positive ? s.geometryFamily.positiveRight : s.geometryFamily.negativeRight, s.settings.flip,
        s.settings.perforationsOff, s.settings.exposure, s.geometryFamily.exposureBias);
    {
        auto encoded = encoder(
            "orvelOverscanAssemble",
            {frameImage, pieces[0], pieces[1], pieces[2], pieces[3], leftStrip, rightStrip, frameMask}, list);
        encoded.dispatch.setRecord(uniforms.float32Values(), 0);
        finish(encoded, frameImage);
    }
    const auto croppedImage = geometry(frameImage, plan.assembledFrameCrop, 0, false, list);
    // Uses the same rectangle as the image, so the mask keeps matching the frame pixel for pixel.
    const auto croppedMask = geometry(frameMask, plan.assembledFrameCrop, 0, false, list);

    // The picture in the gate's orientation, scaled and shifted into the
    // opening, then vignetted by the engine.
    const auto turned =
        geometry(source, std::nullopt, static_cast<std::uint32_t>(plan.preRotationMode), false, list);
    auto placed =
        texture(std::int64_t(turned->width()), std::int64_t(turned->height()), gpu::PixelFormat::rgba32Float);
    {
        // The shift is a fraction of the picture and not a pixel count, as planned in
        // photoTranslation.
        const float transform[4] = {plan.photoLensZoom, 0.0f, plan.photoTranslation.x,
                                    plan.photoTranslation.y};
        auto encoded = encoder("orvelNativePhotoTransform", {turned, placed}, list);
        encoded.dispatch.setRecord(transform, 0);
        finish(encoded, placed);
    }
    // The callback is optional and its result replaces the placed picture. It runs before the
    // overlay, so the frame is drawn over the vignette and is not darkened by it.
    if (vignette)
        placed = vignette(placed, plan);

    // The frame over the picture, and over plain white for the mask.
    const float overlay[6] = {1.0f, 0.0f, 0.0f, 0.0f, plan.overlayOffset.x, plan.overlayOffset.y};
    // Draws a frame over a picture at the size of the placed one. It takes the fractional overlay
    // offset, so a frame one pixel wider than the canvas sits at -0.5 instead of being pushed to
    // one side.
    auto overlaid = [&](const gpu::ImageRef& picture, const gpu::ImageRef& frame) {
        auto output = texture(std::int64_t(placed->width()), std::int64_t(placed->height()),
                              gpu::PixelFormat::rgba32Float);
        auto encoded = encoder("orvelOverscanOverlay", {picture, output, frame}, list);
        encoded.dispatch.setRecord(overlay, 0);
        finish(encoded, output);
        return output;
    };
    const auto image = overlaid(placed, croppedImage);
    // The same kernel and offset as for the image, so the mask lines up with the visible opening.
    const auto mask = overlaid(white_, croppedMask);

    // Undoes the turn made before placing, for the image and the mask alike, so that both match
    // the source's orientation.
    const auto back = static_cast<std::uint32_t>(plan.postRotationMode);
    OverscanRenderResult result{geometry(image, std::nullopt, back, false, list),
                                geometry(mask, std::nullopt, back, false, list)};
    // Stored last, once the whole pass has been recorded without a failure.
    currentMask_ = result.mask;
    return result;
}

} // namespace orvel
