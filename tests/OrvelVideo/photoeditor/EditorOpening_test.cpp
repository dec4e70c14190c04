/*
 * Exercises opening photographs in an EditorModel: start-up with and without an engine, starting
 * recipes, the pictures shown meanwhile, and the film strip. An EditorRig supplies fake
 * photographs, dialogs and previews, with queues that run when a test tells them to. A request
 * such as editImages or selectFilmStripImage first makes a photograph pending; finishOpen makes it
 * active or reports the failure, and finishRenders lets the pictures arrive. Checks placed between
 * these steps look at the state in between, so the order of calls is part of what each test
 * proves.
 */
#include "EditorTestSupport.h"
#include "tests/OrvelVideo/photomodel/PhotoModelFixtures.h"
#include "tests/support/NativeCatalogFixture.h"

#include "OrvelCore/crop/CameraCropMetadata.h"
#include "OrvelVideo/photomodel/PresetStore.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace orvel;
using namespace orvel::test;

namespace {

// Expected ids come from the model's own function, so the tests do not depend on how a path is
// turned into an id.
std::string id(const std::filesystem::path& url)
{
    return EditorModel::imageID(url);
}

} // namespace

TEST(EditorStartUp, EngineStatesAndPresetErrors)
{
    {
        // Having no engine is not a failure in itself: the error stays empty and the status
        // invites the user to open a photograph.
        EditorRig rig(false);
        EXPECT_FALSE(rig.model->hasEngine());
        EXPECT_EQ(rig.model->status(), "Open a photograph to begin");
        EXPECT_FALSE(rig.model->error());
        EXPECT_EQ(rig.model->workspaceTab(), "Files");
        EXPECT_EQ(rig.model->imageName(), "No photograph open");
        EXPECT_EQ(rig.model->imageInfo(), "JPEG \u00b7 TIFF \u00b7 PNG \u00b7 HEIC \u00b7 RAW");
        EXPECT_EQ(rig.model->sourceColorSpaceName(), "No photograph open");
        EXPECT_FALSE(rig.model->isRaw());
        EXPECT_FALSE(rig.model->activeFilmStripIndex());
    }
    {
        // Here an engine was wanted and could not be made, so unlike the block above there is an
        // error, and the status names the failure.
        EditorRig rig(true, true);
        EXPECT_FALSE(rig.model->hasEngine());
        EXPECT_EQ(rig.model->error(), "No OpenCL device is available");
        EXPECT_EQ(rig.model->status(), "GPU initialization failed");
        // Opening still installs the photograph, and the opening ends.
        const auto a = rig.add("a.jpg");
        rig.open({a});
        EXPECT_EQ(rig.model->activeImageID(), id(a));
        // No render will arrive to end the opening, so the model has to clear the rendering,
        // opening and foreground states without one.
        EXPECT_FALSE(rig.model->isRendering());
        EXPECT_FALSE(rig.model->isOpeningImage());
        EXPECT_FALSE(rig.previews->foreground);
        EXPECT_EQ(rig.model->status(), "GPU initialization failed");
        // Going back to it while another opens ends that opening too.
        const auto b = rig.add("b.jpg");
        rig.model->editImages({a, b});
        rig.model->selectFilmStripImage(b);
        // isRendering covers the opening of a photograph too, which is why it is true here
        // although there is no engine.
        EXPECT_TRUE(rig.model->isRendering());
        rig.model->selectFilmStripImage(a);
        EXPECT_FALSE(rig.model->isRendering());
        EXPECT_FALSE(rig.model->isOpeningImage());
        EXPECT_FALSE(rig.previews->foreground);
    }
}


