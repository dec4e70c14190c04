/*
 * Checks how FilmList builds its lists of presets, films and prints, and how a chosen entry
 * becomes an edit recipe. Built-in looks, native profiles, factory recipes and variants come in
 * through installBuiltins(), while imported packages and user presets are added one at a time.
 * preparedRecipe() then turns an entry into a recipe, mixing in the photograph's current settings
 * when asked. Temporary folders supply invented catalogues or none at all, and one test reads the
 * shipped ones. The last test covers the cleaning of preset names and export file names.
 */
#include "OrvelCore/recipe/OpticalDistortion.h"
#include "OrvelCore/support/ResourceLocator.h"
#include "OrvelCore/tables/BuiltinLooks.h"
#include "OrvelCore/tables/FilmLUTError.h"
#include "OrvelVideo/photomodel/FilmList.h"
#include "OrvelVideo/photomodel/PresetNames.h"
#include "OrvelVideo/photomodel/PresetStore.h"
#include "OrvelVideo/photomodel/ToolPresetStore.h"
#include "PhotoModelFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

using nlohmann::json;
using orvel::EditRecipe;
using orvel::FilmList;
using orvel::NativeProfileEntry;
using orvel::PresetItem;
using orvel::ProfileItem;
using orvel::ToolID;
using orvel::UserPreset;
using orvel::test::package;
using orvel::test::recipeUsing;
using orvel::test::TempDir;
using orvel::test::writeFile;
namespace fs = std::filesystem;

namespace {

// Leaves both type numbers unset unless given; the category test below relies on that to describe
// a plain colour negative.
NativeProfileEntry entry(std::string id, std::string title,
                         std::optional<std::int64_t> colorType = std::nullopt,
                         std::optional<std::int64_t> filmType = std::nullopt)
{
    NativeProfileEntry e;
    e.id = std::move(id);
    e.title = std::move(title);
    e.colorType = colorType;
    e.filmType = filmType;
    return e;
}

// Takes any range whose elements have an `id`, so presets, profiles and prints can be compared in
// the same way. The order is kept, since the tests check order as well as content.
std::vector<std::string> ids(const auto& items)
{
    std::vector<std::string> list;
    for (const auto& item : items)
        list.push_back(item.id);
    return list;
}

std::vector<std::string> lookIDs()
{
    std::vector<std::string> list;
    for (const auto& look : orvel::BuiltinLooks::all())
        list.push_back(look.id);
    return list;
}

// The return converts through the recipe's own JSON conversion. Having a json value lets the tests
// nest recipes inside larger JSON literals.
json recipeJson(const EditRecipe& recipe)
{
    return recipe;
}

// Answers that no native profile is installed, for tests that must get by with looks, imports and
// embedded packages.
const FilmList::NativeLookup noNatives = [](std::string_view) { return false; };

} // namespace

TEST(FilmList, WithoutResourcesHoldsTheLooksAndTheFixedPrints)
{
    TempDir empty;
    FilmList list;
    // The folder is empty, so neither factory file exists. That is no error: the recipes stay
    // empty and no status is set.
    list.installBuiltins({}, {}, std::nullopt, empty.path());
    EXPECT_EQ(ids(list.presets), lookIDs());
    EXPECT_EQ(ids(list.profiles), lookIDs());
    EXPECT_EQ(ids(list.printProfiles),
              (std::vector<std::string>{"kodak:endura-glossy:paper", "linear", "cineon"}));
    EXPECT_EQ(list.printProfiles[1], (ProfileItem{"linear", "Linear", "Linear", "Normalized film output"}));
    EXPECT_EQ(list.profiles[0].detail, "Unprocessed color");
    EXPECT_EQ(list.profiles[1].detail, "Orvel independent look \u00b7 33\u00b3 LUT");
    EXPECT_EQ(list.profileLUTs.size(), lookIDs().size());
    EXPECT_TRUE(list.factoryRecipes.empty());
    EXPECT_FALSE(list.status);
}

