/*
 * Checks how edits travel between photographs: by copy and paste, in series files that hold
 * several photographs, and in project files that hold one recipe. Saving goes through a dialog
 * that the test answers, and the file is read only after deliver(). Loading reads the file at
 * once, but the photograph that becomes active takes its recipe when finishOpen() has run the open
 * queue. The refusal tests save a good file, spoil one thing in its JSON per case and compare the
 * model before and after.
 */
#include "EditorTestSupport.h"
#include "tests/OrvelVideo/photomodel/PhotoModelFixtures.h"

#include "OrvelCore/recipe/ToolID.h"
#include "OrvelCore/support/FileRead.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

using namespace orvel;
using namespace orvel::test;
using nlohmann::json;

namespace {

// The key under which the model files a photograph in imageDocuments() and editedImageIDs(), and
// which activeImageID() returns.
std::string id(const std::filesystem::path& url)
{
    return EditorModel::imageID(url);
}

// Three photographs in the strip, with a, the first, as the open one. Edits made through
// setValue() therefore go to a until another is selected.
struct StripRig : EditorRig {
    StripRig()
    {
        a = add("a.jpg");
        b = add("b.jpg");
        c = add("c.jpg");
        open({a, b, c});
    }
    std::filesystem::path a, b, c;
};

// What a refused load must leave as it was.
struct Snapshot {
    explicit Snapshot(EditorModel& model)
        : recipe(model.recipe()), active(model.activeImageID()), strip(model.filmStripURLs()),
          documents(model.imageDocuments().size()), canUndo(model.canUndo()), tab(model.workspaceTab())
    {
    }
    // The defaulted comparison covers the members below and nothing else. The error is left out on
    // purpose, since a refused load has to set it; of the documents only the number is compared,
    // not their contents.
    bool operator==(const Snapshot&) const = default;
    EditRecipe recipe;
    std::optional<std::string> active;
    std::vector<std::filesystem::path> strip;
    std::size_t documents;
    bool canUndo;
    std::string tab;
};

// Writes compact JSON, unlike the indented text the model saves, so loading must not depend on the
// layout.
void writeJson(const std::filesystem::path& url, const json& value)
{
    writeFile(url, value.dump());
}

} // namespace

TEST(EditorClipboard, PasteAndClearOnOpenAndOtherPhotographs)
{
    StripRig rig;
    EditorModel& m = *rig.model;
    m.pasteImageEdits({rig.b}); // nothing copied: nothing happens
    EXPECT_TRUE(m.imageDocuments().empty() || !m.imageDocuments().contains(id(rig.b)));

    m.setValue(ToolID::grain, "amount", 55);
    m.copyCurrentEdits();
    EXPECT_EQ(m.status(), "Settings copied");
    EXPECT_TRUE(m.hasCopiedEdits());
    const EditRecipe copied = m.recipe();

    // Onto another photograph: its previous recipe goes on its parked undo
    // list, once; pasting the same again adds nothing.
    m.pasteImageEdits({rig.b});
    EXPECT_EQ(m.status(), "Settings pasted to 1 image");
    ASSERT_TRUE(m.imageDocuments().contains(id(rig.b)));
    EXPECT_EQ(m.imageDocuments().at(id(rig.b)).recipe, copied);
    EXPECT_EQ(m.imageDocuments().at(id(rig.b)).undo.size(), 1u);
    EXPECT_TRUE(m.editedImageIDs().contains(id(rig.b)));
    m.pasteImageEdits({rig.b, rig.c});
    EXPECT_EQ(m.status(), "Settings pasted to 2 images");
    EXPECT_EQ(m.imageDocuments().at(id(rig.b)).undo.size(), 1u);
    EXPECT_EQ(rig.previews->recipeFor.at("c.jpg"), copied);

    // Onto the open photograph: one ordinary undo step.
    m.setValue(ToolID::grain, "amount", 10);
    rig.clockMs = 5000;
    m.undo();
    // The redo brings the amount back to 10, so that pasting 55 below is a real change and must
    // add a step.
    m.redo();
    // Counts undo steps by undoing to the start, then redoes as many, so the recipe is the same
    // after the count as before it.
    const auto steps = [&] {
        std::size_t n = 0;
        EditorModel& model = *rig.model;
        while (model.canUndo()) {
            model.undo();
            ++n;
        }
        for (std::size_t i = 0; i < n; ++i)
            model.redo();
        return n;
    };
    const std::size_t before = steps();
    m.pasteImageEdits({rig.a});
    EXPECT_EQ(m.recipe(), copied);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_TRUE(m.editedImageIDs().contains(id(rig.a)));

    // Clearing: undoable per photograph; a never-edited one stays as it was.
    m.clearImageEdits({rig.b});
    EXPECT_EQ(m.status(), "Settings cleared for 1 image");
    // Two entries: the recipe from before the paste, and the pasted one that clearing has just
    // replaced.
    EXPECT_EQ(m.imageDocuments().at(id(rig.b)).undo.size(), 2u);
    EXPECT_FALSE(m.editedImageIDs().contains(id(rig.b)));
    const auto d = rig.add("d.jpg");
    m.clearImageEdits({d});
    // The photograph gets a document although nothing was cleared, since at() would throw without
    // one; its undo list just stays empty.
    EXPECT_EQ(m.imageDocuments().at(id(d)).undo.size(), 0u);
    EXPECT_FALSE(m.editedImageIDs().contains(id(d)));
    m.clearImageEdits({});
    EXPECT_EQ(m.status(), "Settings cleared for 0 images");

    // Applying to the whole strip.
    m.setValue(ToolID::grain, "amount", 77);
    m.applyCurrentEditsToFilmStrip();
    EXPECT_EQ(m.status(), "Settings pasted to 3 images");
    EXPECT_EQ(m.imageDocuments().at(id(rig.c)).recipe.value(ToolID::grain, "amount"), 77);

    // The pasted edits reach the store and come back when opened.
    m.selectFilmStripImage(rig.c);
    rig.finishOpen();
    EXPECT_EQ(m.value(ToolID::grain, "amount"), 77);
    // c was given 55 by the earlier paste and 77 by the strip, so one undo after opening leads to
    // 55. This shows that the undo list built while it was closed is taken over on opening.
    m.undo();
    EXPECT_EQ(m.value(ToolID::grain, "amount"), 55);
}

