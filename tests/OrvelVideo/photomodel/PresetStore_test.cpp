/*
 * Exercises presets both as values and as files in a temporary folder: validation, JSON layout,
 * reloading, saving, importing and the sharing of embedded film packages. The helpers build
 * presets through UserPreset::make and turn validation failures and store contents into plain
 * strings that compare easily. PresetStore reads its folder on construction, filling items() and
 * loadErrors(), so tests of unusual files write them before they create the store. save() names
 * the file after the preset's id, and that is how the tests find it again.
 */
#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/photomodel/PresetNames.h"
#include "OrvelVideo/photomodel/PresetStore.h"
#include "PhotoModelFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

using nlohmann::json;
using orvel::EditRecipe;
using orvel::FilmProfilePackage;
using orvel::PresetStore;
using orvel::ToolID;
using orvel::UserPreset;
using orvel::Uuid;
using orvel::test::package;
using orvel::test::readFile;
using orvel::test::recipeUsing;
using orvel::test::TempDir;
using orvel::test::writeFile;
namespace fs = std::filesystem;

namespace {

std::string repeated(std::string_view unit, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += unit;
    return text;
}

// The recipe refers to the first package alone; further ones are embedded without being used. It
// is built in its own statement because the next one moves profiles away.
UserPreset preset(std::string name, std::vector<FilmProfilePackage> profiles = {})
{
    auto recipe = profiles.empty() ? EditRecipe::initial() : recipeUsing(profiles.front());
    return UserPreset::make(std::move(name), std::move(recipe), std::move(profiles));
}

// An empty result means the preset is valid, which lets a table hold either the expected message
// or "" in one field.
std::string validationError(const UserPreset& p)
{
    try {
        p.validate();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

std::vector<std::string> names(const PresetStore& store)
{
    std::vector<std::string> list;
    for (const auto& item : store.items())
        list.push_back(item.name);
    return list;
}

} // namespace

TEST(UserPreset, NamesVersionsAndEmbeddedPackagesAreValidated)
{
    const std::string invalid = "Invalid preset name or format version";
    // The limit of 120 counts characters as a reader sees them, not bytes or code points. "e" with
    // U+0301 is two code points in three bytes, so 120 of them take 360 bytes and still pass; a
    // flag is two code points of four bytes each, 960 bytes for 120. A name made only of white
    // space is refused, including the wide space U+3000, while spaces around a real name are
    // accepted.
    const struct {
        const char* label;
        std::string name;
        std::string error;
    } names[] = {
        {"spaces", "   ", invalid},
        {"line breaks", "\n\t \u3000", invalid},
        {"120 letters", repeated("a", 120), ""},
        {"121 letters", repeated("a", 121), invalid},
        {"120 combining marks", repeated("e\u0301", 120), ""},
        {"121 combining marks", repeated("e\u0301", 121), invalid},
        {"120 flags", repeated("\U0001F1EB\U0001F1F7", 120), ""},
        {"121 flags", repeated("\U0001F1EB\U0001F1F7", 121), invalid},
        {"spaces around", "  Warm  ", ""},
    };
    for (const auto& c : names)
        EXPECT_EQ(validationError(preset(c.name)), c.error) << c.label;

    // A format version of 2 is refused at three levels, each set on an otherwise valid preset: the
    // preset itself, an embedded package and the recipe. The last two have messages of their own,
    // while the first shares its text with a bad name.
    auto version2 = preset("Warm");
    version2.formatVersion = 2;
    EXPECT_EQ(validationError(version2), invalid);
    auto embedded2 = preset("Warm", {package(0.5f)});
    embedded2.importedProfiles[0].formatVersion = 2;
    EXPECT_EQ(validationError(embedded2), "Unsupported embedded profile version");
    auto badRecipe = preset("Warm");
    badRecipe.recipe.version = 2;
    EXPECT_EQ(validationError(badRecipe), "Unsupported settings version");

    // Trimming also covers the no-break space U+00A0 and the line separator U+2028, not just ASCII
    // white space.
    EXPECT_EQ(orvel::presetnames::trimmed(" \u00a0Look\u2028 "), "Look");
}

TEST(PresetStore, FilesAreWrittenAsSortedPrettyJsonAndReadBack)
{
    TempDir dir;
    const auto film = package(0.4f);
    const auto before = std::chrono::system_clock::now();
    const auto made = preset("Warm", {film, package(0.6f)});
    const auto after = std::chrono::system_clock::now();
    PresetStore store(dir / "Presets");
    // made is const and keeps both packages; the unused one is missing from the stored entry
    // returned here and from the file.
    const auto& saved = store.save(made);
    EXPECT_EQ(saved.importedProfiles.size(), 1u) << "the package the recipe does not name is dropped";

    const auto file = dir / "Presets" / (made.id.text() + ".orvelpreset");
    const auto text = readFile(file);
    // Sixteen characters: the brace, the newline, two spaces of indent, eleven for the quoted key
    // and the colon. They fix the indent and the key that comes first.
    EXPECT_EQ(text.substr(0, 16), "{\n  \"createdAt\":");
    const auto document = json::parse(text);
    // nlohmann::json iterates over object keys in sorted order, so the expected list is
    // alphabetical.
    std::vector<std::string> keys;
    for (const auto& [key, value] : document.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"createdAt", "formatVersion", "id", "importedProfiles", "name",
                                              "recipe"}));
    EXPECT_EQ(document["id"], made.id.text());
    EXPECT_EQ(document["importedProfiles"].size(), 1u);
    // Made between the two readings of the clock (to the rounding of the
    // 2001 offset).
    const double unixTime = document["createdAt"].get<double>() + 978307200.0;
    // Gives either clock reading as fractional seconds since 1970. The file counts from 2001, so a
    // createdAt of 0 corresponds to 978307200 here.
    const auto seconds = [](auto time) { return std::chrono::duration<double>(time.time_since_epoch()).count(); };
    EXPECT_GE(unixTime, seconds(before) - 1e-3);
    EXPECT_LE(unixTime, seconds(after) + 1e-3);

