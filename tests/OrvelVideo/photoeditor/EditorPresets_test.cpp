/*
 * Tests what surrounds a recipe in the editor: user presets and their portable files, imported
 * film profiles, snapshots and favourites. Each test starts from a PresetRig with two photographs
 * in the series and the first one active. File panels are answered by the test, and snapshot
 * pictures appear only after the render queue has run and its results are delivered. Several tests
 * compare ids as well as names, because presets, profiles and snapshots are told apart by id.
 */
#include "EditorTestSupport.h"
#include "tests/OrvelVideo/photomodel/PhotoModelFixtures.h"

#include "OrvelCore/recipe/ToolID.h"
#include "OrvelVideo/photomodel/ProfilePackages.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace orvel;
using namespace orvel::test;

namespace {

// A ".cube" of n points a side whose entries are the lattice scaled by `gain`.
std::string cube(int n, double gain, const std::string& title = "")
{
    // Without a title the TITLE line is left out, so an importer has to find a name elsewhere,
    // such as the file name.
    std::string text = title.empty() ? "" : "TITLE \"" + title + "\"\n";
    text += "LUT_3D_SIZE " + std::to_string(n) + "\n";
    // Red varies fastest and blue slowest, the order a .cube file uses. Dividing by n - 1 needs n
    // of at least 2; with n = 3 and gain 0.7 an axis reads 0, 0.35, 0.7.
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
                text += std::to_string(gain * r / (n - 1)) + " " + std::to_string(gain * g / (n - 1)) + " " +
                        std::to_string(gain * b / (n - 1)) + "\n";
    return text;
}

// Opens two photographs and leaves the first one current. That one is 6000 by 4000, which the
// snapshot test relies on for the size of its thumbnails.
struct PresetRig : EditorRig {
    PresetRig()
    {
        a = add("a.jpg", sized(6000, 4000));
        b = add("b.jpg");
        open({a, b});
    }
    // Answers the panel that is showing and delivers what it started.
    void answer(std::vector<std::filesystem::path> files)
    {
        dialogs->answer(std::move(files));
        deliver();
    }
    std::size_t tiles(const std::string& category) const
    {
        return std::size_t(std::count_if(model->presets().begin(), model->presets().end(),
                                         [&](const PresetItem& p) { return p.category == category; }));
    }
    // Returns null for an unknown id. The pointer leads into the model's own list, so use it
    // before an action that can change the presets, or copy the tile.
    const PresetItem* tile(const std::string& id) const
    {
        const auto it = std::find_if(model->presets().begin(), model->presets().end(),
                                     [&](const PresetItem& p) { return p.id == id; });
        return it == model->presets().end() ? nullptr : &*it;
    }
    // Like tile, this gives null when nothing matches and otherwise points into the model's list
    // of profiles.
    const ProfileItem* profile(const std::string& id) const
    {
        const auto it = std::find_if(model->profiles().begin(), model->profiles().end(),
                                     [&](const ProfileItem& p) { return p.id == id; });
        return it == model->profiles().end() ? nullptr : &*it;
    }
    std::filesystem::path a, b;
};

} // namespace