TEST(EditorSeries, RoundTripKeepsWhatEachPhotographHad)
{
    StripRig rig;
    EditorModel& m = *rig.model;
    m.setValue(ToolID::grain, "amount", 50);
    m.copyCurrentEdits();
    m.pasteImageEdits({rig.b});

    m.saveImageSeries({rig.a, rig.b});
    ASSERT_EQ(rig.dialogs->requests.size(), 1u);
    const auto request = rig.dialogs->requests.back();
    EXPECT_EQ(request.title, "Save Image Series");
    EXPECT_EQ(request.message,
              "Save the selected photographs and their individual settings. Originals stay in their folders.");
    EXPECT_TRUE(request.sheet);
    EXPECT_EQ(request.suggestedName, rig.dir.path().filename().string() + ".orvelseries");
    m.saveImageSeries({rig.a}); // a panel is open: nothing
    EXPECT_EQ(rig.dialogs->requests.size(), 1u);
    // The answer has no extension; saving adds it, so "set" becomes "set.orvelseries".
    rig.dialogs->answer({rig.dir / "set"});
    rig.deliver();
    const auto file = rig.dir / "set.orvelseries";
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(m.status(), "Image series saved");

    // Change both, then load the series: each gets its series recipe back
    // with what it had on its undo list.
    m.setValue(ToolID::grain, "amount", 70);
    EditRecipe other = m.recipe();
    other.state(ToolID::grain)->values["amount"] = 90;
    m.copyCurrentEdits();
    m.pasteImageEdits({rig.b});
    m.loadImageSeries(file);
    EXPECT_FALSE(m.error());
    // The series replaces the strip: c was in it before and is not in the file, so it drops out.
    EXPECT_EQ(m.filmStripURLs(), (std::vector<std::filesystem::path>{rig.a, rig.b}));
    // b is not the photograph being opened, so its document is already changed before the open
    // queue runs: 50 from the file, with the 70 it had as the newest undo entry. a gets the same
    // treatment only in finishOpen().
    EXPECT_EQ(m.imageDocuments().at(id(rig.b)).recipe.value(ToolID::grain, "amount"), 50);
    EXPECT_EQ(m.imageDocuments().at(id(rig.b)).undo.back().value(ToolID::grain, "amount"), 70);
    rig.finishOpen();
    EXPECT_EQ(m.activeImageID(), id(rig.a));
    EXPECT_EQ(m.value(ToolID::grain, "amount"), 50);
    m.undo();
    EXPECT_EQ(m.value(ToolID::grain, "amount"), 70);
}

