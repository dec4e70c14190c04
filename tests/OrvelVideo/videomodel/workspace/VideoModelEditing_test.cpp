/*
 * Drives a VideoModel through its editing commands and checks the roll, the selection, the undo
 * history, the playback counters and the looks on disk. Editing puts nine files into a started
 * model and names clips by file index, so that tables of cases can use small numbers, which id()
 * and rollIndices() translate to and from Uuids. Tests usually call withFiles() first and then
 * roll(), which empties the history so that steps can be counted. Looks extends this with factory
 * recipes and preset folders below a temporary directory. One model lives through a whole test, so
 * the order of its steps matters.
 */
#include "tests/OrvelVideo/videomodel/workspace/ModelFixture.h"

#include "OrvelCore/recipe/ToolDefinitions.h"
#include "OrvelCore/recipe/ToolID.h"
#include "OrvelVideo/photomodel/PresetStore.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

using namespace std::chrono_literals;
using namespace orvel;
using namespace orvel::test;

namespace {

const std::string grainAmount = "amount";

// Files "extra.mov" (index 0, hidden by the search "shot") and "shot1.mov"
// ... "shot8.mov" (indices 1 to 8), ten seconds each.
struct Editing : ModelFixture {
    VideoModel& withFiles()
    {
        // The model has to be started first: file(), id() and the helpers below read it through
        // the fixture's pointer, and they find no files there until setFiles has run.
        VideoModel& model = started();
        std::vector<VideoClip> files;
        for (int index = 0; index <= 8; ++index) {
            VideoClip clip = fakeClip((footage() / (index == 0 ? std::string("extra.mov")
                                                               : "shot" + std::to_string(index) + ".mov"))
                                          .string());
            clip.duration = {10, 1};
            files.push_back(clip);
        }
        model.setFiles(files);
        return model;
    }

    // An index is the position in files(), 0 to 8, and is not checked, so withFiles() must have
    // run. The file list does not shrink with the roll, so id(1) still works after clip 1 was
    // removed from the roll.
    const VideoClip& file(int index) const { return model->files()[static_cast<std::size_t>(index)]; }
    Uuid id(int index) const { return file(index).id; }

    // A set, because selectedFiles() is compared with it: the order in a table row has no meaning,
    // and {0, 3, 1} selects the same files as {0, 1, 3}.
    std::set<Uuid> ids(const std::vector<int>& indices) const
    {
        std::set<Uuid> out;
        for (int index : indices)
            out.insert(id(index));
        return out;
    }

    // The roll made of these files, the first active, history empty.
    void roll(const std::vector<int>& indices)
    {
        std::vector<VideoClip> clips;
        for (int index : indices)
            clips.push_back(file(index));
        model->setRoll(clips);
        // front() must not be called on an empty vector, hence the check. The history is emptied
        // last, so that nothing done earlier, by a previous case or by the two setters, is counted
        // as a step.
        model->setActiveID(clips.empty() ? std::nullopt : std::optional<Uuid>(clips.front().id));
        model->setEditHistory({});
    }

    std::vector<int> rollIndices() const
    {
        // Translates the roll back to file indices, in roll order, by comparing ids with the nine
        // files. A clip that matches none of them adds nothing, so it would show only as a result
        // that is too short.
        std::vector<int> out;
        for (const VideoClip& clip : model->roll())
            for (int index = 0; index <= 8; ++index)
                if (clip.id == id(index))
                    out.push_back(index);
        return out;
    }

    double grain() const { return model->recipe().value(ToolID::grain, grainAmount); }

    const VideoClip& rollClip(int index) const
    {
        // The returned reference points into the model's roll, so it has to be used or copied
        // before the roll is replaced. A clip that is not there throws, which ends the test
        // instead of comparing some other clip.
        for (const VideoClip& clip : model->roll())
            if (clip.id == id(index))
                return clip;
        throw std::runtime_error("not in the roll");
    }

    // Lets every pending timer fire, so that what an operation schedules
    // afterwards can be counted.
    void settle() { clock->advance(10s); }