TEST(EditorUserPresets, SavingNamesSelectsAndRefuses)
{
    PresetRig rig;
    EditorModel& m = *rig.model;
    m.requestSavePreset();
    EXPECT_TRUE(m.showSavePreset());
    // A setting is changed before saving, so that the stored recipe can be recognised as the
    // current one.
    m.setValue(ToolID::grain, "amount", 61);

    // A blank name is the store's refusal; nothing changes.
    const auto before = m.presets();
    try {
        // Trimming leaves nothing of this name, so the save throws. FAIL would record a failure
        // and return from the test, so the handler below sees only the store's exception.
        m.saveUserPreset(" \n\t ");
        FAIL() << "saved";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Invalid preset name or format version");
    }
    EXPECT_EQ(m.presets(), before);
    // After a refusal the save prompt stays open; it closes once a save succeeds.
    EXPECT_TRUE(m.showSavePreset());

    // Trimmed and cut to 120 characters; saved, listed, selected.
    m.saveUserPreset("  " + std::string(200, 'x') + "\n");
    // Trimming the two spaces and the line break leaves 200 letters, of which the first 120 are
    // kept.
    ASSERT_EQ(m.presetStore().items().size(), 1u);
    const UserPreset& saved = m.presetStore().items()[0];
    EXPECT_EQ(saved.name, std::string(120, 'x'));
    EXPECT_EQ(saved.recipe.value(ToolID::grain, "amount"), 61);
    EXPECT_EQ(m.selectedPresetID(), saved.id.text());
    EXPECT_FALSE(m.showSavePreset());
    EXPECT_EQ(m.status(), "Preset saved: " + saved.name);
    const PresetItem* item = rig.tile(saved.id.text());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->category, "My Presets");
    EXPECT_EQ(item->userPresetID, saved.id.text());

    // The same name again is another preset with its own tile.
    m.saveUserPreset("Warm");
    m.saveUserPreset("Warm");
    EXPECT_EQ(rig.tiles("My Presets"), 3u);
    // A second store reads the same folder, which shows that both presets named "Warm" reached the
    // disk and neither replaced the other.
    EXPECT_EQ(PresetStore(rig.dir / "Presets").items().size(), 3u);
}

TEST(EditorUserPresets, ExportAndImportPortableFiles)
{
    PresetRig rig;
    EditorModel& m = *rig.model;

    // A built-in look selected: the current settings, proposed as "Custom Settings".
    m.setValue(ToolID::grain, "amount", 33);
    m.exportSelectedPreset();
    ASSERT_EQ(rig.dialogs->requests.size(), 1u);
    EXPECT_EQ(rig.dialogs->requests[0].suggestedName, "Custom Settings.orvelpreset");
    // The answer has no extension, and the export adds it, as the read of custom.orvelpreset below
    // shows.
    rig.answer({rig.dir / "custom"});
    EXPECT_EQ(m.status(), "Portable preset exported");
    // Exporting the current settings writes a file only; it does not add a preset to the store.
    EXPECT_TRUE(m.presetStore().items().empty());
    const UserPreset custom = PresetStore::read(rig.dir / "custom.orvelpreset");
    EXPECT_EQ(custom.recipe.value(ToolID::grain, "amount"), 33);

    // A stored preset selected: itself, with "/" made "-".
    m.saveUserPreset("Day/Night");
    m.exportSelectedPreset();
    EXPECT_EQ(rig.dialogs->requests.back().suggestedName, "Day-Night.orvelpreset");
    // The folder "gone" does not exist, so writing fails. The failure arrives as the model's error
    // and not as an exception.
    rig.answer({rig.dir / "gone" / "x.orvelpreset"});
    EXPECT_TRUE(m.error());

    // Importing applies the preset as one step; the same file twice keeps one tile.
    m.setError(std::nullopt);
    // The grain is moved away from the exported 33, so that both the import and its undo have a
    // visible effect.
    m.setValue(ToolID::grain, "amount", 70);
    m.importUserPreset();
    EXPECT_EQ(rig.dialogs->requests.back().message,
              "Import a portable Orvel preset with its embedded profiles.");
    rig.answer({rig.dir / "custom.orvelpreset"});
    EXPECT_FALSE(m.error());
    EXPECT_EQ(m.status(), "Imported preset: Custom Settings");
    EXPECT_EQ(m.value(ToolID::grain, "amount"), 33);
    // The imported preset keeps the id from its file, which is how a repeated import is
    // recognised.
    EXPECT_EQ(m.selectedPresetID(), custom.id.text());
    m.undo();
    EXPECT_EQ(m.value(ToolID::grain, "amount"), 70);
    m.openURL(rig.dir / "custom.orvelpreset");
    EXPECT_EQ(m.value(ToolID::grain, "amount"), 33);
    // The two tiles are "Day/Night" and the imported preset; opening the same file again added
    // none.
    EXPECT_EQ(rig.tiles("My Presets"), 2u);

    // A file of the same id with other content does not replace the stored one.
    UserPreset changed = custom;
    changed.name = "Changed";
    PresetStore::write(changed, rig.dir / "changed.orvelpreset");
    m.openURL(rig.dir / "changed.orvelpreset");
    // An equal id with different content is a conflict: the stored preset keeps its id and name,
    // and the newcomer is listed under another id.
    EXPECT_EQ(rig.tiles("My Presets"), 3u);
    ASSERT_TRUE(rig.tile(custom.id.text()));
    EXPECT_EQ(rig.tile(custom.id.text())->name, "Custom Settings");
    EXPECT_NE(m.selectedPresetID(), custom.id.text());
}