TEST(EditorSeries, RefusedFilesChangeNothing)
{
    StripRig rig;
    EditorModel& m = *rig.model;
    m.setValue(ToolID::grain, "amount", 40);
    m.saveImageSeries({rig.a, rig.b});
    rig.dialogs->answer({rig.dir / "good.orvelseries"});
    rig.deliver();
    const json good = json::parse(readFileBytes(rig.dir / "good.orvelseries"));
    const auto fifo = rig.dir / "pipe.jpg";
    // Opening a FIFO for reading blocks until something writes to it. An entry like this must be
    // refused by its file type, without opening it, or the test would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The folder has a photograph's extension, so a check of the name alone would let it through.
    const auto folder = rig.dir / "folder.jpg";
    std::filesystem::create_directory(folder);

    struct Case {
        const char* name;
        std::function<void(json&)> edit;
        const char* message;
    };
    // Several cases spoil the second entry and leave the first one good. They fail if the loader
    // applies entries one by one instead of checking them all first. A null message means that
    // only the presence of an error is checked, not its wording.
    const std::vector<Case> cases = {
        {"version 2", [](json& j) { j["version"] = 2; }, "Unsupported or empty image series"},
        {"no images", [](json& j) { j["images"] = json::array(); }, "Unsupported or empty image series"},
        {"empty second path", [](json& j) { j["images"][1]["sourcePath"] = ""; }, "Invalid image series entry"},
        {"relative path", [](json& j) { j["images"][1]["sourcePath"] = "b.jpg"; }, "Invalid image series entry"},
        {"FIFO entry", [&](json& j) { j["images"][1]["sourcePath"] = fifo.string(); },
         "Invalid image series entry"},
        {"folder entry", [&](json& j) { j["images"][0]["sourcePath"] = folder.string(); },
         "Invalid image series entry"},
        {"unknown profile",
         [](json& j) { j["images"][0]["recipe"]["tools"]["film"]["options"]["profileID"] = Uuid::random().text(); },
         nullptr},
    };
    // The file holds 40. With 60 in the model, a load that applied any part of the recipe before
    // refusing would show up in the snapshot.
    m.setValue(ToolID::grain, "amount", 60);
    const Snapshot before(m);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json j = good;
        c.edit(j);
        writeJson(rig.dir / "bad.orvelseries", j);
        // Clearing the error makes sure that the one found below comes from this case and not from
        // the one before.
        m.setError(std::nullopt);
        m.loadImageSeries(rig.dir / "bad.orvelseries");
        ASSERT_TRUE(m.error());
        if (c.message) {
            EXPECT_EQ(*m.error(), c.message);
        }
        EXPECT_TRUE(Snapshot(m) == before);
        // A refused series must not leave a photograph waiting to be opened either, since that
        // would change the model later.
        EXPECT_EQ(rig.openQueue().pending(), 0u);
    }
    // A FIFO in place of the file is refused at once.
    const auto pipe = rig.dir / "pipe.orvelseries";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    m.setError(std::nullopt);
    // openURL() takes series and project files as well as the direct load calls do, and has to
    // refuse just as they do.
    m.openURL(pipe);
    EXPECT_TRUE(m.error());
    EXPECT_TRUE(Snapshot(m) == before);
}