TEST(FilmList, NativeFilmsVariantsAndLooksComeInThatOrder)
{
    TempDir dir;
    auto own = EditRecipe::initial();
    own.state(ToolID::grain)->values["amount"] = 40;
    auto variantRecipe = EditRecipe::initial();
    variantRecipe.state(ToolID::grain)->values["amount"] = 55;
    // Both entries store a grain amount of 40, while the variant file below gives "warm-bw" 55, so
    // the amount shows which file a recipe came from.
    writeFile(dir / "FactoryRecipes.json",
              json{{"bw", recipeJson(own)}, {"warm-bw", recipeJson(own)}}.dump());
    writeFile(
        dir / "FactoryVariants.json",
        json::array({{{"id", "warm-bw"},
                      {"name", "Warm B&W"},
                      {"profileID", "bw"},
                      {"recipe", recipeJson(variantRecipe)}},
                     {{"id", "lost"}, {"name", "Lost"}, {"profileID", "gone"}, {"recipe", recipeJson(own)}}})
            .dump());

    FilmList list;
    list.installBuiltins(
        {entry("bw", "Mono", 1), entry("slide", "Slide", std::nullopt, 1), entry("neg", "Negative")},
        {entry("print1", "Print One")}, std::string("catalog.json is damaged"), dir.path());

    // Native films keep the order they were passed in, then come variants, then the looks. "lost"
    // is absent because its film "gone" is not among the native films.
    std::vector<std::string> expected{"bw", "slide", "neg", "warm-bw"};
    for (const auto& id : lookIDs())
        expected.push_back(id);
    EXPECT_EQ(ids(list.presets), expected);
    // A colour type of 1 gives black and white, a film type of 1 gives positive, and neither gives
    // negative. The variant at index 3 has the category of its film "bw".
    EXPECT_EQ(list.presets[0].category, "Black & White");
    EXPECT_EQ(list.presets[1].category, "Color Positive");
    EXPECT_EQ(list.presets[2].category, "Color Negative");
    EXPECT_EQ(list.presets[3], (PresetItem{"warm-bw", "Warm B&W", "Black & White", "bw", std::nullopt}));
    EXPECT_EQ(list.profiles[0].detail, "Installed film profile \u00b7 64\u00b3 \u00b7 \u22122 / 0 / +2 EV");
    // Native prints follow the fixed ones, so the single one passed in is last.
    EXPECT_EQ(list.printProfiles.back(),
              (ProfileItem{"print1", "Print One", "Print film", "Native 64\u00b3 exposure profile"}));
    EXPECT_EQ(list.factoryRecipes.at("warm-bw"), variantRecipe) << "the variant replaces the factory recipe";
    EXPECT_FALSE(list.factoryRecipes.count("lost"));
    // The catalogue problem is reported in the status but does not stop the films from being
    // listed. value_or() turns a missing status into an ordinary mismatch.
    EXPECT_EQ(list.status.value_or(""), "Native profiles: catalog.json is damaged");

    // A native film's tile takes the recipe stored under its profile id.
    const auto prepared = list.preparedRecipe(list.presets[0], false, EditRecipe::initial(), false, {},
                                              [](std::string_view id) { return id == "bw"; });
    EXPECT_EQ(prepared.value(ToolID::grain, "amount"), 40);
    EXPECT_EQ(prepared.option(ToolID::film, "profileID"), "bw");
}

namespace {

// The keys that occur twice in one object of a JSON text (a decoder keeps one
// of them silently), each as "<key>".
struct DuplicateKeys : nlohmann::json_sax<nlohmann::json> {
    // A stack with one set of keys for each object still open; the innermost is last. Arrays add
    // nothing, since a key always belongs to the nearest object. In {"a":{"b":1},"b":2,"a":3} only
    // "a" is found, because the two "b" keys are in different objects.
    std::vector<std::set<std::string>> open;
    std::vector<std::string> found;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override
    {
        open.emplace_back();
        return true;
    }
    bool key(string_t& key) override
    {
        // insert() reports false for a key already in this object. A key that occurs three times
        // is therefore listed twice. back() is valid here because the parser reports a key only
        // after start_object().
        if (!open.back().insert(key).second)
            found.push_back(key);
        return true;
    }
    bool end_object() override
    {
        open.pop_back();
        return true;
    }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        // Stops the parse and makes sax_parse() return false, which duplicateKeys() turns into a
        // test failure.
        return false;
    }
};

std::vector<std::string> duplicateKeys(const std::string& text)
{
    // Parsing into a json value would not do, as the repeated key would already be lost. Text that
    // is not valid JSON fails the expectation here, and the keys found up to then are still
    // returned.
    DuplicateKeys sax;
    EXPECT_TRUE(nlohmann::json::sax_parse(text, &sax));
    return sax.found;
}

} // namespace

