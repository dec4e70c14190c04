/*
 * Loads tool preset catalogues, the shipped one and small ones written to a temporary folder, and
 * checks how names find records and how records become tool states. record() and catalog() build
 * valid JSON that a test can then alter in one place, and storeOf() writes it out before
 * constructing the store that parses it. An unusable catalogue does not throw: the store keeps a
 * message in loadError() and has no groups, so names() still offers "Custom".
 */
#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/support/ResourceLocator.h"
#include "OrvelVideo/photomodel/ToolPresetStore.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

using nlohmann::json;
using orvel::EditRecipe;
using orvel::ToolID;
using orvel::ToolPresetStore;
using orvel::test::TempDir;
using orvel::test::writeFile;

namespace {

// The default is json::array() because empty braces would make a null, not an empty list. The same
// goes for json::object() in options and flags.
json record(const std::string& id, const std::string& title, json aliases = json::array())
{
    return {{"id", id},
            {"title", title},
            {"enabled", true},
            {"aliases", aliases},
            {"values", {{"amount", 30}}},
            {"options", json::object()},
            {"flags", json::object()}};
}

json catalog(json profiles, const std::string& tool = "grain")
{
    // The additional braces around the single group make "groups" an array holding one object. The
    // short sourceSHA256 loads without complaint; only the test of the shipped catalogue asks for
    // 64 characters.
    return {{"schemaVersion", 1},
            {"groups",
             {{{"tool", tool},
               {"defaultID", "a"},
               {"sourcePath", "here"},
               {"sourceSHA256", "00"},
               {"profiles", std::move(profiles)}}}}};
}

ToolPresetStore storeOf(const TempDir& dir, const std::string& text)
{
    writeFile(dir / "OwnToolPresets.json", text);
    return ToolPresetStore(dir / "OwnToolPresets.json");
}

} // namespace

TEST(ToolPresetStore, ShippedCatalogueLoadsAndEveryPresetGivesAValidRecipe)
{
    // Without a path the store opens the catalogue that ships with the program.
    const ToolPresetStore store;
    ASSERT_FALSE(store.loadError()) << *store.loadError();
    ASSERT_FALSE(store.groups().empty());
    // Declared outside the loop over groups, so ids must be unique across all tools and not just
    // within one.
    std::set<std::string> ids;
    for (const auto& [tool, group] : store.groups()) {
        const auto toolID = orvel::toolIDFromIdentifier(tool);
        ASSERT_TRUE(toolID) << tool;
        bool hasDefault = false;
        for (const auto& preset : group.profiles) {
            EXPECT_TRUE(ids.insert(preset.id).second) << "duplicate id " << preset.id;
            hasDefault |= preset.id == group.defaultID;
            auto recipe = EditRecipe::initial();
            // The state is put into an otherwise initial recipe, so a failing validate() points to
            // the preset.
            recipe.tools[tool] = *store.state(*toolID, preset.title);
            EXPECT_NO_THROW(recipe.validate()) << preset.id;
            // Id and title must lead to the same record. A title that repeats an earlier title or
            // alias of its group would find the earlier record and fail here.
            EXPECT_EQ(store.record(*toolID, preset.id), store.record(*toolID, preset.title));
        }
        EXPECT_TRUE(hasDefault) << tool;
        EXPECT_EQ(group.sourceSHA256.size(), 64u);
    }
    // "Custom" is always the first name, so more than one means at least one real preset.
    for (const auto tool : {ToolID::grain, ToolID::halation, ToolID::bloom, ToolID::damage})
        EXPECT_GT(store.names(tool).size(), 1u) << orvel::identifier(tool);
}

