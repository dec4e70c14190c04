/*
 * Writes a recipe project as JSON and reads it back. Encoding builds a whole JSON document in
 * memory, while decoding feeds the text through ProjectReader, whose child readers collect the
 * members before finish checks and assembles them. The result is set only after every check has
 * passed, so a refused project yields an exception and no partial value.
 */
#include "OrvelVideo/photomodel/RecipeProject.h"

#include "OrvelCore/support/AtomicFile.h"
#include "OrvelCore/support/JsonFields.h"
#include "OrvelCore/tables/FilmLUTError.h"
#include "OrvelVideo/photomodel/JsonDom.h"
#include "OrvelVideo/photomodel/StoredFiles.h"

#include <nlohmann/json.hpp>

namespace orvel {

namespace jf = jsonfields;
using nlohmann::json;

namespace {

const char* const unsupportedVersion = "Unsupported recipe version";
const char* const unsupportedPackage = "This recipe contains an unsupported profile-package version.";

// Routes each key to the child reader that holds its value. Packages go straight into their own
// reader because their tables are large; the recipe is collected as a DOM because decodeEditRecipe
// takes one.
class ProjectReader : public jsonsax::ObjectReader {
public:
    ProjectReader()
        : ObjectReader(""), version_(memberPath("formatVersion")), sourcePath_(memberPath("sourcePath")),
          recipe_(memberPath("recipe")), profiles_(memberPath("importedProfiles"), takePackage)
    {
    }
    std::optional<SavedProject> result;

protected:
    jsonsax::ValueReader& member(std::string_view key) override
    {
        if (key == "formatVersion")
            return version_;
        if (key == "sourcePath")
            return sourcePath_;
        if (key == "recipe")
            return recipe_;
        if (key == "importedProfiles")
            return profiles_;
        return skip();
    }
    void finish() override
    {
        // A present member turns into a null pointer and is passed over. When both are absent,
        // "formatVersion" is the one reported.
        for (const auto* missing :
             {version_.value ? nullptr : "formatVersion", recipe_.value ? nullptr : "recipe"})
            if (missing)
                throw JsonDecodeError(jf::describe(memberPath(missing)) + " is missing");
        // Tested before the recipe is decoded, so a project of another version is reported as such
        // and not as a malformed recipe.
        if (*version_.value != 1)
            throw FilmLUTError::invalid(unsupportedVersion);
        SavedProject project;
        project.formatVersion = *version_.value;
        project.sourcePath = sourcePath_.value;
        project.recipe = decodeEditRecipe(*recipe_.value, "recipe");
        project.importedProfiles = std::move(profiles_.items);
        for (const auto& package : project.importedProfiles)
            if (package.formatVersion != FilmProfilePackage::currentFormatVersion)
                throw FilmLUTError::invalid(unsupportedPackage);
        result = std::move(project);
    }

private:
    static FilmProfilePackage takePackage(FilmProfilePackageJsonReader& reader)
    {
        // Moving avoids a second copy of the tables.
        return std::move(*reader.result());
    }

    jsonsax::IntegerReader version_;
    jsonsax::StringReader sourcePath_;
    jsonsax::DomReader recipe_;
    jsonsax::ArrayReader<FilmProfilePackageJsonReader, FilmProfilePackage,
                         FilmProfilePackage (*)(FilmProfilePackageJsonReader&)>
        profiles_;
};

} // namespace

std::string encodeSavedProject(const SavedProject& project)
{
    json value = json::object();
    value["formatVersion"] = project.formatVersion;
    // An absent path leaves the key out instead of writing null.
    if (project.sourcePath)
        value["sourcePath"] = *project.sourcePath;
    value["recipe"] = encodeEditRecipe(project.recipe, "recipe");
    if (!project.importedProfiles.empty()) {
        json packages = json::array();
        for (const auto& package : project.importedProfiles)
            packages.push_back(filmProfilePackageToJson(package));
        value["importedProfiles"] = std::move(packages);
    }
    // The json type keeps object keys in a sorted map, which gives the key order; 2 is the indent.
    // The call throws if a string is not valid UTF-8.
    return value.dump(2);
}

void writeSavedProject(const SavedProject& project, const std::filesystem::path& url)
{
    // The text is complete before writing starts, so an encoding error leaves the existing file
    // untouched.
    writeFileAtomically(url, encodeSavedProject(project));
}

SavedProject decodeSavedProject(std::string_view text)
{
    ProjectReader reader;
    jsonsax::parse(text, reader);
    return std::move(*reader.result);
}

SavedProject readSavedProject(const std::filesystem::path& url)
{
    return decodeSavedProject(storedfiles::readRegular(url, storedfiles::documentLimit));
}

} // namespace orvel