    const auto read = PresetStore::read(file);
    EXPECT_EQ(read.id, made.id);
    // Compared exactly, so the date must survive the trip through JSON text without rounding.
    EXPECT_EQ(read.createdAt, made.createdAt);
    EXPECT_EQ(read.recipe, made.recipe);
    EXPECT_EQ(read.importedProfiles[0].normal.rgba(), film.normal.rgba());

    // A second store on the same folder has nothing but the files to go by, so this shows that
    // save() left a complete one.
    PresetStore reopened(dir / "Presets");
    ASSERT_EQ(reopened.items().size(), 1u);
    EXPECT_TRUE(reopened.loadErrors().empty());
}

TEST(PresetStore, ReloadListsGoodFilesAndOneLinePerBadOne)
{
    TempDir dir;
    // A folder that does not exist counts as empty and is not reported as an error.
    EXPECT_TRUE(PresetStore(dir / "none").items().empty());
    EXPECT_TRUE(PresetStore(dir / "none").loadErrors().empty());

    const auto folder = dir / "Presets";
    fs::create_directory(folder);
    const auto good = preset("Look 10");
    // write() takes the path as given, so file names here are independent of the ids. The capitals
    // check that the extension is matched without regard to case.
    PresetStore::write(good, folder / "a.ORVELPRESET");
    PresetStore::write(preset("look 2"), folder / "b.orvelpreset");
    PresetStore::write(preset("Look 1"), folder / "c.orvelpreset");
    // Carries the id of a.ORVELPRESET in a file that sorts after it; the earlier file keeps the
    // entry.
    auto duplicate = preset("Duplicate");
    duplicate.id = good.id;
    PresetStore::write(duplicate, folder / "d.orvelpreset");
    PresetStore::write(preset("Other"), folder / "e.json");

    // The valid document of "look 2" serves as the pattern for the bad files. The next two get
    // fresh ids, so that the missing date or the version is the only thing wrong with them and not
    // a repeated id.
    auto document = json::parse(readFile(folder / "b.orvelpreset"));
    auto noDate = document;
    noDate.erase("createdAt");
    noDate["id"] = Uuid::random().text();
    writeFile(folder / "f.orvelpreset", noDate.dump());
    auto version2 = document;
    version2["formatVersion"] = 2;
    version2["id"] = Uuid::random().text();
    writeFile(folder / "g.orvelpreset", version2.dump());
    auto escaping = document;
    escaping["id"] = "../../x";
    writeFile(folder / "h.orvelpreset", escaping.dump());

    PresetStore store(folder);
    // Order ignores case and compares digits as numbers: 2 comes before 10. Plain byte order would
    // give "Look 1", "Look 10", "look 2".
    EXPECT_EQ(names(store), (std::vector<std::string>{"Look 1", "look 2", "Look 10"}));
    // The errors belong to f, g and h, in file name order. The duplicate id and the .json file
    // yield neither an entry nor an error.
    ASSERT_EQ(store.loadErrors().size(), 3u);
    EXPECT_EQ(store.loadErrors()[0].rfind("f.orvelpreset: ", 0), 0u) << store.loadErrors()[0];
    EXPECT_NE(store.loadErrors()[0].find("createdAt"), std::string::npos);
    EXPECT_EQ(store.loadErrors()[1], "g.orvelpreset: Invalid preset name or format version");
    EXPECT_EQ(store.loadErrors()[2].rfind("h.orvelpreset: ", 0), 0u);
}