// The renderer gets ready on the render queue, the first of its tasks, so the
// model (and its window) is there at once while an engine builds; renders
// asked for meanwhile run after it.
TEST(EditorStartUp, TheRendererGetsReadyOnTheRenderQueueFirst)
{
    {
        // The last argument leaves the preparation waiting in the render queue, as the zero
        // prepares and the one pending task below confirm.
        EditorRig rig(true, false, nullptr, {}, false);
        // Having an engine and the engine being ready are separate states: the first holds at
        // once, the second after the preparation has been delivered.
        EXPECT_TRUE(rig.model->hasEngine());
        EXPECT_FALSE(rig.model->isEngineReady());
        EXPECT_EQ(rig.state->prepares, 0);
        EXPECT_EQ(rig.renderQueue().pending(), 1u);
        int readyChanges = 0;
        // Readiness has to be announced by exactly one signal, so the emissions are counted
        // instead of reading the final value alone.
        QObject::connect(rig.model.get(), &EditorModel::isEngineReadyChanged, [&] { ++readyChanges; });
        const auto a = rig.add("a.jpg");
        rig.model->editImages({a});
        // The photograph finishes opening while the preparation still waits, so its render has to
        // line up behind that task.
        rig.finishOpen();
        EXPECT_TRUE(rig.model->isRendering());
        rig.renderQueue().runNext(); // the preparation, before the render
        EXPECT_EQ(rig.state->prepares, 1);
        // One task has run and no render call was made, which shows that the preparation came
        // first.
        EXPECT_TRUE(rig.calls().empty());
        rig.deliver();
        EXPECT_TRUE(rig.model->isEngineReady());
        EXPECT_EQ(readyChanges, 1);
        rig.finishRenders();
        EXPECT_FALSE(rig.calls().empty());
        EXPECT_FALSE(rig.model->preview().isNull());
    }
    {
        // A renderer that cannot get ready is as one that could not be made.
        EditorRig rig(true, false, nullptr, {}, false);
        // The preparation has not run yet, so a failure set now is the one it meets when
        // finishRenders runs the queue.
        rig.state->prepareFailsWith = "An OpenCL device is required.";
        const auto a = rig.add("a.jpg");
        rig.model->editImages({a});
        rig.finishOpen();
        rig.finishRenders();
        EXPECT_FALSE(rig.model->hasEngine());
        EXPECT_FALSE(rig.model->isEngineReady());
        EXPECT_EQ(rig.model->error(), "An OpenCL device is required.");
        EXPECT_EQ(rig.model->status(), "GPU initialization failed");
        EXPECT_FALSE(rig.model->isRendering());
        // Losing the engine does not undo the opening: the photograph stays active, without a
        // render.
        EXPECT_EQ(rig.model->activeImageID(), id(a));
    }
}
TEST(EditorStartUp, DamagedPresetFileLeavesTheOthers)
{
    TempDir presets;
    const UserPreset kept = UserPreset::make("Kept look", EditRecipe::initial(), {});
    PresetStore(presets.path()).save(kept);
    // The file has the preset extension but is not valid JSON, so it is found in the folder and
    // fails while being read.
    writeFile(presets / "broken.orvelpreset", "{ not json");
    EditorRig rig;
    // The rig's own preset folder is empty; use one with a damaged file.
    EditorModel::Services services;
    // The test reads only the status and the preset list, so the factory can hand back no
    // renderer.
    services.makeRenderer = [] { return std::unique_ptr<PhotoRenderer>(); };
    services.makeQueue = [](const std::string&, WorkPriority) { return std::make_unique<ManualQueue>(); };
    services.presetDirectory = presets.path();
    // These folders are separate from the rig's own, because the rig's model is alive at the same
    // time and would otherwise share its records with this one.
    services.imageEditDirectory = rig.dir / "Edits2";
    services.libraryPreferencesDirectory = rig.dir / "Library2";
    services.library.homeFolder = rig.dir.path();
    EditorModel model(false, std::make_shared<ExportPreferencesStore>(rig.dir / "Export2"), services);
    // A damaged preset must not make the constructor throw; it becomes a status message and the
    // readable presets are still listed.
    EXPECT_EQ(model.status(), "Some saved presets could not be loaded");
    const auto& list = model.presets();
    EXPECT_TRUE(
        std::any_of(list.begin(), list.end(), [](const PresetItem& p) { return p.name == "Kept look"; }));
}

TEST(EditorStartUp, WorkspaceTabAndDerivedState)
{
    EditorRig rig;
    const auto a = rig.add("a.jpg");
    // Both paths lead to the same file, one of them through a "." component. The series compares
    // cleaned paths, so two entries become one.
    rig.open({a, rig.dir / "." / "a.jpg"});
    EXPECT_EQ(rig.model->filmStripURLs().size(), 1u);
    EXPECT_EQ(rig.model->activeFilmStripIndex(), 0u);
    EXPECT_EQ(rig.model->workspaceTab(), "Films");

    rig.model->setWorkspaceTab("Snapshots");
    // Moving between tabs other than Files keeps the photograph in the editor, so no document is
    // parked.
    EXPECT_TRUE(rig.model->imageDocuments().empty());
    rig.model->setWorkspaceTab("Films");
    EXPECT_TRUE(rig.model->imageDocuments().empty());
    rig.model->startCropEditing();
    // Going to Files leaves the editor: it ends the crop editing started above and parks the
    // document of the current photograph.
    rig.model->setWorkspaceTab("Files");
    EXPECT_FALSE(rig.model->isCropEditing());
    EXPECT_TRUE(rig.model->imageDocuments().contains(id(a)));
}