TEST(FilmList, ShippedCataloguesAreValidAndIdsAreUnique)
{
    // No catalogue names a key twice in one object.
    for (const char* name : {"FactoryRecipes.json", "FactoryVariants.json", "OwnToolPresets.json"})
        EXPECT_EQ(duplicateKeys(orvel::test::readFile(orvel::resourceDirectory() / name)),
                  std::vector<std::string>{})
            << name;
    FilmList list;
    list.installBuiltins(orvel::NativeProfileStore::shared(), orvel::resourceDirectory());
    const auto recipes = orvel::decodeFactoryRecipes(
        orvel::test::readFile(orvel::resourceDirectory() / "FactoryRecipes.json"));
    // Without this check an empty catalogue would let the loop below pass without testing
    // anything.
    EXPECT_FALSE(recipes.empty());
    // A stored recipe may leave tools out, so the gaps are filled before validation.
    for (const auto& [id, recipe] : recipes)
        EXPECT_NO_THROW(recipe.fillingDefaults().validate()) << id;
    const auto variants = orvel::decodeFactoryVariants(
        orvel::test::readFile(orvel::resourceDirectory() / "FactoryVariants.json"));
    for (const auto& variant : variants) {
        // A variant whose film is missing does not reach the preset list, as the test with "lost"
        // shows, so the shipped ones have to name installed films.
        EXPECT_TRUE(orvel::NativeProfileStore::shared().contains(variant.profileID)) << variant.id;
        EXPECT_NO_THROW(variant.recipe.fillingDefaults().validate()) << variant.id;
        // A variant under a recipe's id would take that recipe's place.
        EXPECT_FALSE(recipes.count(variant.id)) << variant.id;
    }
    // One set is used for presets and tool presets together, so an id may not occur in both groups
    // either.
    std::set<std::string> seen;
    for (const auto& preset : list.presets)
        EXPECT_TRUE(seen.insert(preset.id).second) << "duplicate preset id " << preset.id;
    const orvel::ToolPresetStore tools;
    for (const auto& [tool, group] : tools.groups())
        for (const auto& record : group.profiles)
            EXPECT_TRUE(seen.insert(record.id).second) << "duplicate id " << record.id;
    for (const auto& id : lookIDs()) {
        // A look need not have a factory recipe, but one stored under a look's id has to name that
        // look as its film.
        if (recipes.count(id)) {
            EXPECT_EQ(recipes.at(id).fillingDefaults().option(ToolID::film, "profileID"), id);
        }
    }
}

