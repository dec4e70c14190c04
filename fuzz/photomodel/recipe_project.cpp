/*
 * Decodes the input as a project, checks its version numbers and recipe, then encodes and decodes
 * it again to compare the results; the three caught error types count as refusals.
 */
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/JsonFields.h"
#include "OrvelCore/tables/FilmLUTError.h"
#include "OrvelVideo/photomodel/RecipeProject.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// A recipe project file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    try {
        const auto project = orvel::decodeSavedProject(input);
        if (project.formatVersion != 1)
            std::abort();
        for (const auto& package : project.importedProfiles)
            if (package.formatVersion != 1)
                std::abort();
        // Runs before the round trip, so a recipe it throws on is not encoded.
        project.recipe.validate();
        // What is written reads back the same.
        const auto again = orvel::decodeSavedProject(orvel::encodeSavedProject(project));
        // Recipe and source path are compared by value, the imported profiles by count alone.
        if (again.recipe != project.recipe || again.sourcePath != project.sourcePath ||
            again.importedProfiles.size() != project.importedProfiles.size())
            std::abort();
    } catch (const orvel::JsonDecodeError&) {
    } catch (const orvel::RenderError&) {
    } catch (const orvel::FilmLUTError&) {
    }
    return 0;
}