TEST(EditorStartUp, FilmExposureSamples)
{
    NativeCatalogFixture catalog;
    catalog.addProfile("test-film");
    // The catalog has to be on disk before the profile store is built from its folder.
    writeFile(catalog.root / "catalog.json", catalog.catalog.dump());
    NativeProfileStore store(catalog.root.path());
    EditorRig rig(true, false, &store);
    EditRecipe native = EditRecipe::initial();
    native.state(ToolID::film)->options["profileID"] = "test-film";
    const FilmProfilePackage plain = package(0.5f);
    FilmProfilePackage sampled = package(0.25f, "Sampled");
    // The same table serves for all three exposures. What counts is that under and over samples
    // are present, not that they differ from the normal one.
    sampled.under = sampled.normal;
    sampled.over = sampled.normal;
    // A case without a recipe stores nothing, so that photograph opens with its starting recipe.
    // The packages are saved beside the recipe that names them.
    const struct {
        const char* name;
        std::optional<EditRecipe> recipe;
        std::vector<FilmProfilePackage> packages;
        bool samples;
    } cases[] = {
        {"original.jpg", std::nullopt, {}, false},
        {"native.jpg", native, {}, true},
        {"plain.jpg", recipeUsing(plain), {plain}, false},
        {"sampled.jpg", recipeUsing(sampled), {sampled}, true},
    };
    std::vector<std::filesystem::path> urls;
    for (const auto& c : cases) {
        urls.push_back(rig.add(c.name));
        if (c.recipe)
            rig.model->imageEditStore().save(urls.back(), *c.recipe, c.packages, true, nullptr);
    }
    // The records have to be complete before the photographs open, because the recipes under test
    // are read back from them.
    rig.model->imageEditStore().flush();
    rig.open(urls);
    for (std::size_t i = 0; i < urls.size(); ++i) {
        rig.model->selectFilmStripImage(urls[i]);
        rig.finishOpen();
        EXPECT_EQ(rig.model->filmHasExposureSamples(), cases[i].samples) << cases[i].name;
    }
    // Only the two embedded packages are installed, in the order their photographs opened. The
    // catalog film has exposure samples as well but is not installed this way.
    EXPECT_EQ(rig.previews->installed, (std::vector<std::string>{"Imported", "Sampled"}));
}

TEST(EditorStartUp, ChangedFilesAreProbedAgain)
{
    EditorRig rig;
    const auto a = rig.add("a.dng", rawPhoto({{"exposure", 0.5}}));
    const auto b = rig.add("b.jpg");
    // The photograph opens while its file still says 0.5; the value is changed to 1.0 only
    // afterwards, so the two readings can be told apart.
    rig.open({a, b});
    // The current photograph's initial recipe is kept, even when its file changed.
    rig.photos["a.dng"].rawDefaults = {{"exposure", 1.0}};
    rig.model->library().onSourcesChanged({id(a)});
    // The recipe in use must not shift under the user, so the old 0.5 stands and no probe is made.
    EXPECT_EQ(rig.model->initialRecipe(a).value(ToolID::raw, "exposure"), 0.5);
    EXPECT_EQ(rig.probed["a.dng"], 0);
    // The pictures are dropped even so, since they were made from the old contents of the file.
    EXPECT_EQ(rig.previews->invalidated.back(), std::set<std::string>{id(a)});

    // Once another photograph is current, a's changed file is read again,
    // from its headers only.
    rig.model->selectFilmStripImage(b);
    rig.finishOpen();
    EXPECT_EQ(rig.model->initialRecipe(a).value(ToolID::raw, "exposure"), 1.0);
    EXPECT_EQ(rig.probed["a.dng"], 1);
    // The count is still the 1 from the first opening, so the new default came from the probe and
    // not from a second full read.
    EXPECT_EQ(rig.opened["a.dng"], 1);
}