    bool flushed()
    {
        // Turns the callback of flushPersistence into a wait. It returns true once the callback
        // has run; tests assert that before they read VideoLooks.json, since the file may not be
        // written yet when the command returns.
        std::atomic<bool> done{false};
        model->flushPersistence([&] { done = true; });
        return waitFor([&] { return done.load(); });
    }
};

TEST_F(Editing, ClicksChangeTheSelectionOfTheFilteredList)
{
    VideoModel& model = withFiles();
    model.setSearch("shot");
    // Spelled out as Qt::KeyboardModifiers because the table stores that flag type, while
    // Qt::ControlModifier alone is a single enumerator.
    const auto ctrl = Qt::KeyboardModifiers(Qt::ControlModifier);
    const auto shift = Qt::KeyboardModifiers(Qt::ShiftModifier);
    const auto both = Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier);
    struct Case {
        const char* what;
        std::vector<int> before;
        int clicked;
        Qt::KeyboardModifiers modifiers;
        std::vector<int> after;
    };
    // Shift takes the topmost selected file that is visible as its anchor and adds the range to
    // what is selected: with {2, 7} and a click on 4 the anchor is 2, the range 2 to 4, and 7
    // stays. File 0 is hidden by the search and has no place in the list, so it can neither be an
    // anchor nor end a range; the clicked file then becomes the whole selection.
    const std::vector<Case> cases{
        {"plain click in a multi-selection", {2, 5}, 5, {}, {5}},
        {"Ctrl on the only selected file", {2}, 2, ctrl, {}},
        {"Ctrl adds", {2}, 4, ctrl, {2, 4}},
        {"Ctrl+Shift toggles off", {2, 4}, 2, both, {4}},
        {"Ctrl+Shift toggles on", {2}, 6, both, {2, 6}},
        {"Shift adds from the topmost selected file", {2, 7}, 4, shift, {2, 3, 4, 7}},
        {"Shift above the anchor", {5}, 3, shift, {3, 4, 5}},
        {"Shift with only hidden files selected", {0}, 4, shift, {4}},
        {"Shift with nothing selected", {}, 4, shift, {4}},
        {"Shift on a hidden file", {2}, 0, shift, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model.setSelectedFiles(ids(c.before));
        // Two cases in a row click file 4. Without this reset the URL left by the first would
        // satisfy the check in the second even if the click had stored nothing.
        model.setLastSelectedFileURL(std::nullopt);
        model.selectFile(file(c.clicked), c.modifiers);
        EXPECT_EQ(model.selectedFiles(), ids(c.after));
        EXPECT_EQ(model.lastSelectedFileURL(), file(c.clicked).url);
    }
    // The count runs from the creation of the model, so neither the clicks nor the setup may have
    // paused playback.
    EXPECT_EQ(model.playbackCalls().pause, 0);
}

TEST_F(Editing, RollOperationsPauseClearHistoryAndRefreshAsEachSays)
{
    VideoModel& model = withFiles();
    model.setSearch("shot");
    enum class Op { append, remove, move };
    struct Case {
        const char* what;
        std::vector<int> roll;
        int active;
        double playhead;
        std::vector<int> selected;
        Op op;
        // A file index, read by remove and move; append works on the selection instead. The offset
        // below is read by move only.
        int target;
        int offset;
        std::vector<int> after;
        int activeAfter; // -1: none
        double playheadAfter;
        bool changes; // pauses (remove, move), clears the history, refreshes, saves
    };
    // With ten seconds a clip, three clips last 30 seconds and two last 20, so removing one moves
    // a playhead at 25 back to 20, the new end, while one at 4 stays. Appending {0, 3, 1} gives
    // {1, 3}: file 0 is hidden, and the rest come in list order. Files already in the roll are not
    // added twice. Appending nothing new or removing an unknown clip still counts as a change,
    // whereas a move past either end does nothing at all.
    const std::vector<Case> cases{
        {"append again", {1, 2}, 1, 3, {1, 2}, Op::append, 0, 0, {1, 2}, 1, 3, true},
        {"append to an empty roll", {}, -1, 0, {0, 3, 1}, Op::append, 0, 0, {1, 3}, 1, 0, true},
        {"append with nothing selected", {2}, 2, 0, {}, Op::append, 0, 0, {2}, 2, 0, true},
        {"remove the active clip in the middle", {1, 2, 3}, 2, 25, {}, Op::remove, 2, 0, {1, 3}, 1, 20, true},
        {"remove the only clip", {1}, 1, 5, {}, Op::remove, 1, 0, {}, -1, 0, true},
        {"remove an unknown clip", {1, 2}, 2, 4, {}, Op::remove, 5, 0, {1, 2}, 2, 4, true},
        {"move the first earlier", {1, 2, 3}, 1, 0, {}, Op::move, 1, -1, {1, 2, 3}, 1, 0, false},
        {"move the last later", {1, 2, 3}, 1, 0, {}, Op::move, 3, 1, {1, 2, 3}, 1, 0, false},
        {"move in range", {1, 2, 3}, 3, 0, {}, Op::move, 1, 1, {2, 1, 3}, 3, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        roll(c.roll);
        // Set after roll(), which makes the first clip active, and before the edits below, which
        // go to the active clip.
        model.setActiveID(c.active < 0 ? std::nullopt : std::optional<Uuid>(id(c.active)));
        model.setPlayhead(c.playhead);
        model.setSelectedFiles(ids(c.selected));
        // One step to undo and one to redo, and a drag under way.
        if (!c.roll.empty()) {
            // Two separate sets record two steps, and undoing the second turns it into the one to
            // redo. An empty roll is left out because without an active clip the setter would
            // change nothing.
            model.value(ToolID::grain, grainAmount).set(31);
            model.value(ToolID::grain, grainAmount).set(32);
            model.undoEdit();
            model.parameterEditing(true);
            model.value(ToolID::grain, grainAmount).set(40);
        }
        // A copy, so that the sizes from before the operation are still there to compare after it.
        const VideoEditHistory history = model.editHistory();
        // The edits of the setup have armed timers of their own. They must fire before the
        // operation, or armed() would count them along with the one the operation starts.
        settle();
        // The counters are running totals over the whole test, so each case takes them here and
        // checks the difference.
        const VideoModel::PlaybackCalls calls = model.playbackCalls();

        if (c.op == Op::append)
            model.appendSelection();
        else if (c.op == Op::remove)
            model.removeClip(id(c.target));
        else
            model.moveClip(id(c.target), c.offset);

        EXPECT_EQ(rollIndices(), c.after);
        EXPECT_EQ(model.activeID(),
                  c.activeAfter < 0 ? std::nullopt : std::optional<Uuid>(id(c.activeAfter)));
        EXPECT_DOUBLE_EQ(model.playhead(), c.playheadAfter);
        EXPECT_EQ(model.selectedFiles(), ids(c.selected));
        // Appending leaves what is already in the roll where it was, and playback goes on;
        // removing and moving pause it once.
        const bool pauses = c.changes && c.op != Op::append;
        EXPECT_EQ(model.playbackCalls().pause - calls.pause, pauses ? 1 : 0);
        EXPECT_EQ(model.playbackCalls().refreshComposition - calls.refreshComposition, c.changes ? 1 : 0);
        EXPECT_EQ(clock->armed(), c.changes ? 1 : 0); // the autosave
        if (c.changes) {
            EXPECT_TRUE(model.editHistory().undoEntries.empty());
            EXPECT_TRUE(model.editHistory().redoEntries.empty());
            EXPECT_FALSE(model.editHistory().gestureStart);
        } else {
            EXPECT_EQ(model.editHistory().undoEntries.size(), history.undoEntries.size());
            EXPECT_EQ(model.editHistory().redoEntries.size(), history.redoEntries.size());
            EXPECT_TRUE(model.editHistory().gestureStart);
        }
        // Ends the drag that an unchanged case still has open, so that the next case does not set
        // up its steps inside it. Whatever this records is dropped by the next roll().
        model.parameterEditing(false);
    }
}

// The id handed over is the roll's own, whose storage the removal replaces:
// the active clip still goes and the first clip becomes active.
TEST_F(Editing, RemovingAClipByTheIdTheRollHolds)
{
    VideoModel& model = withFiles();
    roll({1, 2, 3});
    model.setActiveID(id(2));
    // Slot 1 of the roll holds file 2, the active clip. After the removal the same slot holds file
    // 3, so an id read from there too late would name the wrong clip.
    model.removeClip(model.roll()[1].id);
    EXPECT_EQ(rollIndices(), (std::vector<int>{1, 3}));
    EXPECT_EQ(model.activeID(), std::optional<Uuid>(id(1)));
}

// Between parameterEditing(true) and parameterEditing(false) every set is shown at once but
// recorded only when the drag ends, as a single step that goes from the value at the start to the
// last one.
TEST_F(Editing, ADragIsOneStepAndUndoRestoresItsStart)
{
    VideoModel& model = withFiles();
    roll({1, 2});
    const double start = grain();
    settle();
    // Taken after settle(), so that the difference below holds only what the drag causes. Exactly
    // 20 also means that neither the start nor the end of the drag refreshes on its own.
    const int refreshes = model.playbackCalls().refreshComposition;
    model.parameterEditing(true);
    for (int step = 1; step <= 20; ++step)
        model.value(ToolID::grain, grainAmount).set(start + step);
    model.parameterEditing(false);
    EXPECT_EQ(model.playbackCalls().refreshComposition - refreshes, 20); // each value is shown
    ASSERT_EQ(model.editHistory().undoEntries.size(), 1u);
    // The title is the step's name with "Undo " in front, and the step's name joins the titles of
    // the tool and of the value.
    EXPECT_EQ(model.undoTitle(), QString::fromUtf8("Undo Film Grain \u00B7 Amount"));
    EXPECT_DOUBLE_EQ(grain(), start + 20);
    model.undoEdit();
    EXPECT_DOUBLE_EQ(grain(), start);
    EXPECT_TRUE(model.canRedo());
    model.redoEdit();
    EXPECT_DOUBLE_EQ(grain(), start + 20);

    // A drag that ends where it began is no step.
    model.parameterEditing(true);
    model.value(ToolID::grain, grainAmount).set(start);
    model.value(ToolID::grain, grainAmount).set(start + 20);
    model.parameterEditing(false);
    EXPECT_EQ(model.editHistory().undoEntries.size(), 1u);
}

TEST_F(Editing, RecordedEditsKeepAHundredStepsAndANewChangeEmptiesRedo)
{
    VideoModel& model = withFiles();
    roll({1});
    // One binding serves the whole test: amount() reads the value of the active clip and
    // amount.set() writes it as a recorded edit.
    auto amount = model.value(ToolID::grain, grainAmount);

    // Its own value again: no step, unless a preset was highlighted.
    model.setSelectedPreset({});
    amount.set(amount());
    EXPECT_FALSE(model.canUndo());
    // A step covers the highlighted preset as well as the recipe. Writing the same number leaves
    // the recipe equal but takes the highlight away, which is a difference, so there is a step,
    // and undoing it brings "portra" back.
    model.setSelectedPreset("portra");
    amount.set(amount());
    EXPECT_TRUE(model.canUndo());
    EXPECT_EQ(model.selectedPreset(), "");
    model.undoEdit();
    EXPECT_EQ(model.selectedPreset(), "portra");

    // A new change empties redo.
    EXPECT_TRUE(model.canRedo());
    amount.set(60);
    EXPECT_FALSE(model.canRedo());

    // The 101 changes set 1, 2 and so on to 101, and each step remembers the value before it. Only
    // 100 steps are kept, so the oldest, which led back to the value before the loop, is gone. The
    // last undo therefore ends at 1.
    model.setEditHistory({});
    for (int change = 1; change <= 101; ++change)
        amount.set(change);
    int undos = 0;
    while (model.canUndo()) {
        model.undoEdit();
        ++undos;
    }
    EXPECT_EQ(undos, 100);
    EXPECT_DOUBLE_EQ(grain(), 1); // the first change stays

    // Undo does nothing while an export runs.
    model.redoEdit();
    // The redo has just taken the amount from 1 to 2, so an undo that went through would show as
    // 1.
    model.setExporting(true);
    model.undoEdit();
    EXPECT_DOUBLE_EQ(grain(), 2);
    model.setExporting(false);
}

// A step knows the clip it belongs to. Undoing it while another clip is active goes to that clip
// first, so that the user sees what changes.
TEST_F(Editing, UndoingAnEditOfAnotherClipMakesItActiveAtItsStart)
{
    VideoModel& model = withFiles();
    roll({1, 2, 3});
    model.setActiveID(id(3));
    model.value(ToolID::grain, grainAmount).set(77);
    model.setActiveID(id(1));
    // Two seconds in, inside clip 1, so the playhead has to move for the check below to hold.
    model.setPlayhead(2);
    const int pauses = model.playbackCalls().pause;
    model.undoEdit();
    EXPECT_EQ(model.activeID(), id(3));
    // Clip 3 begins after two clips of ten seconds, so its start is at 20.
    EXPECT_DOUBLE_EQ(model.playhead(), 20);
    EXPECT_EQ(model.playbackCalls().pause - pauses, 1);
    EXPECT_NE(rollClip(3).recipe.value(ToolID::grain, grainAmount), 77);
}

TEST_F(Editing, SettersOnAMissingToolAndResets)
{
    VideoModel& model = withFiles();
    roll({1});
    const std::string halation(identifier(ToolID::halation));
    // The roll is changed as a copy and set back as a whole. This goes past the recorded setters,
    // so the history stays empty for the check on canUndo().
    std::vector<VideoClip> clips = model.roll();
    clips[0].recipe.tools.erase(halation);
    model.setRoll(clips);

    model.setSelectedPreset({}); // a highlight would be cleared as a step
    const EditRecipe before = model.recipe();
    // A switch, a choice and the enabled state have nothing to write to when the recipe lacks the
    // tool, so these setters leave the recipe equal and record nothing.
    model.flag(ToolID::halation, "x").set(true);
    model.option(ToolID::halation, "x").set("y");
    model.enabled(ToolID::halation).set(true);
    EXPECT_EQ(model.recipe(), before);
    EXPECT_FALSE(model.canUndo());

    // A number brings the tool's initial entry in.
    model.value(ToolID::halation, "made-up").set(3);
    // An assertion and not an expectation, because the state is dereferenced further down and a
    // null pointer would crash the run.
    ASSERT_NE(model.recipe().state(ToolID::halation), nullptr);
    EXPECT_EQ(model.recipe().value(ToolID::halation, "made-up"), 3);

    // A reset puts the tool's whole initial entry back, so the key "made-up" set above does not
    // survive it.
    model.reset(ToolID::halation);
    EXPECT_EQ(*model.recipe().state(ToolID::halation), *EditRecipe::initial().state(ToolID::halation));
    EXPECT_EQ(model.editHistory().undoName(), "Reset " + ToolDefinitions::find(ToolID::halation)->title);

    // No active clip: nothing changes, the binding shows the initial recipe.
    model.setActiveID(std::nullopt);
    model.value(ToolID::grain, grainAmount).set(99);
    EXPECT_EQ(model.value(ToolID::grain, grainAmount)(),
              EditRecipe::initial().value(ToolID::grain, grainAmount));
}

// The name of a step is built from what was changed: tool and value titles for a known number, the
// tool title alone for an unknown key or the switch, and fixed words for a reset or an input
// change.
TEST_F(Editing, StepNames)
{
    VideoModel& model = withFiles();
    roll({1});
    struct Case {
        const char* what;
        std::function<void()> change;
        std::string name;
    };
    // The changes run in this order on one clip, and each has to change something, since an edit
    // without effect leaves the previous name on top. That is why the switch inverts the current
    // state, and why the reset comes after edits to the same tool.
    const std::vector<Case> cases{
        {"number", [&] { model.value(ToolID::grain, grainAmount).set(55); }, "Film Grain \u00B7 Amount"},
        {"unknown key", [&] { model.value(ToolID::grain, "nothing").set(5); }, "Film Grain"},
        {"switch", [&] { model.enabled(ToolID::grain).set(!model.recipe().enabled(ToolID::grain)); },
         "Film Grain"},
        {"reset", [&] { model.reset(ToolID::grain); }, "Reset Film Grain"},
        {"input", [&] { model.changeInput([](VideoInputSettings& input) { input.exposure = 1.5; }); },
         "Input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_EQ(model.editHistory().undoName(), c.name);
    }
    // With an empty first argument the titles used above are not found. The name then comes from
    // the tool alone, as "Grain" instead of "Film Grain", and the value key adds nothing to it.
    EXPECT_EQ(VideoModel::editName({}, ToolID::colorHead, std::nullopt), "Colorhead");
    EXPECT_EQ(VideoModel::editName({}, ToolID::grain, grainAmount), "Grain");
    // The input change leaves the highlighted preset alone.
    model.setSelectedPreset("kept");
    // Unlike an edit of the recipe, which takes the highlight away, since a preset does not
    // contain the input settings.
    model.changeInput([](VideoInputSettings& input) { input.exposure = 2; });
    EXPECT_EQ(model.selectedPreset(), "kept");
}

// --- Looks and presets --------------------------------------------------------

struct Looks : Editing {
    // The hook and the environment variable are set in the constructor because both must be in
    // place before a test creates its model, which takes the path of the factory recipes from the
    // options.
    Looks()
    {
        configure = [this](VideoModel::Options& options) {
            const auto url = temp / "FactoryRecipes.json";
            std::map<std::string, EditRecipe> factories{{"factory", factoryRecipe()},
                                                        {"portra", factoryRecipe(70)}};
            // The stream is a temporary, closed at the end of this statement, so the file is
            // complete before its path is handed to the model.
            std::ofstream(url) << nlohmann::json(factories).dump();
            options.factoryRecipesURL = url;
        };
        environment.set("XDG_DATA_HOME", (temp / "xdg").string());
    }

    static EditRecipe factoryRecipe(double grainValue = 64)
    {
        // Holds the grain tool and nothing else, so that tests can tell what a recipe brings
        // itself from what the model fills in.
        EditRecipe recipe;
        recipe.tools["grain"] = ToolState(true, {{grainAmount, grainValue}});
        return recipe;
    }

    std::filesystem::path presetFolder(int which) const
    {
        return temp / "xdg" / (which == 0 ? "com.orvellab.kto.editor" : "com.orvellab.editor") / "Presets";
    }

    // Writes a preset file, creating the folder if needed. Without an edit it holds the initial
    // recipe. Passing an id lets two files carry the same one, as copies of a preset do.
    UserPreset writePreset(int folder, const std::string& file, const std::string& name,
                           const std::function<void(EditRecipe&)>& edit = {}, std::optional<Uuid> id = {})
    {
        EditRecipe recipe = EditRecipe::initial();
        if (edit)
            edit(recipe);
        UserPreset preset = UserPreset::make(name, recipe, {});
        if (id)
            preset.id = *id;
        std::filesystem::create_directories(presetFolder(folder));
        std::ofstream(presetFolder(folder) / file) << encodeUserPreset(preset);
        return preset;
    }

    bool imported(bool selectLibrary = false)
    {
        model->importOrvelLooks(selectLibrary);
        // The handle is taken right after the start, so the wait is for this import even if
        // another replaces it later. The result is false if it does not finish in time.
        const ModelTaskHandle task = model->importTask();
        return waitFor([&] { return task->isFinished(); });
    }
};

TEST_F(Looks, PreparedRecipes)
{
    VideoModel& model = withFiles();
    EditRecipe lookRecipe = EditRecipe::initial();
    lookRecipe.tools["film"].options["profileID"] = "velvia";
    lookRecipe.tools["film"].enabled = true;
    lookRecipe.tools["grain"].values[grainAmount] = 12;
    const VideoLook look{Uuid::random(), "Mine", lookRecipe};
    model.setUserLooks({look});
    // Lowercase on purpose: the look must be found whatever the case of the id text.
    QString lower = QString::fromStdString(look.id.text()).toLower();

    struct Case {
        const char* what;
        PresetItem item;
        double grain;
        std::string profile;
        bool filmOn;
    };
    const double initialGrain = EditRecipe::initial().value(ToolID::grain, grainAmount);
    // The sources are tried in order: a user look with the item's id, a factory recipe with that
    // id, a factory recipe named like the profile, and last the initial recipe. A user look keeps
    // its own film, "velvia", although the item says "other"; otherwise the item's profile is
    // written in. So "unknown" with "portra" finds the factory recipe of that name and its grain
    // of 70. Film is switched off for "original".
    const std::vector<Case> cases{
        {"a user look by its id text",
         {lower.toStdString(), "Mine", "My Presets", "other", {}},
         12,
         "velvia",
         true},
        {"a factory recipe by id", {"factory", "F", "Color Negative", "kodak", {}}, 64, "kodak", true},
        {"a factory recipe by profile", {"unknown", "P", "Color Negative", "portra", {}}, 70, "portra", true},
        {"nothing known", {"unknown", "N", "Color Negative", "fuji", {}}, initialGrain, "fuji", true},
        {"original",
         {"original", "Rec.709 · No Film", "Original", "original", {}},
         initialGrain,
         "original",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EditRecipe prepared = model.preparedRecipe(c.item);
        EXPECT_EQ(prepared.value(ToolID::grain, grainAmount), c.grain);
        EXPECT_EQ(prepared.option(ToolID::film, "profileID"), c.profile);
        EXPECT_EQ(prepared.enabled(ToolID::film), c.filmOn);
        EXPECT_NE(prepared.state(ToolID::vignette), nullptr); // defaults filled in
    }
}

TEST_F(Looks, PresetsAndLooksKeepTheCropAndTheInput)
{
    VideoModel& model = withFiles();
    roll({1, 2});
    std::vector<VideoClip> clips = model.roll();
    clips[0].recipe.tools["crop"].values["angle"] = 7;
    clips[0].input.exposure = 1.25;
    // Clip 2 has no crop at all, which has to stay so: applying a look may not bring in a crop
    // from the look or the defaults.
    clips[1].recipe.tools.erase("crop");
    model.setRoll(clips);

    const PresetItem item{"factory", "Factory", "Color Negative", "kodak", {}};
    model.applyPreset(item);
    EXPECT_EQ(model.recipe().value(ToolID::crop, "angle"), 7);
    EXPECT_EQ(model.recipe().value(ToolID::grain, grainAmount), 64);
    EXPECT_EQ(model.input().exposure, 1.25);
    EXPECT_EQ(model.selectedPreset(), "factory");
    EXPECT_EQ(model.editHistory().undoName(), "Preset \u00B7 Factory");
    // The same preset again changes neither recipe nor highlight, so the count stays at one.
    model.applyPreset(item);
    EXPECT_EQ(model.editHistory().undoEntries.size(), 1u);

    model.setActiveID(id(2));
    const VideoLook look{Uuid::random(), "Night", factoryRecipe(5)};
    model.applyLook(look);
    EXPECT_EQ(model.recipe().state(ToolID::crop), nullptr);
    EXPECT_EQ(model.recipe().value(ToolID::grain, grainAmount), 5);
    EXPECT_EQ(model.selectedPreset(), look.id.text());
    EXPECT_EQ(model.editHistory().undoName(), "Preset \u00B7 Night");

    model.setActiveID(std::nullopt);
    model.applyPreset(item);
    // One step for the preset on clip 1 and one for the look on clip 2; without an active clip
    // there is no third.
    EXPECT_EQ(model.editHistory().undoEntries.size(), 2u);
}

TEST_F(Looks, SavedLooksAreTrimmedAndWritten)
{
    VideoModel& model = withFiles();
    roll({1});
    model.value(ToolID::grain, grainAmount).set(41);
    model.setSaveLookSheet(true);
    // Only white space, which trims to nothing: no look is saved and the sheet stays open for
    // another try.
    model.setLookName(" \n\t ");
    model.saveLook();
    EXPECT_TRUE(model.userLooks().empty());
    EXPECT_TRUE(model.saveLookSheet());

    model.setLookName("  Dusk\n");
    model.saveLook();
    ASSERT_EQ(model.userLooks().size(), 1u);
    EXPECT_EQ(model.userLooks()[0].name, "Dusk");
    EXPECT_EQ(model.userLooks()[0].recipe, model.recipe());
    EXPECT_FALSE(model.saveLookSheet());
    EXPECT_EQ(model.lookName(), "");
    EXPECT_EQ(model.editHistory().undoEntries.size(), 1u); // saving is no step
    ASSERT_TRUE(flushed());
    EXPECT_EQ(VideoDocumentIO::readLooks(data() / "VideoLooks.json"), model.userLooks());
}

TEST_F(Looks, ImportReadsBothFoldersOnceWithItsMessages)
{
    const Uuid shared = Uuid::random();
    // The names are chosen so that the file in folder 1 sorts first. "First Copy" still wins,
    // because folder 0 is read before folder 1 and a second preset with the same id is skipped.
    writePreset(0, "b-shared.orvelpreset", "First Copy", {}, shared);
    writePreset(1, "a-shared.orvelpreset", "Second Copy", {}, shared);
    // Imported like any other, but with the raw tool switched off, as checked below.
    writePreset(1, "good.orvelpreset", "Good",
                [](EditRecipe& recipe) { recipe.tools["raw"].enabled = true; });
    writePreset(0, "lut.orvelpreset", "Needs LUT",
                [](EditRecipe& recipe) { recipe.tools["print"].options["profileID"] = "external:print"; });
    writePreset(0, "optics.orvelpreset", "Bent",
                [](EditRecipe& recipe) { recipe.tools["optical"].options["edges"] = "Wobble"; });
    writePreset(0, "ignored.txt", "Not a preset file");
    std::ofstream(presetFolder(1) / "broken.orvelpreset") << "not json";
    // A FIFO must not hold the scan up.
    ASSERT_EQ(::mkfifo((presetFolder(1) / "pipe.orvelpreset").c_str(), 0600), 0);

    VideoModel& model = withFiles();
    model.setPresetSearch("abc");
    model.setCategory("Black & White");
    ASSERT_TRUE(imported(true));
    std::vector<std::string> names;
    for (const VideoLook& look : model.userLooks())
        names.push_back(look.name);
    EXPECT_EQ(names, (std::vector<std::string>{"First Copy", "Good"}));
    EXPECT_FALSE(model.userLooks()[1].recipe.enabled(ToolID::raw));
    EXPECT_EQ(model.status(), "Imported 2 Orvel presets");
    EXPECT_EQ(model.presetLibrary(), "My Presets");
    ASSERT_TRUE(model.error());
    const QStringList lines = model.error()->split('\n');
    // One line for each of the four refused files: the external LUT, the unknown edges, the broken
    // JSON and the pipe. The .txt file is passed over without a message.
    EXPECT_EQ(lines.size(), 4) << model.error()->toStdString();
    EXPECT_TRUE(lines.contains("Needs LUT requires an external LUT package"));
    EXPECT_TRUE(model.error()->contains("unsupported edges"));
    EXPECT_TRUE(model.error()->contains("malformed")) << model.error()->toStdString();
    EXPECT_TRUE(model.error()->contains("pipe.orvelpreset"));

    // Again, as at start: nothing new, the browser's filters reset, the
    // file rewritten; the status line keeps what it said.
    ASSERT_TRUE(flushed());
    // Flushed first, so that no write of the first import can still bring the file back. After the
    // removal only the second import can have written what is read below.
    std::filesystem::remove(data() / "VideoLooks.json");
    model.setPresetSearch("abc");
    model.setCategory("Black & White");
    model.setError(std::nullopt);
    model.setStatus(VideoModel::initialStatus);
    ASSERT_TRUE(imported());
    EXPECT_EQ(model.status(), VideoModel::initialStatus);
    EXPECT_EQ(model.presetSearch(), "");
    EXPECT_EQ(model.category(), "All Films");
    EXPECT_EQ(model.userLooks().size(), 2u);
    ASSERT_TRUE(flushed());
    EXPECT_EQ(VideoDocumentIO::readLooks(data() / "VideoLooks.json"), model.userLooks());
    // The user's own import says what it found, also nothing.
    ASSERT_TRUE(imported(true));
    EXPECT_EQ(model.status(), "Imported 0 Orvel presets");
}

TEST_F(Looks, ANewerImportCancelsTheRunningOne)
{
    writePreset(0, "one.orvelpreset", "One");
    VideoModel& model = make();
    int statuses = 0;
    QObject::connect(&model, &VideoModel::statusChanged, [&] { ++statuses; });
    model.importOrvelLooks(false);
    // Kept now, because importTask() hands out the newer task once the second import has started.
    const ModelTaskHandle first = model.importTask();
    ASSERT_TRUE(imported());
    EXPECT_TRUE(first->isCancelled());
    // Only the second import reports, so the cancelled one has neither set a status nor added its
    // copy of the look.
    EXPECT_EQ(statuses, 1);
    EXPECT_EQ(model.status(), "Imported 1 Orvel presets");
    EXPECT_EQ(model.userLooks().size(), 1u);
}

TEST_F(Looks, AnImportNeverReplacesLooksThatFailedToLoad)
{
    std::filesystem::create_directories(data());
    // Cut off in the middle, so it cannot be parsed. It must be there before started(), since the
    // looks are loaded then.
    std::ofstream(data() / "VideoLooks.json") << "[{\"broken\": ";
    writePreset(0, "one.orvelpreset", "One");
    VideoModel& model = started();
    ASSERT_TRUE(imported());
    ASSERT_TRUE(flushed());
    int kept = 0;
    // The trailing dot in the prefix leaves out VideoLooks.json itself, so this counts only files
    // put aside under a longer name. There must be one, with the unreadable text unchanged.
    for (const auto& entry : std::filesystem::directory_iterator(data()))
        if (entry.path().filename().string().starts_with("VideoLooks.json.")) {
            ++kept;
            std::ifstream in(entry.path());
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[{\"broken\": ");
        }
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(VideoDocumentIO::readLooks(data() / "VideoLooks.json"), model.userLooks());
}

// --- Copying and applying edits ----------------------------------------------------

TEST_F(Editing, CopyingAndPastingCorrections)
{
    VideoModel& model = withFiles();
    roll({1, 2, 3});
    // Sets the film by replacing the roll, which records no step, so the count of one after
    // copying belongs to the grain edit alone.
    auto film = [&](int index, const std::string& profile) {
        std::vector<VideoClip> clips = model.roll();
        for (VideoClip& clip : clips)
            if (clip.id == id(index))
                clip.recipe.tools["film"].options["profileID"] = profile;
        model.setRoll(clips);
    };
    film(1, "portra");
    film(3, "trix");
    model.value(ToolID::grain, grainAmount).set(33);
    model.copyCurrentEdits();
    const VideoClipEditState copied{rollClip(1).recipe, rollClip(1).input};
    EXPECT_EQ(model.copiedEdits(), copied);
    EXPECT_EQ(model.editHistory().undoEntries.size(), 1u); // copying is no step

    // Edit A after copying; B receives A as it was.
    model.value(ToolID::grain, grainAmount).set(90);
    model.setSelectedPreset("something");
    model.pasteEdits({id(3)});
    EXPECT_EQ((VideoClipEditState{rollClip(3).recipe, rollClip(3).input}), copied);
    EXPECT_EQ(model.editHistory().undoName(), "Paste Edits");
    // The films browser shows the active clip's film, which the paste left.
    EXPECT_EQ(model.selectedPreset(), "portra");
    model.undoEdit();
    EXPECT_EQ(rollClip(3).recipe.option(ToolID::film, "profileID"), "trix");
    EXPECT_EQ(model.selectedPreset(), "something");
    model.redoEdit();

    // The same again: no step, the highlight stays.
    const std::size_t steps = model.editHistory().undoEntries.size();
    model.setSelectedPreset("highlight");
    model.pasteEdits({id(3)});
    EXPECT_EQ(model.editHistory().undoEntries.size(), steps);
    EXPECT_EQ(model.selectedPreset(), "highlight");

    // The copied correction outlives its clip.
    model.removeClip(id(1));
    // The copy is held by value in the model, so it can be pasted after clip 1 has gone. File 7 is
    // not in the roll, and its id is passed over.
    model.pasteEdits({id(2), id(7)});
    EXPECT_EQ((VideoClipEditState{rollClip(2).recipe, rollClip(2).input}), copied);
}

TEST_F(Editing, ApplyingToTheRollAndClearing)
{
    VideoModel& model = withFiles();
    roll({1});
    model.value(ToolID::grain, grainAmount).set(33);
    const std::size_t steps = model.editHistory().undoEntries.size();
    model.applyToRoll();
    EXPECT_EQ(model.editHistory().undoEntries.size(), steps); // one clip: nothing changes

    roll({1, 2, 3});
    model.value(ToolID::grain, grainAmount).set(44);
    // Two fields describe the footage and two are corrections. Clearing resets exposure and
    // saturation but keeps the profile and the conversion, because without them the clip would be
    // read wrongly.
    model.changeInput([](VideoInputSettings& input) {
        input.profile = VideoInput::appleLog2;
        input.log2Conversion = VideoLog2Conversion::arriDaylight;
        input.exposure = 2;
        input.saturation = 1.5;
    });
    model.applyToRoll();
    EXPECT_EQ(model.editHistory().undoName(), "Apply to Film Roll");
    for (int index : {2, 3})
        EXPECT_EQ(rollClip(index).recipe.value(ToolID::grain, grainAmount), 44);

    model.clearCurrentEdits();
    EXPECT_EQ(model.editHistory().undoName(), "Clear Edits");
    EXPECT_EQ(model.recipe(), EditRecipe::initial());
    VideoInputSettings cleared;
    cleared.profile = VideoInput::appleLog2;
    cleared.log2Conversion = VideoLog2Conversion::arriDaylight;
    EXPECT_EQ(model.input(), cleared);
    // Clearing touches the active clip only; clip 2 keeps what was applied to it.
    EXPECT_EQ(rollClip(2).recipe.value(ToolID::grain, grainAmount), 44);

    // While exporting: copying works, nothing is applied.
    model.setExporting(true);
    model.copyEdits(id(2));
    EXPECT_EQ(model.copiedEdits()->recipe, rollClip(2).recipe);
    // Clip 1 has been cleared while clips 2 and 3 still have a grain of 44. So the paste, the
    // apply and the clear below would each have something to change, and equal recipes show that
    // none of them ran.
    const std::vector<VideoClip> before = model.roll();
    const std::size_t entries = model.editHistory().undoEntries.size();
    model.pasteEdits({id(1)});
    model.applyToRoll();
    model.setActiveID(id(3));
    model.clearCurrentEdits();
    EXPECT_EQ(model.editHistory().undoEntries.size(), entries);
    for (std::size_t index = 0; index < before.size(); ++index)
        EXPECT_EQ(model.roll()[index].recipe, before[index].recipe);
    model.setExporting(false);
}

} // namespace
