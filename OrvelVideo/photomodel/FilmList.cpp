/*
 * Builds the lists of film looks from native catalogues, JSON resources, built-in looks, imported
 * packages and user presets, and turns a chosen tile into an editable recipe. The installers fill
 * the tiles, pop-up entries, recipes and tables under shared text ids; preparedRecipe(),
 * validateProfiles() and referencedPackages() later look those ids up. An imported package whose
 * identifier is taken by other content gets a new one, and the renames noted per user preset are
 * applied whenever that preset's recipe is prepared.
 */
#include "OrvelVideo/photomodel/FilmList.h"

#include "OrvelCore/recipe/OpticalDistortion.h"
#include "OrvelCore/support/JsonFields.h"
#include "OrvelCore/tables/BuiltinLooks.h"
#include "OrvelCore/tables/FilmLUTError.h"
#include "OrvelVideo/photomodel/PresetStore.h"
#include "OrvelVideo/photomodel/ProfilePackages.h"
#include "OrvelVideo/photomodel/StoredFiles.h"

#include <algorithm>

namespace orvel {
namespace {

namespace jf = jsonfields;
using nlohmann::json;

const char* const nativeFilmDetail = "Installed film profile \u00b7 64\u00b3 \u00b7 \u22122 / 0 / +2 EV";
const char* const nativePrintDetail = "Native 64\u00b3 exposure profile";

// Turns every read failure into nullopt, so a missing or unreadable resource is simply an absent
// catalogue to installBuiltins().
std::optional<std::string> readResource(const std::filesystem::path& file)
{
    try {
        return storedfiles::readRegular(file, storedfiles::recordLimit);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Copies the current recipe's entry for the tool, or removes the result's
// when the current recipe has none.
void carryOver(EditRecipe& result, const EditRecipe& current, ToolID tool)
{
    // Erasing matters as much as copying: without it, a tool the photograph does not have would
    // come in from the preset.
    const auto key = std::string(identifier(tool));
    if (const auto* state = current.state(tool))
        result.tools.insert_or_assign(key, *state);
    else
        result.tools.erase(key);
}

} // namespace

// It is all or nothing: one recipe that fails to decode throws out of the loop, and the caller
// gets none of the others.
std::map<std::string, EditRecipe, std::less<>> decodeFactoryRecipes(std::string_view text)
{
    const auto document = jf::parse(text, filmlist::factoryRecipesName);
    jf::object(document, "");
    std::map<std::string, EditRecipe, std::less<>> recipes;
    for (const auto& [id, recipe] : document.items())
        recipes.insert_or_assign(id, recipe.get<EditRecipe>());
    return recipes;
}

std::vector<FactoryVariant> decodeFactoryVariants(std::string_view text)
{
    const auto document = jf::parse(text, filmlist::factoryVariantsName);
    jf::array(document, "");
    std::vector<FactoryVariant> variants;
    for (std::size_t i = 0; i < document.size(); ++i) {
        const jf::ObjectReader entry(document[i], std::to_string(i));
        variants.push_back(FactoryVariant{entry.string("id"), entry.string("name"), entry.string("profileID"),
                                          entry.member("recipe").get<EditRecipe>()});
    }
    return variants;
}

namespace filmlist {

// The black-and-white test comes first, so an entry with both colorType 1 and filmType 1 is "Black
// & White". Any value other than 1 in both fields ends as "Color Negative".
std::string filmCategory(const NativeProfileEntry& entry)
{
    if (entry.colorType == 1)
        return "Black & White";
    if (entry.filmType == 1)
        return "Color Positive";
    return "Color Negative";
}

bool alwaysAvailable(std::string_view id)
{
    return id == "original" || id == "linear" || id == "cineon" || id == "kodak:endura-glossy:paper";
}

// The preset's id is given twice: as the tile's id and as userPresetID, the field that sends
// preparedRecipe() to the stored recipe instead of the factory ones. The profile id is the one its
// film tool names.
PresetItem userPresetItem(const UserPreset& preset)
{
    const auto id = preset.id.text();
    return PresetItem{id, preset.name, std::string(userPresetCategory),
                      preset.recipe.option(ToolID::film, "profileID"), id};
}

ProfileItem importedProfileItem(const FilmProfilePackage& package)
{
    const auto size = std::to_string(package.normal.size());
    const auto detail =
        package.hasExposureSamples()
            ? "Imported exposure profile \u00b7 " + size + "\u00b3 \u00b7 \u22122 / 0 / +2 EV samples"
            : "Imported 3D LUT \u00b7 " + size + "\u00b3 \u00b7 No Push/Pull exposure samples";
    return ProfileItem{package.identifier.text(), package.title, std::string(importedCategory), detail};
}

// One key serves as tile id and profile id, and the empty userPresetID makes preparedRecipe() take
// the factory path for it.
PresetItem importedPresetItem(const FilmProfilePackage& package)
{
    const auto key = package.identifier.text();
    return PresetItem{key, package.title, std::string(importedCategory), key, std::nullopt};
}

std::string exportFileName(std::string_view presetName)
{
    // Only the slash is replaced, as it would split the name into folders: "B/W soft" gives "B-W
    // soft.orvelpreset".
    std::string name(presetName);
    std::replace(name.begin(), name.end(), '/', '-');
    return name + ".orvelpreset";
}

} // namespace filmlist

// Replacing in place keeps the entry's position in the list; only an id not yet listed goes to the
// end.
template <class Item> void FilmList::replaceOrAppend(std::vector<Item>& items, Item item)
{
    const auto found =
        std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.id == item.id; });
    if (found != items.end())
        *found = std::move(item);
    else
        items.push_back(std::move(item));
}

void FilmList::installBuiltins(const NativeProfileStore& native, const std::filesystem::path& resourceFolder)
{
    installBuiltins(native.filmEntries(), native.printEntries(), native.loadError(), resourceFolder);
}

// The print profiles are assigned anew, but films and tiles are appended without a look for
// duplicates, so this is meant to run once, on a list not yet filled. The order of the steps is
// the order in which the entries appear: native films, then variants, then built-in looks.
void FilmList::installBuiltins(const std::vector<NativeProfileEntry>& films,
                               const std::vector<NativeProfileEntry>& prints,
                               const std::optional<std::string>& nativeLoadError,
                               const std::filesystem::path& resourceFolder)
{
    if (const auto text = readResource(resourceFolder / filmlist::factoryRecipesName)) {
        try {
            // Decoding finishes before the assignment, so an unusable file leaves the recipes as
            // they were.
            factoryRecipes = decodeFactoryRecipes(*text);
        } catch (const std::exception&) {
        }
    }

    printProfiles = {
        {"kodak:endura-glossy:paper", "Kodak Endura Glossy Paper", "Paper", "Native film paper rendering"},
        {"linear", "Linear", "Linear", "Normalized film output"},
        {"cineon", "Cineon Film Log", "Log", "Cineon film log encoding"},
    };
    for (const auto& entry : prints)
        printProfiles.push_back({entry.id, entry.title, "Print film", nativePrintDetail});

    for (const auto& entry : films) {
        const auto category = filmlist::filmCategory(entry);
        profiles.push_back({entry.id, entry.title, category, nativeFilmDetail});
        presets.push_back({entry.id, entry.title, category, entry.id, std::nullopt});
    }

    if (const auto text = readResource(resourceFolder / filmlist::factoryVariantsName)) {
        std::vector<FactoryVariant> variants;
        try {
            variants = decodeFactoryVariants(*text);
        } catch (const std::exception&) {
        }
        for (auto& variant : variants) {
            // A variant takes its category from the film it is built on, so one whose film is not
            // in the catalogue is dropped.
            const auto entry = std::find_if(films.begin(), films.end(), [&](const NativeProfileEntry& e) {
                return e.id == variant.profileID;
            });
            if (entry == films.end())
                continue;
            // Filed under the variant's own id, which preparedRecipe() tries before the profile
            // id; the film's plain tile therefore keeps its own recipe.
            factoryRecipes.insert_or_assign(variant.id, std::move(variant.recipe));
            presets.push_back(
                {variant.id, variant.name, filmlist::filmCategory(*entry), variant.profileID, std::nullopt});
        }
    }

    if (nativeLoadError)
        status = "Native profiles: " + *nativeLoadError;

    for (const auto& look : BuiltinLooks::all()) {
        // The entry in profileLUTs is also what lets validateProfiles() accept a recipe that names
        // this look.
        profileLUTs.insert_or_assign(look.id, look.tables());
        profiles.push_back(
            {look.id, look.name, look.category,
             look.id == "original" ? "Unprocessed color" : "Orvel independent look \u00b7 33\u00b3 LUT"});
        presets.push_back({look.id, look.name, look.category, look.id, std::nullopt});
    }
}

// There are three outcomes. The same content under its own identifier is left alone; a free
// identifier is used as it is; a taken one leads to a copy under a random identifier. For example,
// if A holds other content, the package goes in as B and the result is {B, true, A}. Installing it
// again finds B and gives {B, false, A}, so renamedFrom can be set although nothing changed.
FilmList::Installed FilmList::installImportedProfile(const FilmProfilePackage& package)
{
    auto key = package.identifier.text();
    const auto held = importedProfiles.find(key);
    if (held != importedProfiles.end() && profilepackages::sameTables(held->second, package, true))
        return {key, false, std::nullopt};

    FilmProfilePackage installed = package;
    std::optional<Uuid> renamedFrom;
    if (held != importedProfiles.end()) {
        // Other content under an identifier in use: replacing it would change
        // every photograph and preset that uses the installed one.
        for (const auto& [otherKey, other] : importedProfiles)
            if (profilepackages::sameTables(other, package, true) && other.identifier != package.identifier)
                return {otherKey, false, package.identifier};
        renamedFrom = package.identifier;
        installed.identifier = Uuid::random();
        key = installed.identifier.text();
    }
    // The tables and both list entries are made from the package before it is moved into the map
    // below.
    profileLUTs.insert_or_assign(key, installed.tables());
    replaceOrAppend(profiles, filmlist::importedProfileItem(installed));
    replaceOrAppend(presets, filmlist::importedPresetItem(installed));
    importedProfiles.insert_or_assign(key, std::move(installed));
    return {key, true, renamedFrom};
}

// The preset itself is not rewritten. Identifiers that had to change are kept in presetRenames_,
// and preparedRecipe() applies them to a copy of the stored recipe.
void FilmList::installUserPreset(const UserPreset& preset)
{
    const auto id = preset.id.text();
    std::vector<std::pair<Uuid, Uuid>> renames;
    for (const auto& package : preset.importedProfiles) {
        const auto installed = installImportedProfile(package);
        // This holds for packages already installed under another identifier too, so the rename is
        // noted again on each install. The key is the text of a Uuid, hence the parse without a
        // check.
        if (installed.renamedFrom)
            renames.emplace_back(package.identifier, *Uuid::parse(installed.key));
    }
    auto item = filmlist::userPresetItem(preset);
    for (const auto& [from, to] : renames)
        if (item.profileID == from.text())
            item.profileID = to.text();
    // A preset installed again without clashes must lose its earlier renames, or preparedRecipe()
    // would go on applying them.
    if (renames.empty())
        presetRenames_.erase(id);
    else
        presetRenames_.insert_or_assign(id, std::move(renames));
    replaceOrAppend(presets, std::move(item));
}

// A tile with a userPresetID takes the stored recipe and returns early; the others start from a
// factory recipe and take over parts of the photograph's current one. Both ways work on a copy and
// end by resetting optical distortion.
EditRecipe FilmList::preparedRecipe(const PresetItem& preset, bool preservingSource,
                                    const EditRecipe& current, bool sourceLocked,
                                    const std::vector<UserPreset>& userPresets,
                                    const NativeLookup& isNative) const
{
    if (preset.userPresetID) {
        const auto stored = std::find_if(userPresets.begin(), userPresets.end(), [&](const UserPreset& p) {
            return p.id.text() == *preset.userPresetID;
        });
        // When the preset is no longer among those stored, the tile falls through to the factory
        // path and is handled by its profile id.
        if (stored != userPresets.end()) {
            auto result = stored->recipe.fillingDefaults();
            if (const auto renames = presetRenames_.find(*preset.userPresetID);
                renames != presetRenames_.end())
                for (const auto& [from, to] : renames->second)
                    profilepackages::renameProfileID(result, from, to);
            // Both flags are needed here, and RAW settings and crop come from the preset, unlike
            // in the factory path below.
            if (preservingSource && sourceLocked) {
                carryOver(result, current, ToolID::source);
                carryOver(result, current, ToolID::developer);
            }
            result.tools.insert_or_assign(std::string(identifier(ToolID::optical)),
                                          OpticalDistortion::defaultState());
            return result;
        }
    }

    EditRecipe result;
    // The tile's own id goes first, so a variant gets its own recipe rather than that of the film
    // it is built on. With neither id known, the initial recipe is used.
    if (const auto own = factoryRecipes.find(preset.id); own != factoryRecipes.end())
        result = own->second.fillingDefaults();
    else if (const auto profile = factoryRecipes.find(preset.profileID); profile != factoryRecipes.end())
        result = profile->second.fillingDefaults();
    else
        result = EditRecipe::initial();

    if (preservingSource) {
        carryOver(result, current, ToolID::raw);
        carryOver(result, current, ToolID::crop);
        // Of the source tool only the input profile is kept at first; when the source is locked,
        // the next step replaces the whole entry.
        if (auto* source = result.state(ToolID::source))
            source->options["inputProfile"] = current.option(ToolID::source, "inputProfile");
        if (sourceLocked) {
            carryOver(result, current, ToolID::source);
            carryOver(result, current, ToolID::developer);
        }
    }
    // The tile decides the profile whatever the factory recipe says, and "original" switches the
    // film tool off.
    if (auto* film = result.state(ToolID::film)) {
        film->options["profileID"] = preset.profileID;
        film->enabled = preset.profileID != "original";
    }
    // An empty lookup counts as not native. The grain size follows the tile's category, not the
    // tables: an imported package has the category "Imported" and so gets amount 12 and size 1.3,
    // even if its look is monochrome.
    if (preset.profileID != "original" && !factoryRecipes.count(preset.profileID) &&
        !(isNative && isNative(preset.profileID))) {
        if (auto* compression = result.state(ToolID::compression))
            compression->enabled = true;
        if (auto* grain = result.state(ToolID::grain)) {
            grain->enabled = true;
            grain->values["amount"] = 12;
            grain->values["size"] = preset.category == "Black & White" ? 2.8 : 1.3;
        }
    }
    result.tools.insert_or_assign(std::string(identifier(ToolID::optical)),
                                  OpticalDistortion::defaultState());
    return result;
}

// Film is checked before print, so a recipe with two unknown profiles is reported by its film. An
// empty id passes. A profile found only in `packages` passes as well, which lets a preset be
// checked before its embedded profiles are installed.
void FilmList::validateProfiles(const EditRecipe& recipe, const std::vector<FilmProfilePackage>& packages,
                                const NativeLookup& isNative) const
{
    for (const auto tool : {ToolID::film, ToolID::print}) {
        const auto id = recipe.option(tool, "profileID");
        if (id.empty() || filmlist::alwaysAvailable(id) || (isNative && isNative(id)) ||
            profileLUTs.count(id))
            continue;
        if (std::any_of(packages.begin(), packages.end(),
                        [&](const FilmProfilePackage& p) { return p.identifier.text() == id; }))
            continue;
        throw FilmLUTError::invalid("This preset requires an unavailable profile: " + id +
                                    ". Import its original profile package.");
    }
}

std::vector<FilmProfilePackage> FilmList::referencedPackages(const EditRecipe& recipe) const
{
    std::vector<FilmProfilePackage> packages;
    // Ids without an imported package, such as those of native films and built-in looks, are
    // passed over without an error. The result holds copies, so later installs do not alter it.
    for (const auto& id : profilepackages::referencedIDs(recipe)) // ordered by id text
        if (const auto found = importedProfiles.find(id); found != importedProfiles.end())
            packages.push_back(found->second);
    return packages;
}

} // namespace orvel