TEST(EditorOpening, EditImagesMakesTheSeries)
{
    EditorRig rig;
    const auto a = rig.add("a.jpg");
    const auto b = rig.add("b.jpg");
    // An empty selection is ignored: no series, no change of tab and nothing in the open queue.
    rig.model->editImages({});
    EXPECT_TRUE(rig.model->filmStripURLs().empty());
    EXPECT_EQ(rig.model->workspaceTab(), "Files");
    EXPECT_EQ(rig.openQueue().pending(), 0u);

    // The first path cleans up to b.jpg, so the list reads b, a, b. The first occurrence sets the
    // place, which gives b, a, and the first of the series is opened.
    rig.model->editImages({rig.dir / "x" / ".." / "b.jpg", a, b});
    EXPECT_EQ(rig.model->filmStripURLs(), (std::vector<std::filesystem::path>{b, a}));
    // Until the open is delivered the photograph is pending rather than active; the checks after
    // finishOpen show the id moving from one to the other.
    EXPECT_EQ(rig.model->pendingImageID(), id(b));
    EXPECT_TRUE(rig.model->isOpeningImage());
    EXPECT_TRUE(rig.model->isRendering());
    EXPECT_EQ(rig.model->status(), "Opening b.jpg\u2026");
    EXPECT_TRUE(rig.previews->foreground);
    rig.finishOpen();
    EXPECT_EQ(rig.model->activeImageID(), id(b));
    EXPECT_FALSE(rig.model->pendingImageID());
    EXPECT_EQ(rig.model->imageName(), "b.jpg");
    EXPECT_EQ(rig.model->imageInfo(), "60 \u00d7 40 \u00b7 sRGB IEC61966-2.1");
}

TEST(EditorOpening, OpenPanel)
{
    EditorRig rig;
    const auto a = rig.add("a.jpg");
    rig.model->openImage();
    // A second call while the panel is up raises the existing panel, hence one request and one
    // raise.
    rig.model->openImage();
    ASSERT_EQ(rig.dialogs->requests.size(), 1u);
    EXPECT_EQ(rig.dialogs->raised, 1);
    const std::string filter = rig.dialogs->requests[0].filters.at(0);
    for (const char* ext :
         {"*.jpg", "*.jpeg", "*.png", "*.tif", "*.tiff", "*.heic", "*.heif", "*.dng", "*.cr3"})
        EXPECT_NE(filter.find(ext), std::string::npos) << ext;
    // This panel accepts a single file; a series of several comes through editImages.
    EXPECT_FALSE(rig.dialogs->requests[0].manyFiles);

    // Cancelling changes nothing; the next call shows a new panel.
    rig.dialogs->answer({});
    rig.deliver();
    EXPECT_TRUE(rig.model->filmStripURLs().empty());
    rig.model->openImage();
    EXPECT_EQ(rig.dialogs->requests.size(), 2u);
    rig.dialogs->answer({a});
    rig.deliver();
    rig.finishOpen();
    rig.finishRenders();
    EXPECT_EQ(rig.model->activeImageID(), id(a));

    // Choosing the photograph already open re-renders it without reading it.
    const auto b = rig.add("b.jpg");
    // The series is widened to two first, so that choosing a alone can be seen to shrink it again
    // while a stays active.
    rig.model->editImages({a, b});
    rig.finishRenders();
    // The number of renders so far is kept, because the new render is recognised by the count
    // growing and not by its picture.
    const auto renders = rig.calls().size();
    rig.model->openImage();
    rig.dialogs->answer({a});
    rig.deliver();
    EXPECT_EQ(rig.model->filmStripURLs(), std::vector<std::filesystem::path>{a});
    EXPECT_EQ(rig.openQueue().pending(), 0u);
    rig.finishRenders();
    EXPECT_GT(rig.calls().size(), renders);
    EXPECT_EQ(rig.opened["a.jpg"], 1);
}

TEST(EditorOpening, StartingRecipes)
{
    // Tells whether the raw and crop tools should start enabled for a photograph that has never
    // been edited.
    struct Case {
        const char* name;
        FakePhoto photo;
        bool rawEnabled;
        bool cropped;
    };
    // The frame in the last case is given as fractions of the picture: left, top, width and
    // height.
    const std::vector<Case> cases = {
        {"plain.jpg", {}, false, false},
        {"raw.dng", rawPhoto({{"exposure", 0.25}, {"tint", 3.0}}), true, false},
        {"framed.dng", rawPhoto({}, {0.1, 0.05, 0.8, 0.9}), true, true},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        EditorRig rig;
        const auto url = rig.add(item.name, item.photo);
        rig.open({url});
        const EditRecipe& recipe = rig.model->recipe();
        EXPECT_EQ(recipe.enabled(ToolID::raw), item.rawEnabled);
        if (!item.rawEnabled) {
            // For a photograph that is not raw the whole raw state must equal the initial one, not
            // just its enabled flag.
            EXPECT_EQ(*recipe.state(ToolID::raw), *EditRecipe::initial().state(ToolID::raw));
        }
        for (const auto& [key, value] : item.photo.rawDefaults)
            EXPECT_EQ(recipe.value(ToolID::raw, key), value) << key;
        EXPECT_EQ(recipe.enabled(ToolID::crop), item.cropped);
        EXPECT_EQ(recipe.option(ToolID::crop, "sourceFrame"), "As Shot");
        if (item.cropped) {
            // The recipe holds percentages where the file has fractions, so 0.1 becomes 10 and the
            // width 0.8 becomes 80.
            EXPECT_DOUBLE_EQ(recipe.value(ToolID::crop, "left"), 10);
            EXPECT_DOUBLE_EQ(recipe.value(ToolID::crop, "width"), 80);
        }
        // Defaults and a crop taken from the file are the starting point and not edits, so the
        // original look is selected, there is nothing to undo and the photograph is not marked as
        // edited.
        EXPECT_EQ(rig.model->selectedPresetID(), "original");
        EXPECT_FALSE(rig.model->canUndo());
        EXPECT_FALSE(rig.model->canRedo());
        EXPECT_TRUE(rig.model->editedImageIDs().empty());
        // The probe gives the same recipe without opening.
        EXPECT_EQ(rig.model->initialRecipe(url), recipe);
    }
}

