#pragma once

#include "OrvelCore/tables/FilmProfilePackage.h"
#include "OrvelVideo/photomodel/StoredFiles.h"

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace orvel {

struct EditRecipe;

namespace profilepackages {

// Two tables hold the same colours: equal size, domain and sampling mode and
// exactly equal entries. Titles and texture identities do not count.
bool sameLUT(const FilmLUT& a, const FilmLUT& b);

// Two packages hold the same tables under the same title (each missing
// under or over table standing for the normal one, and present in both or
// in neither). The identifier never counts, the format version only when
// asked for.
bool sameTables(const FilmProfilePackage& a, const FilmProfilePackage& b, bool compareFormatVersion = false);

// The identifiers a recipe names: the film and print tools' "profileID"
// options (a missing option names nothing).
std::set<std::string> referencedIDs(const EditRecipe& recipe);

// The packages of `packages` that the recipe names, in their order.
std::vector<FilmProfilePackage> referencedPackages(const EditRecipe& recipe,
                                                   const std::vector<FilmProfilePackage>& packages);

// Rewrites the film and print "profileID" options that name `from` to `to`.
void renameProfileID(EditRecipe& recipe, const Uuid& from, const Uuid& to);

// Reads a ".orvelprofile" file: a regular file, bounded, streamed. Refuses
// any format version but 1 with the package reader's own message. Throws
// FileReadError, JsonDecodeError or FilmLUTError.
FilmProfilePackage load(const std::filesystem::path& path);
// The same from a file already opened with storedfiles::openRegular.
FilmProfilePackage load(const std::filesystem::path& path, std::unique_ptr<storedfiles::RegularFile> file);

} // namespace profilepackages
} // namespace orvel