TEST(EditorUserPresets, ImportedPresetsNeedTheirProfiles)
{
    PresetRig rig;
    EditorModel& m = *rig.model;
    const FilmProfilePackage film = package(0.4f, "Own Stock");
    EditRecipe recipe = recipeUsing(film);
    // A print profile is named as well, but the message below reports only the film profile as
    // unavailable.
    recipe.state(ToolID::print)->options["profileID"] = "kodak:endura-glossy:paper";

    // Without its package the film profile is named; nothing is stored or listed.
    PresetStore::write(UserPreset::make("Bare", recipe, {}), rig.dir / "bare.orvelpreset");
    const auto before = m.presets();
    m.openURL(rig.dir / "bare.orvelpreset");
    EXPECT_EQ(m.error(), "This preset requires an unavailable profile: " + film.identifier.text() +
                             ". Import its original profile package.");
    // The check comes before anything is kept, so a refused preset leaves neither a tile nor a
    // stored file.
    EXPECT_EQ(m.presets(), before);
    EXPECT_TRUE(m.presetStore().items().empty());

    // With it embedded the profile is installed and the preset applied.
    m.setError(std::nullopt);
    PresetStore::write(UserPreset::make("Embedded", recipe, {film}), rig.dir / "embedded.orvelpreset");
    m.openURL(rig.dir / "embedded.orvelpreset");
    EXPECT_FALSE(m.error());
    ASSERT_TRUE(rig.profile(film.identifier.text()));
    // The embedded package is installed under its own identifier, so the recipe's reference needs
    // no change.
    EXPECT_EQ(m.option(ToolID::film, "profileID"), film.identifier.text());
    EXPECT_TRUE(m.enabled(ToolID::film));
}