TEST(EditorOpening, PicturesWhileOpening)
{
    EditorRig rig;
    // With quick pictures off, a newly opened photograph has nothing to show before its first
    // render.
    rig.quickPictures = false;
    const auto a = rig.add("a.jpg");
    const auto b = rig.add("b.jpg", sized(30, 20));
    rig.open({a, b});
    const QImage shown = rig.model->preview();
    ASSERT_FALSE(shown.isNull());
    // Without a placeholder or a quick picture the canvas keeps its picture.
    rig.model->selectFilmStripImage(b);
    rig.finishOpen();
    // The photograph b is open but not rendered yet. Equal cache keys mean the canvas holds the
    // very same image, which is stricter than comparing sizes.
    EXPECT_EQ(rig.model->preview().cacheKey(), shown.cacheKey());
    rig.finishRenders();

    // With quick pictures and nothing else at hand, the quick picture shows
    // while the photograph is still being decoded.
    rig.quickPictures = true;
    const auto d = rig.add("d.jpg", sized(640, 400));
    rig.model->editImages({b, d});
    rig.finishRenders();
    // The quick picture is soon replaced, so each change is recorded with the opening state at
    // that moment; the final preview would not reveal it.
    std::vector<std::pair<QSize, bool>> changes;
    auto connection = QObject::connect(rig.model.get(), &EditorModel::previewChanged, [&] {
        changes.emplace_back(rig.model->preview().size(), rig.model->isOpeningImage());
    });
    rig.model->selectFilmStripImage(d);
    rig.finishOpen();
    // The handler writes into a local vector, and the steps below change the preview again, so it
    // is disconnected here.
    QObject::disconnect(connection);
    // This has to be an ASSERT, because front() on an empty vector is undefined.
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.front(), std::pair(QSize(64, 40), true));

    // A processed preview is the placeholder while opening.
    const auto c = rig.add("c.jpg");
    rig.model->editImages({c});
    rig.finishOpen();
    rig.finishRenders();
    QImage processed(8, 8, QImage::Format_RGBA8888);
    processed.fill(Qt::red);
    rig.previews->imageMap[id(b)] = processed;
    rig.model->editImages({b, c});
    // b's cached viewport frame (its last quick render) comes before the processed preview.
    EXPECT_EQ(rig.model->preview().size(), QSize(30, 20));
    // With the cached frames gone the processed preview is next in line. The placeholder appears
    // when an opening starts, so c is selected in between to let b be opened afresh.
    rig.model->viewportFrames().removeAll();
    rig.model->selectFilmStripImage(c);
    rig.finishOpen();
    rig.model->selectFilmStripImage(b);
    EXPECT_EQ(rig.model->preview().cacheKey(), processed.cacheKey());
}

TEST(EditorFilmStrip, StaleOpensChangeNothing)
{
    EditorRig rig;
    const auto a = rig.add("a.jpg");
    const auto b = rig.add("b.jpg");
    const auto c = rig.add("c.jpg");
    const auto outside = rig.add("outside.jpg");
    rig.open({a, b, c});
    // The status is kept to show that a photograph outside the series does not even cause an
    // "Opening" message.
    const std::string status = rig.model->status();

    // A photograph outside the series is ignored.
    rig.model->selectFilmStripImage(outside);
    EXPECT_EQ(rig.model->status(), status);
    EXPECT_TRUE(rig.model->imageDocuments().empty());

    // B selected while A's background part is loading: A finishes later and
    // changes nothing.
    rig.model->selectFilmStripImage(b);
    auto& queue = rig.openQueue();
    ASSERT_EQ(queue.pending(), 1u);
    // The task is taken out of the queue to act as a load already under way when c is selected.
    // Clearing the queue drops the emptied entry, so that finishOpen later meets only the load of
    // c.
    auto loadingB = std::move(queue.tasks.front().run);
    queue.tasks.clear();
    rig.model->selectFilmStripImage(c);
    EXPECT_EQ(rig.model->pendingImageID(), id(c));
    loadingB();
    rig.deliver();
    // The late result is for b while c is pending, so it is discarded: a stays active and c stays
    // pending.
    EXPECT_EQ(rig.model->activeImageID(), id(a));
    EXPECT_EQ(rig.model->pendingImageID(), id(c));
    rig.finishOpen();
    EXPECT_EQ(rig.model->activeImageID(), id(c));
}