TEST(PresetStore, SavingTheSameIdReplacesItsEntryAndFile)
{
    TempDir dir;
    PresetStore store(dir.path());
    auto look = preset("Before");
    store.save(look);
    // Only the name changes; the id stays, so the second save must find the first entry and its
    // file.
    look.name = "After";
    store.save(look);
    EXPECT_EQ(names(store), std::vector<std::string>{"After"});
    EXPECT_EQ(PresetStore::read(dir / (look.id.text() + ".orvelpreset")).name, "After");
    // Counts every directory entry, so a leftover temporary or backup file would fail here too.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    auto invalid = preset(" ");
    // An invalid preset is refused before it reaches the list, which still holds one item
    // afterwards.
    EXPECT_THROW(store.save(invalid), orvel::RenderError);
    EXPECT_EQ(store.items().size(), 1u);
}

TEST(PresetStore, ImportKeepsTheStoredPresetAndItsFile)
{
    TempDir dir;
    PresetStore store(dir.path());
    const auto mine = preset("Mine");
    store.save(mine);
    // The same file again keeps one entry.
    EXPECT_EQ(store.importPreset(PresetStore::read(dir / (mine.id.text() + ".orvelpreset"))).id, mine.id);
    EXPECT_EQ(store.items().size(), 1u);
    // Another preset that carries the same id arrives under a new one.
    auto other = mine;
    other.name = "Theirs";
    // A different name is enough to make this another preset rather than a repeat of the stored
    // one.
    const auto imported = store.importPreset(other).id;
    EXPECT_NE(imported, mine.id);
    EXPECT_EQ(names(store), (std::vector<std::string>{"Mine", "Theirs"}));
    // The file under the old id still holds the old content, so the import did not write over it.
    EXPECT_EQ(PresetStore::read(dir / (mine.id.text() + ".orvelpreset")).name, "Mine");
}

TEST(PresetStore, AFileThatFailedToLoadIsSetAsideBeforeItsNameIsReused)
{
    TempDir dir;
    const auto look = preset("Look");
    const auto target = dir / (look.id.text() + ".orvelpreset");
    // Cut-off JSON under the very name that save() will need for this preset.
    writeFile(target, "{\"formatVersion\": 3");
    PresetStore store(dir.path());
    ASSERT_EQ(store.loadErrors().size(), 1u);
    store.save(look);
    EXPECT_EQ(PresetStore::read(target).id, look.id);
    // The unreadable bytes must survive unchanged in exactly one .bad file, since they may be all
    // that is left of somebody's preset.
    int keptAside = 0;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        if (entry.path().extension() == ".bad") {
            ++keptAside;
            EXPECT_EQ(readFile(entry.path()), "{\"formatVersion\": 3");
        }
    EXPECT_EQ(keptAside, 1);
}

TEST(PresetStore, EqualPackagesAreSharedAmongTheEightMostRecent)
{
    TempDir dir;
    std::vector<FilmProfilePackage> films;
    // Nine different packages are one more than the eight kept as recent, so one has to drop out.
    // p0 is written first and also sorts first by name.
    for (int i = 0; i < 9; ++i) {
        films.push_back(package(0.1f * static_cast<float>(i)));
        PresetStore::write(preset("Look " + std::to_string(i), {films.back()}),
                           dir / ("p" + std::to_string(i) + ".orvelpreset"));
    }
    // A tenth preset embeds a copy of the last package.
    PresetStore::write(preset("Copy", {films[8]}), dir / "q.orvelpreset");
    PresetStore store(dir.path());
    // All ten presets load; the limit affects which packages are shared, not which presets are
    // listed.
    ASSERT_EQ(store.items().size(), 10u);
    EXPECT_EQ(store.recentProfiles().size(), 8u);
    EXPECT_FALSE(store.sharedProfiles().count(films[0].identifier));
    EXPECT_TRUE(store.sharedProfiles().count(films[8].identifier));
    // Two slots are enough because only "Look 8" and "Copy" embed films[8]. Reading
    // importedProfiles[0] is valid for every item, since each was written with the one package its
    // recipe uses.
    const FilmProfilePackage* copies[2] = {};
    int found = 0;
    for (const auto& item : store.items())
        if (item.importedProfiles[0].identifier == films[8].identifier)
            copies[found++] = &item.importedProfiles[0];
    ASSERT_EQ(found, 2);
    EXPECT_EQ(copies[0]->normal.sharedRgba(), copies[1]->normal.sharedRgba()) << "held once in memory";
}