TEST(EditorProfileImport, TablesPackagesAndFailures)
{
    PresetRig rig;
    EditorModel& m = *rig.model;
    writeFile(rig.dir / "Warm Stock.cube", cube(33, 0.9));
    // A size of 3 promises 27 entries and the file has one, so it cannot be loaded.
    writeFile(rig.dir / "broken.cube", "LUT_3D_SIZE 3\n0 0 0\n");
    writeFile(rig.dir / "Cool.cube", cube(3, 0.7));
    package(0.5f, "Packed", 3).save(rig.dir / "Packed.ORVELPROFILE");

    m.importLUT();
    const EditorDialogs::FileRequest request = rig.dialogs->requests.back();
    EXPECT_EQ(request.message, "Import a 3D .cube, Hald PNG, or portable .orvelprofile package.");
    EXPECT_TRUE(request.manyFiles);
    EXPECT_FALSE(request.sheet);
    // The broken file comes second, so the two after it show that one failure does not stop the
    // rest. The package's capital extension has to be accepted too.
    rig.answer({rig.dir / "Warm Stock.cube", rig.dir / "broken.cube", rig.dir / "Packed.ORVELPROFILE",
                rig.dir / "Cool.cube"});
    ASSERT_TRUE(m.error());
    EXPECT_NE(*m.error(), "");

    // The files that loaded are installed, listed and selected in turn.
    std::vector<const ProfileItem*> imported;
    for (const ProfileItem& profile : m.profiles())
        if (profile.category == "Imported")
            imported.push_back(&profile);
    ASSERT_EQ(imported.size(), 3u);
    // The table has no title of its own, so the profile takes the file name without its extension.
    EXPECT_EQ(imported[0]->name, "Warm Stock");
    EXPECT_EQ(imported[0]->detail, "Imported 3D LUT \u00b7 33\u00b3 \u00b7 No Push/Pull exposure samples");
    EXPECT_EQ(imported[1]->name, "Packed");
    EXPECT_EQ(imported[1]->detail, "Imported 3D LUT \u00b7 3\u00b3 \u00b7 No Push/Pull exposure samples");
    EXPECT_EQ(imported[2]->name, "Cool");
    EXPECT_EQ(rig.tiles("Imported"), 3u);
    // Each import selects its profile in turn, so the last file that loaded is the one in use.
    EXPECT_EQ(m.option(ToolID::film, "profileID"), imported[2]->id);
    EXPECT_TRUE(m.profileLUTs().contains(imported[0]->id));
    EXPECT_EQ(rig.previews->installed, (std::vector<std::string>{"Warm Stock", "Packed", "Cool"}));

    // The same package file again keeps its one entry and the viewport
    // frames; so does a preset saved with an imported profile.
    rig.finishRenders();
    const std::size_t frames = m.viewportFrames().count();
    // There must be cached frames at this point, or the unchanged count checked below would prove
    // nothing.
    ASSERT_GT(frames, 0u);
    m.importLUT();
    rig.answer({rig.dir / "Packed.ORVELPROFILE"});
    EXPECT_EQ(rig.tiles("Imported"), 3u);
    // Importing a known package adds no entry but still selects the existing one.
    EXPECT_EQ(m.option(ToolID::film, "profileID"), imported[1]->id);
    m.saveUserPreset("Packed look");
    ASSERT_EQ(m.presetStore().items().size(), 1u);
    // The preset carries the package of the film profile it uses, not the other two imports.
    EXPECT_EQ(m.presetStore().items()[0].importedProfiles.size(), 1u);
    EXPECT_EQ(m.viewportFrames().count(), frames);

    // Cancelling changes nothing.
    const EditRecipe recipe = m.recipe();
    m.importLUT();
    rig.answer({});
    EXPECT_EQ(m.recipe(), recipe);
}

TEST(EditorProfileImport, AStoredPackageUnderAnIdentifierInUseOpensUnderANewOne)
{
    PresetRig rig;
    EditorModel& m = *rig.model;
    // b's record holds one package; the user then imports another of other
    // content under the same identifier.
    const FilmProfilePackage stored = package(0.8f, "Stored");
    const std::string shared = stored.identifier.text();
    m.imageEditStore().save(rig.b, recipeUsing(stored), {stored}, true, nullptr);
    m.imageEditStore().flush();
    FilmProfilePackage imported = package(0.3f, "Imported here");
    // The identifier is copied to force the clash: two packages with different content under one
    // name.
    imported.identifier = stored.identifier;
    imported.save(rig.dir / "Here.orvelprofile");
    m.importLUT();
    rig.answer({rig.dir / "Here.orvelprofile"});
    ASSERT_EQ(m.option(ToolID::film, "profileID"), shared);

    m.selectFilmStripImage(rig.b);
    rig.finishOpen();
    ASSERT_EQ(m.activeImageID(), EditorModel::imageID(rig.b));
    // The profile imported in this session keeps the shared identifier. The stored package is
    // installed under a new one, and the recipe of b is pointed at it.
    const std::string renamed = m.option(ToolID::film, "profileID");
    EXPECT_NE(renamed, shared);
    ASSERT_TRUE(rig.profile(renamed));
    EXPECT_EQ(rig.profile(renamed)->name, "Stored");
    ASSERT_TRUE(rig.profile(shared));
    EXPECT_EQ(rig.profile(shared)->name, "Imported here");
    // The shared file keeps what b's record was written with.
    EXPECT_EQ(profilepackages::load(m.imageEditStore().directory() / "Profiles" / (shared + ".orvelprofile")).title,
              "Stored");

    // a, whose edits named the imported package, keeps it.
    m.selectFilmStripImage(rig.a);
    rig.finishOpen();
    // Renaming for b must not touch the edits of a, which still name the shared identifier.
    EXPECT_EQ(m.option(ToolID::film, "profileID"), shared);
}

