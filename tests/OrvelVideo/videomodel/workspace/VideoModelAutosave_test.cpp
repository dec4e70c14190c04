/*
 * Checks when the model writes its roll and its settings to disk, and what those files hold. An
 * edit arms a 500 ms delay and a settings change a 300 ms one; each further change starts its
 * delay again. The tests advance the fixture's clock to fire the delays, then poll with waitFor,
 * because the writes land some time after the timer fires. The roll goes to the session file, and
 * the roll a former run left there is kept once under a second name.
 */
#include "tests/OrvelVideo/videomodel/workspace/ModelFixture.h"

#include "OrvelVideo/videomodel/VideoDocument.h"

#include <nlohmann/json.hpp>

using namespace std::chrono_literals;
using namespace orvel;
using namespace orvel::test;
namespace fs = std::filesystem;

namespace {

const std::string grainAmount = "amount";

struct Autosave : ModelFixture {
    fs::path session() const { return data() / "LastRoll.orvelroll"; }
    fs::path previous() const { return data() / "LastRoll-previous.orvelroll"; }

    // A started model with the clips as its roll, the first active, and
    // the settings written once (so later writes can be told apart).
    VideoModel& withRoll(int clips = 1)
    {
        // clips must be at least 1, since the first clip is made active through front(). EXPECT is
        // used because gtest's ASSERT macros need a function returning void.
        VideoModel& model = started();
        std::vector<VideoClip> roll;
        for (int i = 0; i < clips; ++i)
            roll.push_back(fakeClip((footage() / ("clip" + std::to_string(i) + ".mov")).string()));
        model.setRoll(roll);
        model.setActiveID(roll.front().id);
        // Longer than either delay, so no start-up save is left to disturb later counts.
        clock->advance(10s);
        EXPECT_TRUE(waitFor([&] { return fs::exists(settingsFile()); }));
        return model;
    }

    // Changes the active clip's grain through the model, so started() must have run and a clip
    // must be active.
    void edit(double grain) { model->value(ToolID::grain, grainAmount).set(grain); }

    // Waits until every write asked for so far has landed: a settings
    // write queued now comes after them.
    bool written()
    {
        // Picks a zoom the model does not have now (0.5 becomes 0.25, anything else 0.5), so the
        // call is a real change and the value marks this write in the file.
        const double zoom = model->zoom() == 0.5 ? 0.25 : 0.5;
        model->setZoom(zoom);
        clock->advance(300ms);
        return waitFor([&] {
            // The file may be absent or not yet readable as JSON while a write is under way; that
            // counts as not written and is polled again.
            try {
                return settings().value("zoom", -1.0) == zoom;
            } catch (const std::exception&) {
                return false;
            }
        });
    }

    // An absent file gives nullopt, which compares unequal to any number, so callers can poll with
    // a plain ==. The first clip is the one read, so the roll must not be empty.
    static std::optional<double> savedGrain(const fs::path& file)
    {
        if (!fs::exists(file))
            return std::nullopt;
        const SavedVideoRoll roll = decodeSavedVideoRoll(nlohmann::json::parse(readFile(file)));
        return roll.clips.at(0).recipe.value(ToolID::grain, grainAmount);
    }