TEST(EditorProject, RoundTripAndSources)
{
    StripRig rig;
    EditorModel& m = *rig.model;
    m.setValue(ToolID::grain, "amount", 33);
    m.saveProject();
    ASSERT_EQ(rig.dialogs->requests.size(), 1u);
    EXPECT_FALSE(rig.dialogs->requests.back().sheet);
    EXPECT_EQ(rig.dialogs->requests.back().suggestedName, "a.orvellab");
    rig.dialogs->answer({rig.dir / "look"});
    rig.deliver();
    EXPECT_EQ(m.status(), "Recipe and imported profiles saved");
    const std::string text = readFileBytes(rig.dir / "look.orvellab");
    // No imported profile is in use here, so the key is absent altogether, not an empty list.
    EXPECT_EQ(text.find("importedProfiles"), std::string::npos);
    // The line break and two spaces before the key pin down that the file is written indented.
    EXPECT_NE(text.find("\n  \"formatVersion\": 1"), std::string::npos);
    json project = json::parse(text);
    EXPECT_EQ(project["sourcePath"], rig.a.string());

    // Without a source it applies to the open photograph and empties its history.
    json bare = project;
    bare.erase("sourcePath");
    writeJson(rig.dir / "bare.orvellab", bare);
    m.setValue(ToolID::grain, "amount", 80);
    // Undoing leaves something to redo, so canRedo() below really shows that the load emptied that
    // list.
    m.undo();
    m.openURL(rig.dir / "bare.orvellab");
    EXPECT_FALSE(m.error());
    EXPECT_EQ(m.value(ToolID::grain, "amount"), 33);
    EXPECT_FALSE(m.canUndo());
    EXPECT_FALSE(m.canRedo());

    // With a source the photograph is opened on the open queue first.
    json onB = project;
    onB["sourcePath"] = rig.b.string();
    writeJson(rig.dir / "onb.orvellab", onB);
    m.setValue(ToolID::grain, "amount", 11);
    m.loadProject(rig.dir / "onb.orvellab");
    // Until the open queue has run, a is still the open photograph with its own 11; the project's
    // recipe must not land on it in the meantime.
    EXPECT_EQ(m.activeImageID(), id(rig.a));
    EXPECT_EQ(m.value(ToolID::grain, "amount"), 11);
    rig.finishOpen();
    EXPECT_EQ(m.activeImageID(), id(rig.b));
    EXPECT_EQ(m.filmStripURLs(), std::vector<std::filesystem::path>{rig.b});
    EXPECT_EQ(m.workspaceTab(), "Films");
    EXPECT_EQ(m.value(ToolID::grain, "amount"), 33);
    EXPECT_FALSE(m.canUndo());
    // The photograph left keeps its edit.
    EXPECT_EQ(m.imageDocuments().at(id(rig.a)).recipe.value(ToolID::grain, "amount"), 11);

    // Embedded profiles go with the recipe and come back.
    const FilmProfilePackage film = package(0.25f, "Embedded");
    m.installImportedProfile(film);
    m.setOption(ToolID::film, "profileID", film.identifier.text());
    // Stops here if the model did not take the profile, as the saved file would then have no
    // package to check.
    ASSERT_EQ(m.option(ToolID::film, "profileID"), film.identifier.text());
    m.saveProject();
    rig.dialogs->answer({rig.dir / "film.orvellab"});
    rig.deliver();
    const json withFilm = json::parse(readFileBytes(rig.dir / "film.orvellab"));
    ASSERT_EQ(withFilm["importedProfiles"].size(), 1u);
    EXPECT_EQ(withFilm["importedProfiles"][0]["identifier"], film.identifier.text());
}

TEST(EditorProject, RefusalsChangeNothing)
{
    StripRig rig;
    EditorModel& m = *rig.model;
    const FilmProfilePackage film = package(0.5f, "Embedded");
    m.installImportedProfile(film);
    m.setOption(ToolID::film, "profileID", film.identifier.text());
    m.saveProject();
    rig.dialogs->answer({rig.dir / "good.orvellab"});
    rig.deliver();
    const json good = json::parse(readFileBytes(rig.dir / "good.orvellab"));
    const auto fifo = rig.dir / "pipe.jpg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    struct Case {
        const char* name;
        std::function<void(json&)> edit;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"version 2", [](json& j) { j["formatVersion"] = 2; }, "Unsupported recipe version"},
        {"package version 2", [](json& j) { j["importedProfiles"][0]["formatVersion"] = 2; },
         "This recipe contains an unsupported profile-package version."},
        {"unembedded profile",
         [](json& j) {
             j.erase("importedProfiles");
             j["recipe"]["tools"]["film"]["options"]["profileID"] = Uuid::random().text();
         },
         nullptr},
        {"relative source", [](json& j) { j["sourcePath"] = "b.jpg"; }, nullptr},
        {"FIFO source", [&](json& j) { j["sourcePath"] = fifo.string(); }, nullptr},
        {"missing source", [&](json& j) { j["sourcePath"] = (rig.dir / "gone.jpg").string(); }, nullptr},
    };
    // As with the series, a value that the good file does not have makes a partly applied recipe
    // visible.
    m.setValue(ToolID::grain, "amount", 60);
    const Snapshot before(m);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json j = good;
        c.edit(j);
        writeJson(rig.dir / "bad.orvellab", j);
        m.setError(std::nullopt);
        m.loadProject(rig.dir / "bad.orvellab");
        ASSERT_TRUE(m.error());
        if (c.message) {
            EXPECT_EQ(*m.error(), c.message);
        }
        EXPECT_TRUE(Snapshot(m) == before);
        EXPECT_EQ(rig.openQueue().pending(), 0u);
    }
    // A profile that needs no tables loads without packages.
    json original = good;
    // With the packages gone this resembles the "unembedded profile" case; only the profile ID
    // decides that it loads. The source path is still in the file, so the recipe arrives only
    // after finishOpen().
    original.erase("importedProfiles");
    original["recipe"]["tools"]["film"]["options"]["profileID"] = "original";
    writeJson(rig.dir / "original.orvellab", original);
    m.setError(std::nullopt);
    m.loadProject(rig.dir / "original.orvellab");
    rig.finishOpen();
    EXPECT_FALSE(m.error());
    EXPECT_EQ(m.option(ToolID::film, "profileID"), "original");
}