TEST(EditorFilmStrip, ResumingDocumentsStoredEditsAndInitialRecipes)
{
    EditorRig rig;
    const auto a = rig.add("a.jpg");
    const auto b = rig.add("b.jpg");
    const auto c = rig.add("c.jpg");
    const auto d = rig.add("d.jpg");
    EditRecipe stored = EditRecipe::initial();
    stored.state(ToolID::grain)->enabled = true;
    rig.model->imageEditStore().save(c, stored, {}, true, nullptr);
    // d's record cannot be read: d opens as it came, with the store's message.
    rig.model->imageEditStore().flush();
    // The record's file name is derived with the store's own functions, so the damaged text lands
    // exactly where the store looks for d.
    const auto record = rig.dir / "ImageEdits" / ImageEditStore::recordName(ImageEditStore::pathKey(d));
    writeFile(record, "{ damaged");

    rig.open({a, b, c, d});
    // a leaves a parked document behind when b is selected.
    rig.model->selectFilmStripImage(b);
    rig.finishOpen();
    ASSERT_TRUE(rig.model->imageDocuments().contains(id(a)));
    // There is no record for b, so it counts as unedited and shows the original look as selected.
    EXPECT_EQ(rig.model->selectedPresetID(), "original");

    rig.model->selectFilmStripImage(c);
    rig.finishOpen();
    // The record is compared with its defaults filled in, since that is the form in which an
    // opened recipe is held.
    EXPECT_EQ(rig.model->recipe(), stored.fillingDefaults());
    EXPECT_FALSE(rig.model->selectedPresetID());
    // Edits made before the record was written are not steps of this session, so undo has nothing
    // to go back to.
    EXPECT_FALSE(rig.model->canUndo());
    EXPECT_TRUE(rig.model->editedImageIDs().contains(id(c)));

    rig.model->selectFilmStripImage(d);
    rig.finishOpen();
    EXPECT_EQ(rig.model->activeImageID(), id(d));
    EXPECT_EQ(rig.model->recipe(), rig.model->initialRecipe(d));
    // Opening succeeds in spite of the damaged record, but the error must be set so the user
    // learns that stored edits were not applied.
    EXPECT_TRUE(rig.model->error());
}

TEST(EditorFilmStrip, FailedOpenKeepsThePreviousPhotographWorking)
{
    EditorRig rig;
    const auto a = rig.add("a.jpg");
    const auto bad = rig.add("bad.jpg", failing());
    rig.open({a, bad});
    const QImage before = rig.model->preview();
    // The placeholder makes the canvas leave the picture of a, so its return after the failure can
    // be seen.
    QImage placeholder(4, 4, QImage::Format_RGBA8888);
    placeholder.fill(Qt::blue);
    rig.previews->imageMap[id(bad)] = placeholder;
    rig.model->selectFilmStripImage(bad);
    EXPECT_EQ(rig.model->preview().cacheKey(), placeholder.cacheKey());
    rig.finishOpen();
    EXPECT_EQ(rig.model->status(), "Could not open bad.jpg");
    EXPECT_EQ(rig.model->error(), EditorRig::cannotOpen);
    EXPECT_EQ(rig.model->activeImageID(), id(a));
    EXPECT_FALSE(rig.model->isRendering());
    EXPECT_FALSE(rig.model->isOpeningImage());
    EXPECT_FALSE(rig.previews->foreground);
    // The previous photograph is shown again and still renders.
    EXPECT_EQ(rig.model->preview().cacheKey(), before.cacheKey());
    // Switching to actual size asks for a render. That it completes shows the source of a is still
    // installed, and its status replaces the failure message.
    rig.model->setActualSize(true);
    rig.finishRenders();
    EXPECT_FALSE(rig.model->isRendering());
    EXPECT_EQ(rig.model->status(), "7 ms \u00b7 OpenCL");
}