    nlohmann::json settings() const { return nlohmann::json::parse(readFile(settingsFile())); }
};

TEST_F(Autosave, ABurstOfEditsIsSavedOnce500MillisecondsAfterTheLast)
{
    VideoModel& model = started();
    VideoClip clip = fakeClip((footage() / "a.mov").string());
    model.setRoll({clip});
    model.setActiveID(clip.id);
    clock->advance(1s); // the start-up's settings save
    const int before = clock->fired;
    for (int i = 1; i <= 10; ++i) {
        edit(i);
        // The gaps alternate between 400 and 250 ms, each below 500, so every edit restarts the
        // delay before it ends. The burst lasts 3250 ms without a single save, and its last gap,
        // after the tenth edit, is 250 ms.
        clock->advance(i % 2 ? 400ms : 250ms);
    }
    EXPECT_EQ(clock->fired, before);
    EXPECT_FALSE(fs::exists(session()));
    clock->advance(249ms); // 499 ms after the last edit
    EXPECT_EQ(clock->fired, before);
    clock->advance(1ms);
    EXPECT_EQ(clock->fired, before + 1);
    ASSERT_TRUE(waitFor([&] { return savedGrain(session()) == 10.0; }));
    // Every autosave also writes the settings.
    EXPECT_TRUE(fs::exists(settingsFile()));
    // The autosave took the settings along, so no separate timer is left waiting.
    EXPECT_EQ(clock->armed(), 0);
}

TEST_F(Autosave, AnEmptiedRollWritesTheSettingsAndKeepsTheLastRoll)
{
    VideoModel& model = withRoll();
    edit(40);
    clock->advance(500ms);
    ASSERT_TRUE(waitFor([&] { return savedGrain(session()) == 40.0; }));
    const std::string roll = readFile(session());
    // Removed so that its return proves the autosave ran for the emptied roll.
    fs::remove(settingsFile());

    model.removeClip(model.roll().front().id);
    clock->advance(500ms);
    ASSERT_TRUE(waitFor([&] { return fs::exists(settingsFile()); }));
    // Without this wait a late write to the session file could land after the comparison and go
    // unnoticed.
    ASSERT_TRUE(written());
    EXPECT_EQ(readFile(session()), roll);
}

TEST_F(Autosave, TheSettingsRecordAndItsDebounce)
{
    VideoModel& model = started();
    clock->advance(300ms);
    ASSERT_TRUE(waitFor([&] { return fs::exists(settingsFile()); }));
    // Nothing open and no export folder: no folder keys; the panel list and
    // the scopes switch are always there.
    nlohmann::json saved = settings();
    EXPECT_FALSE(saved.contains("lastFolder"));
    EXPECT_FALSE(saved.contains("exportDirectory"));
    EXPECT_EQ(saved["hiddenCorrectionPanels"], nlohmann::json::array());
    EXPECT_EQ(saved["showHistogram"], true);
    EXPECT_EQ(saved["version"], 1);
    // Decoding the file must give back exactly the preferences the model holds.
    EXPECT_EQ(decodeVideoPreferences(saved), model.preferencesSnapshot());

    // Two toggles within 300 ms: one write, with the final value.
    const int before = clock->fired;
    model.setLoop(true);
    clock->advance(200ms);
    model.setLoop(false);
    model.setShowHistogram(false);
    model.setCorrectionPanelVisible("grain", false);
    model.setExportDirectory(temp / "exports");
    // This is 499 ms after the first toggle but 299 ms after the last change. A delay that was not
    // restarted would already have fired.
    clock->advance(299ms);
    EXPECT_EQ(clock->fired, before);
    clock->advance(1ms);
    EXPECT_EQ(clock->fired, before + 1);
    // The default of true keeps a missing key from passing as the new value.
    ASSERT_TRUE(waitFor([&] { return settings().value("showHistogram", true) == false; }));
    saved = settings();
    EXPECT_EQ(saved["loop"], false);
    EXPECT_EQ(saved["showHistogram"], false);
    EXPECT_EQ(saved["hiddenCorrectionPanels"], nlohmann::json::array({"grain"}));
    EXPECT_EQ(saved["exportDirectory"], (temp / "exports").string());
    // exportDirectory is among the nine now that it has been chosen; lastFolder would make ten.
    EXPECT_EQ(saved.size(), 9u) << saved.dump(); // every field, the folder still left out
    EXPECT_FALSE(saved.contains("lastFolder"));

    model.loadFolder(footage());
    clock->advance(300ms);
    ASSERT_TRUE(waitFor([&] { return settings().contains("lastFolder"); }));
    EXPECT_EQ(settings()["lastFolder"], footage().string());
}

TEST_F(Autosave, ADataDirectoryThatCannotBeMadeIsReportedAndTheModelGoesOn)
{
    // A regular file cannot contain a directory, so creating the data directory below it must
    // fail. The variable is set before started(), because the start-up already tries to prepare
    // the directory.
    writeFile(temp / "occupied", "a file where the data directory's parent should be");
    environment.set(AppIdentity::testDataVariable, (temp / "occupied" / "data").string());
    VideoModel& model = started();
    ASSERT_TRUE(model.error()); // the start-up could not prepare it either
    // Cleared so that the next error can only come from the autosave.
    model.setError(std::nullopt);

    VideoClip clip = fakeClip((footage() / "a.mov").string());
    model.setRoll({clip});
    model.setActiveID(clip.id);
    edit(12);
    clock->advance(500ms);
    ASSERT_TRUE(waitFor([&] { return model.error().has_value(); }));
    EXPECT_FALSE(model.error()->isEmpty());
    model.setError(std::nullopt);
    edit(13); // the next edit tries again
    clock->advance(500ms);
    ASSERT_TRUE(waitFor([&] { return model.error().has_value(); }));
    // The failed saves do not undo the edit; the model still holds the last value.
    EXPECT_EQ(model.recipe().value(ToolID::grain, grainAmount), 13);
}

TEST_F(Autosave, QuittingRightAfterAnEditSavesIt)
{
    VideoModel& model = withRoll();
    edit(25);
    clock->advance(100ms);
    model.setZoom(0.6);
    // Two delays are pending, the roll's with 400 ms left and the settings' with its full 300 ms.
    // The clock is not advanced again, so the flush alone must write both.
    EXPECT_EQ(clock->armed(), 2);
    std::atomic<bool> done{false};
    model.flushPersistence([&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done.load(); }));
    EXPECT_EQ(clock->armed(), 0); // the debounces were cancelled, not run later
    // Read without polling: the callback may run only once both files are written.
    EXPECT_EQ(savedGrain(session()), 25.0);
    EXPECT_EQ(settings()["zoom"], 0.6);
}