TEST(FilmList, PreparedRecipesKeepThePhotographsSettingsAsAsked)
{
    TempDir empty;
    FilmList list;
    list.installBuiltins({}, {}, std::nullopt, empty.path());
    // A plain initial recipe stands as the factory recipe of a look. It shows that the film is set
    // from the tile and that grain stays at the recipe's own values instead of a look's.
    list.factoryRecipes["chrome200"] = EditRecipe::initial();

    // Each setting here differs from the initial recipe, so the result shows whether it came from
    // the photograph or from the preset.
    auto current = EditRecipe::initial();
    current.state(ToolID::raw)->values["exposure"] = 1.5;
    current.state(ToolID::crop)->enabled = true;
    current.state(ToolID::source)->options["inputProfile"] = "Adobe RGB (1998)";
    current.state(ToolID::source)->flags["defringeEnabled"] = true;
    current.state(ToolID::developer)->enabled = true;
    current.state(ToolID::optical)->enabled = true;

    // Dereferences the search result directly, so a new case in the table must name an id that is
    // in list.presets.
    const auto item = [&](const std::string& id) {
        return *std::find_if(list.presets.begin(), list.presets.end(),
                             [&](const PresetItem& p) { return p.id == id; });
    };
    const auto initial = EditRecipe::initial();
    const struct {
        const char* label;
        std::string preset;
        bool keep;
        bool locked;
        // Covers the RAW settings as well as the crop: both follow `keep`, whatever the lock says.
        bool keepsCrop;
        // True only when `keep` and `locked` are both set. It covers the developer tool and the
        // defringe flag, but not the input profile, which needs `keep` alone.
        bool keepsSource;
        std::optional<double> grainSize; // none: grain as the prepared recipe has it
    } cases[] = {
        {"keep, unlocked", "silver400", true, false, true, false, 2.8},
        {"keep, locked", "orvel100", true, true, true, true, 1.3},
        {"thumbnail", "orvel100", false, false, false, false, 1.3},
        {"original", "original", true, false, true, false, std::nullopt},
        {"factory recipe", "chrome200", true, false, true, false, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto result = list.preparedRecipe(item(c.preset), c.keep, current, c.locked, {}, noNatives);
        // Compares two booleans, so the thumbnail case fails if the RAW settings are carried over:
        // the photograph's exposure of 1.5 must not appear there.
        EXPECT_EQ(result.tools.at("raw") == current.tools.at("raw"), c.keepsCrop) << c.label;
        EXPECT_EQ(result.enabled(ToolID::crop), c.keepsCrop) << c.label;
        EXPECT_EQ(result.option(ToolID::source, "inputProfile"), c.keep ? "Adobe RGB (1998)" : "Embedded")
            << c.label;
        EXPECT_EQ(result.flag(ToolID::source, "defringeEnabled"), c.keepsSource) << c.label;
        EXPECT_EQ(result.enabled(ToolID::developer), c.keepsSource) << c.label;
        // Every case names its own tile as the film, but for "original" the film tool is then
        // switched off.
        EXPECT_EQ(result.option(ToolID::film, "profileID"), c.preset) << c.label;
        EXPECT_EQ(result.enabled(ToolID::film), c.preset != "original") << c.label;
        // The photograph has this tool enabled, yet no case carries it over, not even with `keep`
        // and the lock both set.
        EXPECT_EQ(result.tools.at("optical"), orvel::OpticalDistortion::defaultState()) << c.label;
        if (c.grainSize) {
            EXPECT_TRUE(result.enabled(ToolID::grain)) << c.label;
            EXPECT_TRUE(result.enabled(ToolID::compression)) << c.label;
            EXPECT_EQ(result.value(ToolID::grain, "amount"), 12) << c.label;
            EXPECT_EQ(result.value(ToolID::grain, "size"), *c.grainSize) << c.label;
        } else {
            EXPECT_EQ(result.tools.at("grain"), initial.tools.at("grain")) << c.label;
            EXPECT_EQ(result.tools.at("compression"), initial.tools.at("compression")) << c.label;
        }
    }

    // A user preset brings its own crop and RAW settings; only source and
    // developer stay, and only when kept and locked.
    auto presetRecipe = EditRecipe::initial();
    presetRecipe.state(ToolID::grain)->values["amount"] = 33;
    // Leaves a gap in the stored recipe; the prepared one has to contain the tool again.
    presetRecipe.tools.erase("bloom"); // filled with defaults
    const auto stored = UserPreset::make("Mine", presetRecipe, {});
    list.installUserPreset(stored);
    for (const bool locked : {false, true}) {
        // User presets are appended, so back() is the one just installed. Its recipe is looked up
        // in the list passed as an argument.
        const auto result =
            list.preparedRecipe(list.presets.back(), true, current, locked, {stored}, noNatives);
        EXPECT_FALSE(result.enabled(ToolID::crop));
        // The initial value, not the photograph's 1.5, even though `keep` is set.
        EXPECT_EQ(result.value(ToolID::raw, "exposure"), 0);
        EXPECT_EQ(result.value(ToolID::grain, "amount"), 33);
        EXPECT_TRUE(result.tools.count("bloom"));
        EXPECT_EQ(result.enabled(ToolID::developer), locked);
        EXPECT_EQ(result.tools.at("optical"), orvel::OpticalDistortion::defaultState());
    }
    // Its stored preset gone, the tile falls back to the factory path.
    const auto fallback = list.preparedRecipe(list.presets.back(), true, current, false, {}, noNatives);
    EXPECT_TRUE(fallback.enabled(ToolID::crop));
}

TEST(FilmList, ImportedProfilesAreKeptByContent)
{
    // installBuiltins() is not called, so the lists hold only what this test imports and the
    // counts below can be exact.
    FilmList list;
    const auto first = package(0.3f, "Stock");
    const auto installed = list.installImportedProfile(first);
    EXPECT_TRUE(installed.changed);
    EXPECT_EQ(installed.key, first.identifier.text());
    EXPECT_EQ(list.profiles.back(),
              (ProfileItem{installed.key, "Stock", "Imported",
                           "Imported 3D LUT \u00b7 2\u00b3 \u00b7 No Push/Pull exposure samples"}));
    EXPECT_EQ(list.presets.back(),
              (PresetItem{installed.key, "Stock", "Imported", installed.key, std::nullopt}));
    // There are three tables even for a package without push/pull samples; the one at index 1 is
    // the normal exposure.
    EXPECT_EQ(list.profileLUTs.at(installed.key).size(), 3u);

    // The same package read again (new texture identities) changes nothing.
    auto reread = orvel::decodeFilmProfilePackageJson(orvel::encodeFilmProfilePackageJson(first));
    EXPECT_FALSE(list.installImportedProfile(reread).changed);
    EXPECT_EQ(list.presets.size(), 1u);

    // Other tables under the same identifier go in under a new one, once.
    auto other = first;
    other.normal = package(0.8f, "Stock").normal;
    other.under = other.normal;
    other.over = other.normal;
    const auto renamed = list.installImportedProfile(other);
    EXPECT_TRUE(renamed.changed);
    EXPECT_NE(renamed.key, first.identifier.text());
    EXPECT_EQ(renamed.renamedFrom, first.identifier);
    EXPECT_EQ(list.profiles.back().detail,
              "Imported exposure profile \u00b7 2\u00b3 \u00b7 \u22122 / 0 / +2 EV samples");
    // The earlier import must keep its own tables, or recipes that already name it would change
    // their look.
    EXPECT_EQ(list.profileLUTs.at(first.identifier.text())[1].rgba(), first.normal.rgba());
    // The third import still carries the clashing identifier. It has to be matched by content to
    // the renamed entry, otherwise each import would add another copy.
    const auto again = list.installImportedProfile(other);
    EXPECT_FALSE(again.changed);
    EXPECT_EQ(again.key, renamed.key);
    EXPECT_EQ(list.presets.size(), 2u);

    // A preset embedding the other package applies with the renamed one.
    const auto preset = UserPreset::make("Theirs", recipeUsing(other), {other});
    list.installUserPreset(preset);
    EXPECT_EQ(list.presets.back().profileID, renamed.key);
    const auto applied =
        list.preparedRecipe(list.presets.back(), true, EditRecipe::initial(), false, {preset}, noNatives);
    EXPECT_EQ(applied.option(ToolID::film, "profileID"), renamed.key);
    EXPECT_EQ(list.referencedPackages(applied).size(), 1u);
}

TEST(FilmList, ProfilesARecipeNamesMustBeAvailable)
{
    FilmList list;
    const auto film = package(0.3f);
    auto recipe = recipeUsing(film);
    // Now both film and print are missing, which shows the order of the checks: the film is
    // reported first, and the print only once the film is supplied.
    recipe.state(ToolID::print)->options["profileID"] = "missing-print";
    // Returns the error text, or an empty string when validation passes. The recipe is captured by
    // reference, so the changes made in the loop below are seen. Any other type of exception
    // passes through and fails the test.
    const auto message = [&](const std::vector<orvel::FilmProfilePackage>& packages) -> std::string {
        try {
            list.validateProfiles(recipe, packages, noNatives);
        } catch (const orvel::FilmLUTError& error) {
            return error.what();
        }
        return "";
    };
    EXPECT_EQ(message({}), "This preset requires an unavailable profile: " + film.identifier.text() +
                               ". Import its original profile package.");
    // The film counts as available because its package is passed in; it was never installed in the
    // list.
    EXPECT_EQ(
        message({film}),
        "This preset requires an unavailable profile: missing-print. Import its original profile package.");
    // The three fixed prints and an empty id need no package.
    for (const char* print : {"linear", "cineon", "kodak:endura-glossy:paper", ""}) {
        recipe.state(ToolID::print)->options["profileID"] = print;
        EXPECT_EQ(message({film}), "") << print;
    }
}

TEST(PresetNames, SavedNamesAreTrimmedAndCutToTheirFirst120Characters)
{
    EXPECT_EQ(orvel::presetnames::savedName("  Warm \n"), "Warm");
    std::string flags;
    for (int i = 0; i < 200; ++i)
        flags += "\U0001F1EB\U0001F1F7";
    // The limit counts visible characters: 120 flags are 960 bytes. Counting code points would
    // keep 60 flags, and counting bytes only 15.
    EXPECT_EQ(orvel::presetnames::savedName(flags), flags.substr(0, 120 * 8));
    EXPECT_EQ(orvel::presetnames::savedName(std::string(200, 'a')), std::string(120, 'a'));
    // A slash would separate folders in a path, so it becomes a hyphen in the file name.
    EXPECT_EQ(orvel::filmlist::exportFileName("A/B look"), "A-B look.orvelpreset");
}
