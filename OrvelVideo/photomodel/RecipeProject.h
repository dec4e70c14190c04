#pragma once

#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/tables/FilmProfilePackage.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

// A recipe project (".orvellab"): one recipe, the photograph it was made on
// and the imported profile packages it needs.
struct SavedProject {
    std::int64_t formatVersion = 1;
    std::optional<std::string> sourcePath;
    EditRecipe recipe;
    // Left out of the file when empty.
    std::vector<FilmProfilePackage> importedProfiles;
};

// Pretty-printed JSON with sorted keys.
std::string encodeSavedProject(const SavedProject& project);
// Writes the project atomically.
void writeSavedProject(const SavedProject& project, const std::filesystem::path& url);
// Decodes a project streamed (embedded tables run to tens of megabytes):
// "formatVersion" and "recipe" required, "sourcePath" and
// "importedProfiles" optional, other keys ignored. Refuses a format version
// but 1 ("Unsupported recipe version") and a package of another version
// ("This recipe contains an unsupported profile-package version.") with
// FilmLUTError; decoding errors are JsonDecodeError.
SavedProject decodeSavedProject(std::string_view text);
// Reads a project from a regular file of bounded size.
SavedProject readSavedProject(const std::filesystem::path& url);

} // namespace orvel
