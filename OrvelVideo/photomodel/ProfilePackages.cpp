/*
 * Compares film profile packages, links them to the recipes that name them, and loads them from
 * disk. A recipe refers to a package by the text of its identifier in the "profileID" option of
 * the film and print tools, so lookup and renaming go through that text. Loading opens a bounded
 * regular file, parses it into a package and then tests the format version.
 */
#include "OrvelVideo/photomodel/ProfilePackages.h"

#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/support/FileRead.h"
#include "OrvelVideo/photomodel/StoredFiles.h"

#include <cstring>

namespace orvel::profilepackages {

bool sameLUT(const FilmLUT& a, const FilmLUT& b)
{
    if (a.size() != b.size() || a.domainMin() != b.domainMin() || a.domainMax() != b.domainMax() ||
        a.nativeSampling() != b.nativeSampling())
        return false;
    // Tables that share one buffer are equal without walking their entries.
    if (a.sharedRgba() == b.sharedRgba())
        return true;
    // Element-wise float equality (so 0 equals −0 and NaN never matches),
    // as the stored entries compare.
    const auto& x = a.rgba();
    const auto& y = b.rgba();
    if (x.size() != y.size())
        return false;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (x[i] != y[i])
            return false;
    return true;
}

bool sameTables(const FilmProfilePackage& a, const FilmProfilePackage& b, bool compareFormatVersion)
{
    // Presence is compared separately because the effective tables fall back to the normal one: a
    // package without an under table would otherwise equal one whose under table repeats the
    // normal table.
    if (a.title != b.title || a.under.has_value() != b.under.has_value() ||
        a.over.has_value() != b.over.has_value())
        return false;
    if (compareFormatVersion && a.formatVersion != b.formatVersion)
        return false;
    return sameLUT(a.normal, b.normal) && sameLUT(a.effectiveUnder(), b.effectiveUnder()) &&
           sameLUT(a.effectiveOver(), b.effectiveOver());
}

std::set<std::string> referencedIDs(const EditRecipe& recipe)
{
    std::set<std::string> ids;
    // An empty option adds no identifier, and the set keeps one entry when both tools name the
    // same profile.
    for (const auto tool : {ToolID::film, ToolID::print})
        if (auto id = recipe.option(tool, "profileID"); !id.empty())
            ids.insert(std::move(id));
    return ids;
}

std::vector<FilmProfilePackage> referencedPackages(const EditRecipe& recipe,
                                                   const std::vector<FilmProfilePackage>& packages)
{
    const auto ids = referencedIDs(recipe);
    std::vector<FilmProfilePackage> kept;
    for (const auto& package : packages)
        if (ids.count(package.identifier.text()))
            kept.push_back(package);
    return kept;
}

void renameProfileID(EditRecipe& recipe, const Uuid& from, const Uuid& to)
{
    // Only an existing option equal to the old identifier is rewritten; a tool without state or
    // without the option gains nothing.
    for (const auto tool : {ToolID::film, ToolID::print})
        if (auto* state = recipe.state(tool))
            if (const auto option = state->options.find("profileID");
                option != state->options.end() && option->second == from.text())
                option->second = to.text();
}

FilmProfilePackage load(const std::filesystem::path& path)
{
    return load(path, storedfiles::openRegular(path, storedfiles::documentLimit));
}

FilmProfilePackage load(const std::filesystem::path& path, std::unique_ptr<storedfiles::RegularFile> file)
{
    const auto text = storedfiles::readRegular(path, std::move(file), storedfiles::documentLimit);
    FilmProfilePackageJsonReader reader;
    jsonsax::parse(text, reader);
    if (reader.result()->formatVersion != FilmProfilePackage::currentFormatVersion)
        throw FilmLUTError::invalid("Эта версия пакета профиля пока не поддерживается.");
    // The package is moved out of the reader, which is about to be destroyed.
    return std::move(*reader.result());
}

} // namespace orvel::profilepackages
