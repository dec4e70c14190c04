#pragma once

#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/tables/FilmLUT.h"
#include "OrvelCore/tables/FilmProfilePackage.h"
#include "OrvelCore/tables/NativeProfileStore.h"

#include "OrvelVideo/sharedmodel/PresetItem.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvel {

struct UserPreset;

// One entry of the film or print profile pop-up.
struct ProfileItem {
    std::string id;
    std::string name;
    std::string category;
    std::string detail;
    bool operator==(const ProfileItem&) const = default;
};

// One entry of the factory variant catalogue: a preset built on a native
// film profile with a recipe of its own.
struct FactoryVariant {
    std::string id;
    std::string name;
    std::string profileID;
    EditRecipe recipe;
};

// "FactoryRecipes.json": an object of recipes by preset or profile id.
std::map<std::string, EditRecipe, std::less<>> decodeFactoryRecipes(std::string_view text);
// "FactoryVariants.json": an array of variants, in file order.
std::vector<FactoryVariant> decodeFactoryVariants(std::string_view text);

namespace filmlist {

inline constexpr std::string_view factoryRecipesName = "FactoryRecipes.json";
inline constexpr std::string_view factoryVariantsName = "FactoryVariants.json";
inline constexpr std::string_view userPresetCategory = "My Presets";
inline constexpr std::string_view importedCategory = "Imported";

// "Black & White", "Color Positive" or "Color Negative".
std::string filmCategory(const NativeProfileEntry& entry);

// Profiles every recipe may name without tables.
bool alwaysAvailable(std::string_view id);

// The tile of a stored user preset.
PresetItem userPresetItem(const UserPreset& preset);

// The pop-up entry and the tile of an imported package.
ProfileItem importedProfileItem(const FilmProfilePackage& package);
PresetItem importedPresetItem(const FilmProfilePackage& package);

// The file name proposed when a preset is exported: "/" becomes "-".
std::string exportFileName(std::string_view presetName);

} // namespace filmlist

// The film looks the editor offers: the tiles, the film and print profile
// pop-ups, the factory recipes, the tables of every look and imported
// profile, and the imported packages. The editor model owns one and
// republishes its lists.
class FilmList {
public:
    // Whether a profile id belongs to the native catalogue.
    using NativeLookup = std::function<bool(std::string_view)>;

    struct Installed {
        std::string key;                 // the id the package is installed under
        bool changed = false;            // false when the same package was already installed
        std::optional<Uuid> renamedFrom; // set when its own identifier held another package
    };

    std::vector<PresetItem> presets;
    std::vector<ProfileItem> profiles;
    std::vector<ProfileItem> printProfiles;
    std::map<std::string, EditRecipe, std::less<>> factoryRecipes;
    std::map<std::string, std::vector<FilmLUT>, std::less<>> profileLUTs;
    std::map<std::string, FilmProfilePackage, std::less<>> importedProfiles;
    // "Native profiles: …" when the native catalogue reported a failure.
    std::optional<std::string> status;

    // Native films, factory variants and built-in looks, from the catalogues
    // in `resourceFolder` (missing or unusable ones are left out silently).
    void installBuiltins(const std::vector<NativeProfileEntry>& films,
                         const std::vector<NativeProfileEntry>& prints,
                         const std::optional<std::string>& nativeLoadError,
                         const std::filesystem::path& resourceFolder);
    void installBuiltins(const NativeProfileStore& native, const std::filesystem::path& resourceFolder);

    // Installs a package as an imported profile. The same content under its
    // identifier changes nothing; other content under an identifier already
    // installed goes in under a new identifier (documents that name it must
    // be rewritten with profilepackages::renameProfileID).
    Installed installImportedProfile(const FilmProfilePackage& package);

    // Lists a stored user preset with its embedded profiles; an item of the
    // same id is replaced in place.
    void installUserPreset(const UserPreset& preset);

    // The recipe a tile gives the photograph being edited: a user preset's
    // own recipe (only source and developer kept, when asked and locked), or
    // the factory recipe of the tile or its profile with the photograph's
    // RAW settings, crop and input profile kept, a default grain and
    // compression for looks without a factory recipe, and optical
    // distortion reset.
    EditRecipe preparedRecipe(const PresetItem& preset, bool preservingSource, const EditRecipe& current,
                              bool sourceLocked, const std::vector<UserPreset>& userPresets,
                              const NativeLookup& isNative) const;

    // Throws FilmLUTError naming the first film or print profile of the
    // recipe that is neither always available, native, known here nor among
    // the packages.
    void validateProfiles(const EditRecipe& recipe, const std::vector<FilmProfilePackage>& packages,
                          const NativeLookup& isNative) const;

    // The imported packages the recipe names, by identifier text.
    std::vector<FilmProfilePackage> referencedPackages(const EditRecipe& recipe) const;

private:
    template <class Item> static void replaceOrAppend(std::vector<Item>& items, Item item);

    // Identifiers a user preset's packages were installed under instead of
    // their own, by preset id.
    std::map<std::string, std::vector<std::pair<Uuid, Uuid>>, std::less<>> presetRenames_;
};

} // namespace orvel