TEST(ToolPresetStore, UnusableCataloguesLeaveOnlyCustomWithOneTextPerKind)
{
    // Each variant breaks one thing in a valid catalogue: a missing key, a value of the wrong type
    // or the schema version.
    auto noAliases = catalog(json::array({record("a", "A")}));
    noAliases["groups"][0]["profiles"][0].erase("aliases");
    auto wrongType = catalog(json::array({record("a", "A")}));
    wrongType["groups"][0]["profiles"][0]["values"]["amount"] = "30";
    auto version2 = catalog(json::array({record("a", "A")}));
    version2["schemaVersion"] = 2;

    const std::string prefix(ToolPresetStore::loadErrorPrefix);
    const struct {
        const char* name;
        std::string text;
        std::string message;
    } cases[] = {
        {"version 2", version2.dump(), "The catalogue has an unsupported schema version."},
        {"record without aliases", noAliases.dump(), "The catalogue is not in the correct format."},
        {"number written as text", wrongType.dump(), "The catalogue is not in the correct format."},
        {"not JSON", "{\"schemaVersion\": 1,", "The catalogue is not in the correct format."},
    };
    for (const auto& c : cases) {
        // A new folder for each case, because storeOf() uses the same file name every time.
        TempDir dir;
        const auto store = storeOf(dir, c.text);
        EXPECT_EQ(store.loadError().value_or(""), prefix + c.message) << c.name;
        EXPECT_TRUE(store.groups().empty()) << c.name;
        EXPECT_EQ(store.names(ToolID::grain), std::vector<std::string>{"Custom"}) << c.name;
    }

    TempDir dir;
    EXPECT_EQ(ToolPresetStore(dir / "missing.json").loadError().value_or(""),
              prefix + "The catalogue file does not exist.");
    // A folder exists but cannot be read as a file, which gives a different message from a missing
    // path.
    EXPECT_EQ(ToolPresetStore(dir.path()).loadError().value_or(""),
              prefix + "The catalogue file could not be read.");
}

TEST(ToolPresetStore, NamesSelectTheFirstRecordByIdTitleOrAlias)
{
    TempDir dir;
    // "Soft" is an alias of a and the title of b, and c bears the reserved name "Custom", so the
    // lookups below show which match wins.
    const auto store = storeOf(
        dir, catalog(json::array({record("a", "Fine", {"Soft"}), record("b", "Soft"), record("c", "Custom")}))
                 .dump());
    ASSERT_FALSE(store.loadError());
    EXPECT_EQ(store.names(ToolID::grain), (std::vector<std::string>{"Custom", "Fine", "Soft", "Custom"}));
    EXPECT_EQ(store.names(ToolID::bloom), std::vector<std::string>{"Custom"});
    // The order of the records decides: a comes first and wins through its alias, even though b
    // has the exact title. b can still be reached by its id.
    EXPECT_EQ(store.record(ToolID::grain, "Soft")->id, "a");
    EXPECT_EQ(store.record(ToolID::grain, "b")->id, "b");
    // "Custom" means that no preset is chosen, so it finds nothing even though a record has that
    // title. Lookup also respects case, as "fine" shows.
    EXPECT_EQ(store.record(ToolID::grain, "Custom"), nullptr);
    EXPECT_EQ(store.record(ToolID::grain, "fine"), nullptr);
    EXPECT_EQ(store.record(ToolID::bloom, "Fine"), nullptr);

    const auto state = store.state(ToolID::grain, "Soft");
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->enabled);
    EXPECT_EQ(state->values.at("amount"), 30);
    // The state records the title and id of the record found, not the alias that was asked for.
    EXPECT_EQ(state->options.at("toolProfile"), "Fine");
    EXPECT_EQ(state->options.at("nativeToolProfileID"), "a");
    // A grain preset gets no switches added, in contrast to the damage presets in the next test.
    EXPECT_TRUE(state->flags.empty());
}

TEST(ToolPresetStore, DamagePresetsFillTheJitterAndFreezeSwitchesTheyLeaveOpen)
{
    // Sets one of the three switches itself and carries an outdated toolProfile, to show which of
    // its entries are kept.
    auto own = record("kept", "Kept");
    own["flags"] = {{"freeze", true}};
    own["options"] = {{"toolProfile", "stale"}};
    TempDir dir;
    const auto store = storeOf(dir, catalog(json::array({record("plain", "Plain"), own}), "damage").dump());
    const auto plain = store.state(ToolID::damage, "Plain");
    ASSERT_TRUE(plain);
    // The record has no flags at all, so all three come from the defaults: both jitters on, freeze
    // off.
    EXPECT_EQ(plain->flags,
              (orvel::ToolFlags{{"amountJitter", true}, {"freeze", false}, {"periodJitter", true}}));
    const auto kept = store.state(ToolID::damage, "Kept");
    // A switch set by the record beats the default of false, whereas toolProfile is always
    // replaced by the record's title.
    EXPECT_TRUE(kept->flags.at("freeze"));
    EXPECT_EQ(kept->options.at("toolProfile"), "Kept");
}