TEST_F(Autosave, TheFirstAutosaveKeepsTheLastRunsRollOnce)
{
    SavedVideoRoll last;
    last.clips.push_back({Uuid::random(), "/footage/yesterday.mov", EditRecipe::initial(), {}});
    // The model has not started yet, so the directory has to be made here. The file must be there
    // before withRoll() to count as a former run's roll.
    fs::create_directories(data());
    writeFile(session(), encodeSavedVideoRoll(last).dump());
    const std::string yesterday = readFile(session());

    withRoll();
    ASSERT_TRUE(written());
    EXPECT_FALSE(fs::exists(previous())); // nothing replaced the last roll yet
    edit(5);
    clock->advance(500ms);
    ASSERT_TRUE(waitFor([&] { return savedGrain(session()) == 5.0; }));
    EXPECT_EQ(readFile(previous()), yesterday);
    // The document opens as a roll of its own.
    EXPECT_EQ(VideoDocumentIO::read(previous(), IOJobCancellation()).clips.at(0).path,
              "/footage/yesterday.mov");

    // The second autosave replaces this run's own roll, so the kept copy must stay as it was.
    edit(6);
    clock->advance(500ms);
    ASSERT_TRUE(waitFor([&] { return savedGrain(session()) == 6.0; }));
    EXPECT_EQ(readFile(previous()), yesterday); // kept once, not replaced by this run's rolls
}

TEST_F(Autosave, AFirstRunHasNoPreviousRoll)
{
    // No session file exists before the start, so the first autosave has nothing to keep.
    withRoll();
    edit(5);
    clock->advance(500ms);
    ASSERT_TRUE(waitFor([&] { return savedGrain(session()) == 5.0; }));
    EXPECT_FALSE(fs::exists(previous()));
}

} // namespace