TEST(EditorProfileImport, ExposureProfileFromThreePanels)
{
    PresetRig rig;
    EditorModel& m = *rig.model;
    writeFile(rig.dir / "normal.cube", cube(5, 1.0, "Exposure Stock"));
    writeFile(rig.dir / "under.cube", cube(5, 0.5));
    writeFile(rig.dir / "over.cube", cube(5, 1.0));

    // Cancelling the second panel ends it.
    m.importExposureProfile();
    // Each answer leads to the next panel, so the three files are gathered one after another and
    // nothing is installed before the last.
    rig.answer({rig.dir / "normal.cube"});
    rig.answer({});
    EXPECT_EQ(rig.dialogs->requests.size(), 2u);
    EXPECT_EQ(rig.tiles("Imported"), 0u);

    // A new attempt begins again at the first panel. Two requests came from the cancelled one, so
    // the new ones have the indexes 2 to 4.
    m.importExposureProfile();
    rig.answer({rig.dir / "normal.cube"});
    rig.answer({rig.dir / "under.cube"});
    rig.answer({rig.dir / "over.cube"});
    const auto& requests = rig.dialogs->requests;
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[2].message, "1 of 3 \u00b7 Choose the normal-exposure LUT.");
    EXPECT_EQ(requests[3].message, "2 of 3 \u00b7 Choose the under-exposure (\u22122 EV) LUT.");
    EXPECT_EQ(requests[4].message, "3 of 3 \u00b7 Choose the over-exposure (+2 EV) LUT.");
    EXPECT_EQ(requests[4].acceptLabel, "Choose LUT");
    EXPECT_FALSE(requests[4].manyFiles);
    const auto profile = std::find_if(m.profiles().begin(), m.profiles().end(),
                                      [](const ProfileItem& p) { return p.category == "Imported"; });
    ASSERT_NE(profile, m.profiles().end());
    // The name comes from the TITLE in the normal-exposure table, which takes precedence over the
    // file name.
    EXPECT_EQ(profile->name, "Exposure Stock");
    EXPECT_EQ(profile->detail, "Imported exposure profile \u00b7 5\u00b3 \u00b7 \u22122 / 0 / +2 EV samples");
    EXPECT_EQ(m.option(ToolID::film, "profileID"), profile->id);
    EXPECT_TRUE(m.filmHasExposureSamples());
}

TEST(EditorSnapshots, ThumbnailsRestoreAndDelete)
{
    PresetRig rig;
    EditorModel& m = *rig.model;
    ASSERT_EQ(m.activeImageID(), EditorModel::imageID(rig.a));

    m.addSnapshot();
    m.setValue(ToolID::grain, "amount", 50);
    m.addSnapshot();
    ASSERT_EQ(m.snapshots().size(), 2u);
    EXPECT_EQ(m.snapshots()[0].name, "Snapshot 1");
    EXPECT_EQ(m.snapshots()[1].name, "Snapshot 2");
    EXPECT_NE(m.snapshots()[0].id, m.snapshots()[1].id);
    // A snapshot exists at once, but its thumbnail is drawn on the render queue and set on
    // delivery.
    rig.renderQueue().runAll();
    rig.deliver();
    // 6000 × 4000 renders at 180, a 180 × 120 picture.
    for (const SnapshotItem& snapshot : m.snapshots()) {
        // The long side is scaled to 180, so the height is 4000 * 180 / 6000 = 120.
        EXPECT_EQ(snapshot.thumbnail.size(), QSize(180, 120)) << snapshot.name;
    }
    EXPECT_EQ(rig.calls().back().dimension, 180);
    EXPECT_EQ(rig.calls().back().quality, RawPreviewQuality::full);

    // Restoring is one step; undo returns to the edit.
    m.setValue(ToolID::grain, "amount", 80);
    m.restoreSnapshot(m.snapshots()[0].id);
    // The first snapshot was taken before the grain was changed, so restoring it gives the initial
    // recipe with its defaults filled in.
    EXPECT_EQ(m.recipe(), EditRecipe::initial().fillingDefaults());
    m.undo();
    EXPECT_EQ(m.value(ToolID::grain, "amount"), 80);
    // An unknown id is ignored and leaves the recipe as it was.
    m.restoreSnapshot("unknown");
    EXPECT_EQ(m.value(ToolID::grain, "amount"), 80);

    // Deleted while it renders: no trace.
    m.addSnapshot();
    // The id is copied, because the snapshot it belongs to is about to be removed. Its render is
    // still queued and must neither bring it back nor report an error.
    const std::string third = m.snapshots().back().id;
    m.deleteSnapshot(third);
    rig.renderQueue().runAll();
    rig.deliver();
    EXPECT_EQ(m.snapshots().size(), 2u);
    EXPECT_FALSE(m.error());
    // The next one takes the count's number.
    m.deleteSnapshot(m.snapshots()[0].id);
    m.addSnapshot();
    // One snapshot is left, so the new one is number 2, the name the remaining one already has.
    // Restoring and deleting therefore go by id.
    EXPECT_EQ(m.snapshots().back().name, "Snapshot 2");
    // Waiting renders are finished before the failure is switched on, so that it strikes only the
    // snapshot added next.
    rig.finishRenders();

    // A failing render is reported; the snapshot stays restorable.
    rig.state->failWith = "Out of device memory";
    m.addSnapshot();
    rig.renderQueue().runAll();
    rig.deliver();
    EXPECT_EQ(m.error(), "Snapshot preview failed: Out of device memory");
    EXPECT_TRUE(m.snapshots().back().thumbnail.isNull());
    rig.state->failWith.clear();
}

