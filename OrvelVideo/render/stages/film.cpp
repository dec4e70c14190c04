/*
 * Applies a film or print profile's three tables to an image with one of two kernels. The tables'
 * textures come from the engine's lutCache, which is first cleared of this tool's other profiles,
 * and one flag tells whether all tables can be sampled natively. That flag decides the kernel and,
 * with it, which of two parameter records is built from the recipe. Both records take the exposure
 * from the same slider, chosen by tool.
 */
#include "OrvelVideo/render/stages/film.h"

#include "OrvelCore/gpu/LutImages.h"
#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/render/engine/PrimitiveRecords.h"
#include "OrvelVideo/render/engine/RenderEngine.h"

#include <cmath>

namespace orvel::render {

namespace {

const char* exposureKey(ToolID tool)
{
    return tool == ToolID::print ? "targetWhite" : "pushPull";
}

float exposureOf(const EditRecipe& recipe, ToolID tool)
{
    return static_cast<float>(recipe.value(tool, exposureKey(tool)));
}

// Holds every table's identity beside the profile id, so a table that changes under the same
// profile gets a new key and not the old texture.
std::string keyBase(ToolID tool, const std::string& profileID, const std::vector<FilmLUT>& luts)
{
    std::string key = std::string(identifier(tool)) + "-" + profileID;
    for (const FilmLUT& lut : luts)
        key += "-" + lut.textureIdentity().text();
    return key;
}

gpu::ImageRef tableTexture(RenderEngine& engine, const FilmLUT& lut, const std::string& key)
{
    if (const auto found = engine.lutCache.find(key); found != engine.lutCache.end())
        return found->second;
    gpu::LutImageMaker maker(*engine.device);
    const auto texture = lut.makeTexture(maker);
    // The cast gives null both for a missing texture and for one of another type. The throw comes
    // before the cache is written, so a failure leaves no entry behind.
    const auto* image = dynamic_cast<const gpu::LutImage*>(texture.get());
    if (!image)
        throw FilmLUTError::allocation();
    engine.lutCache[key] = image->image();
    return image->image();
}

} // namespace

// filmTextures builds the same text from its own prefix and the index, so a change to the form
// here must be made there too.
std::string lutCacheKey(ToolID tool, const std::string& profileID, const std::vector<FilmLUT>& luts,
                        int index)
{
    return keyBase(tool, profileID, luts) + "-" + std::to_string(index);
}

RecoveredFilmParameters recoveredFilmParameters(const EditRecipe& recipe, ToolID tool)
{
    const bool isFilm = tool == ToolID::film;
    const float v = exposureOf(recipe, tool);
    const std::string paper = recipe.option(ToolID::print, "profileID");
    // An empty id, "linear" and this one paper count as plain; for them the film record asks for
    // no paper compensation.
    const bool plainPaper = paper.empty() || paper == "linear" || paper == "kodak:endura-glossy:paper";
    RecoveredFilmParameters record;
    record.opacity = 1.0f;
    record.isoIndex = v;
    // A bell curve that is the same for either sign of v: 1 at v = 0, about 0.61 at 0.5 and about
    // 0.14 at 1.
    record.mixingOpacity = std::exp(v * -2.0f * v);
    record.compressionEnabled = isFilm && recipe.flag(ToolID::film, "legacyCompression") ? 1 : 0;
    record.compressionImpact =
        static_cast<float>(recipe.value(ToolID::film, "legacyCompressionImpact")) / 100.0f;
    // Like the compression flag, this is set for the film tool alone; the print tool gets 0
    // whatever the paper.
    record.compensatePaper = isFilm && !plainPaper ? 1 : 0;
    return record;
}

PortableFilmUniforms portableFilmUniforms(const EditRecipe& recipe, ToolID tool,
                                          const std::vector<FilmLUT>& luts)
{
    PortableFilmUniforms record{};
    // The record starts zeroed, so with fewer than three tables the remaining domains stay 0.
    for (std::size_t i = 0; i < 3 && i < luts.size(); ++i) {
        const auto& lo = luts[i].domainMin();
        const auto& hi = luts[i].domainMax();
        record.domains[i] = {lo[0], lo[1], lo[2], 0.0f, hi[0], hi[1], hi[2], 0.0f};
    }
    record.exposure = exposureOf(recipe, tool);
    return record;
}

FilmTextures filmTextures(RenderEngine& engine, const EditRecipe& recipe, const std::vector<FilmLUT>& luts,
                          ToolID tool)
{
    // Only the current profile's textures stay for this tool; the other
    // tool's are left alone.
    const std::string profileID = recipe.option(tool, "profileID");
    // The closing hyphen ends the last identity, so a key whose identity merely begins with the
    // same text does not count as current.
    const std::string base = keyBase(tool, profileID, luts) + "-";
    const std::string toolPrefix = std::string(identifier(tool)) + "-";
    // Runs before the lookups below, so entries of the current profile survive and are found
    // again, while textures of a changed profile do not pile up.
    std::erase_if(engine.lutCache, [&](const auto& entry) {
        return entry.first.starts_with(toolPrefix) && !entry.first.starts_with(base);
    });

    FilmTextures textures;
    // Reads three tables without checking the count; film returns early when there are fewer.
    for (int i = 0; i < 3; ++i)
        textures.tables[static_cast<std::size_t>(i)] =
            tableTexture(engine, luts[static_cast<std::size_t>(i)], base + std::to_string(i));
    // One table that cannot be sampled natively turns the flag off for all three, since a single
    // kernel handles them together.
    for (const FilmLUT& lut : luts)
        textures.native = textures.native && lut.nativeSampling();
    return textures;
}

gpu::ImageRef film(RenderEngine& engine, const gpu::ImageRef& texture, const EditRecipe& recipe,
                   const std::vector<FilmLUT>& luts, ToolID tool, gpu::CommandList& command)
{
    if (luts.size() < 3)
        return texture;
    const auto [tables, native] = filmTextures(engine, recipe, luts, tool);

    gpu::ImageRef output =
        engine.texture(static_cast<std::int64_t>(texture->width()),
                       static_cast<std::int64_t>(texture->height()), gpu::PixelFormat::rgba32Float);
    const std::string name = native ? "orvelApplyRecoveredFilmProfile" : "orvelPortableFilm";
    gpu::Dispatch& pass = engine.dispatch(name, command);
    pass.setImage(texture, 0)
        .setImage(output, 1)
        .setImage(tables[0], 2)
        .setImage(tables[1], 3)
        .setImage(tables[2], 4);
    // The two kernels expect different layouts in buffer 0, so the record has to follow the same
    // flag as the kernel name.
    if (native)
        pass.setRecord(recoveredFilmParameters(recipe, tool), 0);
    else
        pass.setRecord(portableFilmUniforms(recipe, tool, luts), 0);
    const gpu::Kernel& kernel = engine.pipelines.at(name);
    if (takesPixelRuns(name)) {
        // Groups of one row: the portable pass's body (two table samples a
        // run) measured markedly slower in groups of several rows.
        pass.threads(pixelRunGrid(output->width(), output->height()), {4 * kernel.threadExecutionWidth(), 1});
    } else {
        pass.threads({output->width(), output->height(), 1}, kernel.standardGroup());
    }
    return output;
}

} // namespace orvel::render