// A failed open never leaves a series that does not hold the photograph shown:
// one photograph chosen alone gives the previous series back, a new series
// of several stays without a photograph, so that no edit or export goes to
// a photograph the strip does not show.
TEST(EditorFilmStrip, FailedOpenOfANewSeriesLeavesOneConsistentState)
{
    EditorRig rig;
    const auto a = rig.add("a.jpg");
    const auto b = rig.add("b.jpg");
    const auto bad = rig.add("bad.jpg", failing());
    const auto c = rig.add("c.jpg");
    rig.open({a, b});
    // The second photograph is made current on purpose: the rollback must restore the position in
    // the series, index 1, and not simply its first entry.
    rig.model->selectFilmStripImage(b);
    rig.finishOpen();
    rig.finishRenders();
    ASSERT_EQ(rig.model->activeImageID(), id(b));

    // The broken file alone, as a double click in the library gives it.
    rig.model->editImages({bad});
    // The strip changes as soon as the series is asked for, before the outcome is known; the
    // failure then has to put the old one back.
    EXPECT_EQ(rig.model->filmStripURLs(), (std::vector<std::filesystem::path>{bad}));
    rig.finishOpen();
    EXPECT_EQ(rig.model->error(), EditorRig::cannotOpen);
    EXPECT_EQ(rig.model->status(), "Could not open bad.jpg");
    EXPECT_EQ(rig.model->filmStripURLs(), (std::vector<std::filesystem::path>{a, b}));
    EXPECT_EQ(rig.model->activeImageID(), id(b));
    EXPECT_EQ(rig.model->currentImageURL(), b);
    EXPECT_EQ(rig.model->imageName(), "b.jpg");
    EXPECT_FALSE(rig.model->original().isNull());
    EXPECT_EQ(rig.model->activeFilmStripIndex(), 1);

    // A series of several whose first cannot be opened keeps the series and
    // shows no photograph.
    rig.model->setError(std::nullopt);
    rig.model->editImages({bad, c});
    rig.finishOpen();
    EXPECT_EQ(rig.model->error(), EditorRig::cannotOpen);
    EXPECT_EQ(rig.model->filmStripURLs(), (std::vector<std::filesystem::path>{bad, c}));
    // The new series does not hold b, so b cannot stay active. Its picture, name and recipe all go
    // with it.
    EXPECT_EQ(rig.model->activeImageID(), std::nullopt);
    EXPECT_EQ(rig.model->currentImageURL(), std::nullopt);
    EXPECT_TRUE(rig.model->original().isNull());
    EXPECT_TRUE(rig.model->preview().isNull());
    EXPECT_EQ(rig.model->imageName(), "No photograph open");
    EXPECT_EQ(rig.model->status(), "Could not open bad.jpg");
    EXPECT_EQ(rig.model->recipe(), EditRecipe::initial());
    // The rest of the series opens as usual.
    rig.model->selectFilmStripImage(c);
    rig.finishOpen();
    EXPECT_EQ(rig.model->activeImageID(), id(c));
    EXPECT_EQ(rig.model->imageName(), "c.jpg");

    // A broken photograph chosen within the series that holds the one shown
    // leaves both as they are.
    rig.model->setError(std::nullopt);
    rig.model->selectFilmStripImage(bad);
    rig.finishOpen();
    EXPECT_EQ(rig.model->filmStripURLs(), (std::vector<std::filesystem::path>{bad, c}));
    EXPECT_EQ(rig.model->activeImageID(), id(c));
    EXPECT_EQ(rig.model->imageName(), "c.jpg");
}

TEST(EditorFilmStrip, Stepping)
{
    struct Case {
        std::size_t from;
        int offset;
        std::size_t to;
    };
    // Steps stop at the ends of the strip instead of wrapping: from 2 by 5 would be 7 and gives 3,
    // from 1 by -5 would be -4 and gives 0.
    const std::vector<Case> cases = {{3, 1, 3}, {0, -1, 0}, {2, 5, 3}, {1, -5, 0}, {1, 1, 2}};
    EditorRig rig;
    std::vector<std::filesystem::path> urls;
    for (const char* name : {"p0.jpg", "p1.jpg", "p2.jpg", "p3.jpg"})
        urls.push_back(rig.add(name));
    rig.open(urls);
    for (const Case& item : cases) {
        SCOPED_TRACE(testing::Message() << item.from << " " << item.offset);
        rig.model->selectFilmStripImage(urls[item.from]);
        rig.finishOpen();
        rig.model->nextFilmStripImage(item.offset);
        // At either end the step changes nothing and no photograph is pending, so the active one
        // is compared. The fallback is evaluated in both cases, so there must be an active
        // photograph here.
        EXPECT_EQ(rig.model->pendingImageID().value_or(*rig.model->activeImageID()), id(urls[item.to]));
        rig.finishOpen();
    }
    // While p1 opens, stepping is relative to it.
    rig.model->selectFilmStripImage(urls[1]);
    // After the last case p2 is active while p1 is pending. One step back from p1 gives p0;
    // counted from p2 it would give p1.
    rig.model->nextFilmStripImage(-1);
    EXPECT_EQ(rig.model->pendingImageID(), id(urls[0]));
}