TEST(EditorSnapshots, LeavingThePhotographStopsItsRenders)
{
    PresetRig rig;
    EditorModel& m = *rig.model;
    m.addSnapshot();
    const std::string id = m.snapshots()[0].id;
    // The snapshot's render is still waiting, so this count is also the index its call will have
    // in the list.
    const std::size_t before = rig.calls().size();
    m.selectFilmStripImage(rig.b);
    rig.finishOpen();
    rig.finishRenders();
    EXPECT_TRUE(m.snapshots().empty());
    EXPECT_FALSE(m.error());
    // The snapshot's render ran after the photograph was left: stopped.
    const auto calls = rig.calls();
    ASSERT_GT(calls.size(), before);
    EXPECT_EQ(calls[before].dimension, 180);
    // The call was made but ended as cancelled, and leaving the photograph caused no error
    // message.
    EXPECT_TRUE(calls[before].cancelled);

    // Back on the first photograph its snapshot renders again.
    m.selectFilmStripImage(rig.a);
    rig.finishOpen();
    rig.finishRenders();
    ASSERT_EQ(m.snapshots().size(), 1u);
    // The snapshot came back with its photograph under the same id, and the thumbnail that had
    // been stopped is now complete.
    EXPECT_EQ(m.snapshots()[0].id, id);
    EXPECT_EQ(m.snapshots()[0].thumbnail.size(), QSize(180, 120));
}

TEST(EditorFilmTiles, ApplyAndFavorites)
{
    PresetRig rig;
    EditorModel& m = *rig.model;
    m.saveUserPreset("Grainy");
    // The tile is copied, so that it stays valid whatever later happens to the model's list.
    const PresetItem tile = *rig.tile(m.presetStore().items()[0].id.text());
    m.setValue(ToolID::grain, "amount", 90);
    m.applyPreset(tile);
    EXPECT_EQ(m.selectedPresetID(), tile.id);
    EXPECT_EQ(m.value(ToolID::grain, "amount"),
              m.presetStore().items()[0].recipe.value(ToolID::grain, "amount"));
    // Applying it again records nothing but keeps it selected.
    m.undo();
    m.applyPreset(tile);
    m.applyPreset(tile);
    // One undo leads back to 90, so the second apply added no step; had it done so, the undo would
    // have stopped at the preset's value.
    m.undo();
    EXPECT_EQ(m.value(ToolID::grain, "amount"), 90);

    m.toggleFavorite(tile.id);
    EXPECT_TRUE(m.favoriteIDs().contains(tile.id));
    m.toggleFavorite(tile.id);
    EXPECT_TRUE(m.favoriteIDs().empty());
}