TEST(EditorFilmStrip, Removing)
{
    EditorRig rig;
    const auto a = rig.add("a.jpg");
    const auto b = rig.add("b.jpg");
    const auto c = rig.add("c.jpg");
    rig.open({a, b, c});
    rig.model->selectFilmStripImage(b);
    rig.finishOpen();
    // The active one from the middle: the one that followed opens.
    rig.model->removeFilmStripImage(b);
    // Removing index 1 from a, b, c leaves a, c, and index 1 is now c.
    EXPECT_EQ(rig.model->pendingImageID(), id(c));
    rig.finishOpen();
    // The active last one: the new last opens.
    rig.model->removeFilmStripImage(c);
    // Removing index 1 from a, c leaves a alone, so the index falls back to 0.
    EXPECT_EQ(rig.model->pendingImageID(), id(a));
    rig.finishOpen();

    // The one being opened: its open is dropped and the opening state ends.
    const auto d = rig.add("d.jpg");
    rig.model->editImages({a, d});
    rig.finishOpen();
    rig.finishRenders();
    rig.model->selectFilmStripImage(a);
    rig.finishOpen();
    // Waiting renders are finished first, so that isRendering below depends only on the opening of
    // d.
    rig.finishRenders();
    rig.model->selectFilmStripImage(d);
    rig.model->removeFilmStripImage(d);
    EXPECT_FALSE(rig.model->pendingImageID());
    EXPECT_FALSE(rig.model->isRendering());
    EXPECT_FALSE(rig.previews->foreground);
    // Whatever is left in the open queue runs now, to show that the dropped open does not install
    // d after all.
    rig.finishOpen();
    EXPECT_EQ(rig.model->activeImageID(), id(a));
    EXPECT_EQ(rig.model->filmStripURLs(), std::vector<std::filesystem::path>{a});

    // The only one: nothing stays installed.
    rig.model->removeFilmStripImage(a);
    EXPECT_FALSE(rig.model->activeImageID());
    EXPECT_EQ(rig.model->workspaceTab(), "Files");
    EXPECT_FALSE(rig.model->currentImageURL());
    EXPECT_TRUE(rig.model->preview().isNull());
    EXPECT_EQ(rig.model->imageName(), "No photograph open");
    EXPECT_EQ(rig.model->status(), "Open a photograph to begin");
    // Leaving the strip does not discard the edits: the document of a is parked under its id.
    EXPECT_TRUE(rig.model->imageDocuments().contains(id(a)));
}

TEST(EditorFilmStrip, NeighboursAreRequestedAndReleased)
{
    EditorRig rig;
    std::vector<std::filesystem::path> urls;
    for (const char* name : {"n0.jpg", "n1.jpg", "n2.jpg", "n3.jpg"})
        urls.push_back(rig.add(name));
    rig.open(urls);
    // The first photograph has one neighbour, so there is a single request. The log is cleared
    // after each step to keep the steps apart.
    EXPECT_EQ(rig.previews->log, (std::vector<std::string>{"request n1.jpg viewport-neighbor first"}));
    rig.previews->log.clear();
    rig.model->selectFilmStripImage(urls[2]);
    rig.finishOpen();
    // Both sides of n2 are requested. The request for n1 is made again although it was a neighbour
    // before, and nothing is released because n1 still is one.
    EXPECT_EQ(rig.previews->log, (std::vector<std::string>{"request n1.jpg viewport-neighbor first",
                                                           "request n3.jpg viewport-neighbor first"}));
    rig.previews->log.clear();
    rig.model->selectFilmStripImage(urls[0]);
    rig.finishOpen();
    // Back at n0 the neighbours shrink from n1 and n3 to n1 alone; n3 is released before the
    // request for n1 is made.
    EXPECT_EQ(rig.previews->log, (std::vector<std::string>{"release n3.jpg viewport-neighbor",
                                                           "request n1.jpg viewport-neighbor first"}));
}
