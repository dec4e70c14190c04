/*
 * Exercises how a VideoModel starts up from files on disk and how its settings go back there. A
 * test writes settings or looks into the data folder, builds the model, waits until it is
 * initialized, then compares the model with what was stored. Saving runs on a hand-driven clock: a
 * change arms a timer, 300 ms of advanced time fires it, and the write then lands in the
 * background, so tests advance the clock first and poll the file second. Files must be in place
 * before make() or started(), since the start-up job reads them. The later tests cover teardown,
 * the preset rows and the tab observer.
 */
#include "tests/OrvelVideo/videomodel/workspace/ModelFixture.h"

#include "OrvelVideo/videomodel/VideoDocument.h"

#include "OrvelCore/tables/BuiltinLooks.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <thread>

using namespace std::chrono_literals;
using namespace orvel;
using namespace orvel::test;
namespace fs = std::filesystem;

namespace {

struct StartUp : ModelFixture {
    // Starts from a complete encoding of the default preferences and replaces just the given
    // top-level keys, so the file decodes as a whole and a test can still override one field, the
    // version included.
    void writeSettings(const nlohmann::json& changes)
    {
        nlohmann::json settings = encodeVideoPreferences(VideoPreferences{});
        settings.update(changes);
        fs::create_directories(data());
        writeFile(settingsFile(), settings.dump());
    }

    // The settings file once a write with `check` true has reached it.
    nlohmann::json savedSettings(const std::function<bool(const nlohmann::json&)>& check)
    {
        nlohmann::json found;
        EXPECT_TRUE(waitFor([&] {
            if (!fs::exists(settingsFile()))
                return false;
            try {
                // The poll can meet a file that is not yet complete; a parse error therefore means
                // "not yet" and not a failed test.
                found = nlohmann::json::parse(readFile(settingsFile()));
            } catch (const std::exception&) {
                return false;
            }
            return check(found);
        }));
        return found;
    }

    // The dot added to the prefix keeps the live file out: "Settings.json" does not start with
    // "Settings.json.", while "Settings.json.<something>.bad" does. The data folder must exist,
    // because the directory iterator throws otherwise.
    std::vector<fs::path> setAside(const std::string& prefix) const
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(data()))
            if (entry.path().filename().string().starts_with(prefix + ".") &&
                entry.path().extension() == ".bad")
                found.push_back(entry.path());
        return found;
    }
};

TEST_F(StartUp, WithoutAFileTheInitialValuesStandAndOneSaveWritesThem)
{
    VideoModel& model = make();
    EXPECT_FALSE(model.isInitialized());
    EXPECT_FALSE(model.preferencesReady());
    ASSERT_TRUE(waitFor([&] { return model.isInitialized(); }));

    EXPECT_EQ(model.previewScale(), 0.5);
    EXPECT_EQ(model.zoom(), 0.35);
    EXPECT_TRUE(model.skimming());
    EXPECT_FALSE(model.loop());
    EXPECT_TRUE(model.showHistogram());
    EXPECT_TRUE(model.hiddenCorrectionPanels().empty());
    EXPECT_EQ(model.tab(), "Files");
    EXPECT_EQ(model.status(), "Choose a folder or open video clips.");
    EXPECT_FALSE(model.error());
    // Taking on the defaults is not counted as a change, yet a save of them is armed; the file
    // appears once that timer has fired.
    EXPECT_EQ(model.settingsRevision(), 0);
    EXPECT_EQ(clock->armed(), 1);
    EXPECT_FALSE(fs::exists(settingsFile()));

    // 299 ms leaves the timer one step short and the next millisecond reaches 300, which pins the
    // delay from both sides.
    clock->advance(299ms);
    EXPECT_EQ(clock->fired, 0);
    clock->advance(1ms);
    EXPECT_EQ(clock->fired, 1);
    const auto saved = savedSettings([](const nlohmann::json&) { return true; });
    EXPECT_EQ(decodeVideoPreferences(saved), model.currentPreferences());
    EXPECT_EQ(clock->armed(), 0);
}

TEST(StoredSettings, AreBroughtIntoRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A scale outside the accepted values becomes the default 0.5 and not the nearest limit: 2
    // gives 0.5, not 1. NaN goes the same way.
    for (const auto& [stored, expected] : std::vector<std::pair<double, double>>{
             {0.75, 0.5}, {0.25, 0.25}, {1, 1}, {0.5, 0.5}, {2, 0.5}, {nan, 0.5}})
        EXPECT_EQ(VideoModel::storedPreviewScale(stored), expected) << stored;
    // Zoom is clamped instead, so 3 gives 1 and -1 gives 0. NaN gives 0, not the initial 0.35.
    for (const auto& [stored, expected] :
         std::vector<std::pair<double, double>>{{3, 1}, {-1, 0}, {nan, 0}, {0.6, 0.6}})
        EXPECT_EQ(VideoModel::storedZoom(stored), expected) << stored;
    // Unknown names and repeats are dropped, so five entries shrink to two; a missing list gives
    // an empty one.
    EXPECT_EQ(VideoModel::storedHiddenPanels(
                  std::vector<std::string>{"grain", "nonsense", "input", "grain", "raw"}),
              (std::vector<std::string>{"grain", "input"}));
    EXPECT_TRUE(VideoModel::storedHiddenPanels(std::nullopt).empty());
}

TEST_F(StartUp, StoredSettingsApplyInRange)
{
    writeSettings({{"previewScale", 0.75},
                   {"zoom", 3},
                   {"loop", true},
                   {"skimming", false},
                   {"showHistogram", false},
                   {"hiddenCorrectionPanels", {"grain", "stray", "grain"}},
                   {"exportDirectory", "/exports"}});
    // Values out of range are corrected without an error: 0.75 becomes 0.5, zoom 3 becomes 1, and
    // the stray and repeated panels go.
    VideoModel& model = started();
    EXPECT_FALSE(model.error());
    EXPECT_EQ(model.previewScale(), 0.5);
    EXPECT_EQ(model.zoom(), 1);
    EXPECT_TRUE(model.loop());
    EXPECT_FALSE(model.skimming());
    EXPECT_FALSE(model.showHistogram());
    EXPECT_EQ(model.hiddenCorrectionPanels(), std::vector<std::string>{"grain"});
    EXPECT_EQ(model.exportDirectory(), fs::path("/exports"));
}

TEST_F(StartUp, AnUnsupportedVersionKeepsTheDefaultsAndIsSetAsideAtTheFirstSave)
{
    writeSettings({{"version", 2}, {"loop", true}});
    VideoModel& model = started();
    EXPECT_EQ(model.error(), QString("Unsupported user settings version"));
    // The file is refused as a whole: its loop value is not taken over, although that field is
    // readable.
    EXPECT_FALSE(model.loop());
    EXPECT_TRUE(model.preferencesReady());
    EXPECT_EQ(clock->armed(), 0); // no save of the defaults
    EXPECT_TRUE(setAside("Settings.json").empty());

    // The first real change arms the save. That save moves the version 2 file aside before a
    // version 1 file takes its name, so the old settings survive.
    model.setZoom(0.5);
    clock->advance(300ms);
    // The old file parses too, so the check has to ask for version 1; accepting any content could
    // return the file from before the save.
    const auto saved =
        savedSettings([](const nlohmann::json& json) { return json.value("version", 0) == 1; });
    EXPECT_EQ(saved["zoom"], 0.5);
    const auto aside = setAside("Settings.json");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(readFile(aside[0]))["version"], 2);
}

TEST_F(StartUp, ASettingChangedDuringStartUpWinsAndTheOthersApply)
{
    writeSettings({{"loop", false}, {"zoom", 0.8}, {"skimming", false}, {"previewScale", 1}});
    VideoModel& model = make();
    model.setLoop(true); // before the start-up job has come back
    EXPECT_EQ(model.settingsRevision(), 1);
    ASSERT_TRUE(waitFor([&] { return model.isInitialized(); }));

    // The merge goes field by field: loop keeps the value set by hand, the untouched fields take
    // the stored ones.
    EXPECT_TRUE(model.loop());
    EXPECT_EQ(model.zoom(), 0.8);
    EXPECT_FALSE(model.skimming());
    EXPECT_EQ(model.previewScale(), 1);
    clock->advance(300ms);
    // The stored file holds loop false, so waiting for true tells the new write from the old
    // content. Its zoom of 0.8 shows that the merged values were saved, not the defaults.
    const auto saved = savedSettings([](const nlohmann::json& json) { return json.value("loop", false); });
    EXPECT_EQ(saved["zoom"], 0.8);
    EXPECT_EQ(saved["skimming"], false);
}

TEST_F(StartUp, LooksLoadAfterThoseSavedDuringStartUp)
{
    VideoLook kept{Uuid::random(), "Mine", EditRecipe::initial()};
    VideoLook stored{Uuid::random(), "Stored", EditRecipe::initial()};
    VideoLook sameID{kept.id, "Same id", EditRecipe::initial()};
    fs::create_directories(data());
    writeFile(data() / "VideoLooks.json", encodeVideoLooks({sameID, stored}).dump());
    VideoModel& model = make();
    model.setUserLooks({kept});
    ASSERT_TRUE(waitFor([&] { return model.isInitialized(); }));
    // One look in memory plus two in the file makes two, not three: the stored look whose id is
    // already taken is dropped, and the other is appended behind the one in memory.
    ASSERT_EQ(model.userLooks().size(), 2u);
    EXPECT_EQ(model.userLooks()[0], kept);
    EXPECT_EQ(model.userLooks()[1], stored);
    EXPECT_FALSE(model.error());
}

TEST_F(StartUp, ACorruptLooksFileIsSetAsideAndReported)
{
    fs::create_directories(data());
    writeFile(data() / "VideoLooks.json", "[{\"id\": 12");
    VideoModel& model = started();
    EXPECT_TRUE(model.userLooks().empty());
    ASSERT_TRUE(model.error());
    EXPECT_TRUE(model.error()->contains("looks")) << model.error()->toStdString();
    // Unlike settings of an unsupported version, a corrupt looks file is moved during start-up,
    // before any save. Its bytes stay unchanged and the error names the new file.
    EXPECT_FALSE(fs::exists(data() / "VideoLooks.json"));
    const auto aside = setAside("VideoLooks.json");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readFile(aside[0]), "[{\"id\": 12");
    EXPECT_TRUE(model.error()->contains(QString::fromStdString(aside[0].filename().string())));
}

TEST_F(StartUp, TheLastFolderReopensOnlyWithPreviews)
{
    movie("a.mp4");
    writeSettings({{"lastFolder", footage().string()}});
    {
        VideoModel& model = started(false);
        EXPECT_FALSE(model.folderURL());
        EXPECT_FALSE(model.loading());
        EXPECT_FALSE(model.loadTask());
        // The first model's writes have to be finished before the settings are written again
        // below, or a late one could replace them. Hence the flush, the reset and the wait for the
        // thread pool.
        model.flushPersistence([] {});
    }
    // The local reference ended with the block above, so this name is the fixture's owning pointer
    // again.
    model.reset();
    QThreadPool::globalInstance()->waitForDone();
    writeSettings({{"lastFolder", footage().string()}});
    VideoModel& model = started(true);
    EXPECT_EQ(model.folderURL(), footage());
    ASSERT_TRUE(loaded());
    ASSERT_EQ(model.files().size(), 1u);
    EXPECT_EQ(model.files()[0].name(), "a.mp4");
}

TEST_F(StartUp, TearDownCancelsTheLoadAndTheExport)
{
    VideoModel& model = started();
    const auto path = movie("a.mp4");
    std::atomic<bool> entered{false};
    // Holds the load inside its inspection until a stop is requested, so the load is certainly
    // under way when the model goes.
    beforeInspect = [&](const fs::path&, std::stop_token stop) {
        entered = true;
        while (!stop.stop_requested())
            std::this_thread::sleep_for(1ms);
    };
    model.loadURLs({path}, false);
    ASSERT_TRUE(waitFor([&] { return entered.load(); }));
    // Both handles are taken before the reset because the model can no longer be asked afterwards.
    const ModelTaskHandle load = model.loadTask();
    const auto exportFlag = model.exportCancellation();
    model.setLoop(true); // a pending settings save
    EXPECT_EQ(clock->armed(), 1);
    // The local reference hides the fixture's member of the same name, hence the explicit this.
    this->model.reset();
    EXPECT_TRUE(load->isCancelled());
    EXPECT_TRUE(exportFlag->cancelled);
    EXPECT_EQ(clock->armed(), 0);
}

TEST_F(StartUp, TenChangesWithin300MillisecondsGiveOneWrite)
{
    VideoModel& model = started();
    // Lets the save of the defaults, armed at start-up, fire and reach the disk, so the count
    // below starts clean.
    clock->advance(300ms);
    savedSettings([](const nlohmann::json&) { return true; });
    const int before = clock->fired;
    // The changes come at 0, 29, up to 261 ms and the loop ends at 290 ms, so the timer has not
    // fired whether it runs from the first change or from the last.
    for (int i = 0; i < 10; ++i) {
        model.setZoom(i / 10.0);
        clock->advance(29ms);
    }
    EXPECT_EQ(clock->fired, before);
    EXPECT_EQ(clock->armed(), 1);
    clock->advance(300ms);
    EXPECT_EQ(clock->fired, before + 1);
    const auto saved = savedSettings([](const nlohmann::json& json) { return json["zoom"] == 0.9; });
    // Exact comparison works: 9 / 10.0 is the same double as 0.9, and the JSON text keeps doubles
    // exactly.
    EXPECT_EQ(saved["zoom"], 0.9);
}

TEST_F(StartUp, PresetRowsComeFromTheCatalogueAndTheBuiltInLooks)
{
    // The hook has to be set before started(), which builds the model with these options.
    configure = [](VideoModel::Options& options) {
        const auto entry = [](std::string id, std::string title, std::optional<std::int64_t> colorType,
                              std::optional<std::int64_t> filmType) {
            NativeProfileEntry made;
            made.id = std::move(id);
            made.title = std::move(title);
            made.colorType = colorType;
            made.filmType = filmType;
            return made;
        };
        const auto zeta = entry("z", "Zeta", 1, std::nullopt);
        const auto alpha = entry("a", "alpha 10", std::nullopt, 1);
        const auto alpha2 = entry("b", "Alpha 2", std::nullopt, std::nullopt);
        const auto other = entry("c", "Other", 0, 0);
        options.filmEntries = std::vector<NativeProfileEntry>{zeta, alpha, alpha2, other};
    };
    VideoModel& model = started();
    const auto& rows = model.presets();
    ASSERT_GE(rows.size(), 5u);
    // "No Film" leads, then the catalogue by title, ignoring case and comparing numbers by value:
    // "Alpha 2" comes before "alpha 10". A colorType of 1 gives "Black & White", a filmType of 1
    // "Color Positive"; absent or zero values give "Color Negative".
    EXPECT_EQ(rows[0], (PresetItem{"original", "Rec.709 · No Film", "Original", "original", std::nullopt}));
    EXPECT_EQ(rows[1], (PresetItem{"b", "Alpha 2", "Color Negative", "b", std::nullopt}));
    EXPECT_EQ(rows[2], (PresetItem{"a", "alpha 10", "Color Positive", "a", std::nullopt}));
    EXPECT_EQ(rows[3], (PresetItem{"c", "Other", "Color Negative", "c", std::nullopt}));
    EXPECT_EQ(rows[4], (PresetItem{"z", "Zeta", "Black & White", "z", std::nullopt}));
    std::vector<std::string> looks;
    for (std::size_t i = 5; i < rows.size(); ++i)
        looks.push_back(rows[i].id);
    std::vector<std::string> builtins;
    for (const auto& look : BuiltinLooks::all())
        if (look.id != "original")
            builtins.push_back(look.id);
    EXPECT_EQ(looks, builtins);
}

TEST_F(StartUp, TheTabObserverRefreshesPausesAndReturnsToTheFiles)
{
    VideoModel& model = started();
    // A copy, so the later calls can be measured against it.
    const VideoModel::PlaybackCalls before = model.playbackCalls();
    model.setTab("Films");
    EXPECT_EQ(model.playbackCalls().refreshComposition, before.refreshComposition + 1);
    // With an item in the player the composition is not refreshed again. The histogram monitoring
    // is updated both times, even though the second call names the tab already shown.
    player->item = true;
    model.setTab("Films");
    EXPECT_EQ(model.playbackCalls().refreshComposition, before.refreshComposition + 1);
    EXPECT_EQ(model.playbackCalls().updateHistogramMonitoring, before.updateHistogramMonitoring + 2);
    EXPECT_EQ(model.playbackCalls().pause, 0);

    // Back to the files with an active clip from a folder not open.
    const auto path = movie("a.mp4");
    VideoClip clip = fakeClip(path.string());
    model.setRoll({clip});
    model.setActiveID(clip.id);
    model.setTab("Files");
    EXPECT_EQ(model.playbackCalls().pause, 1);
    EXPECT_EQ(player->pauses, 1);
    // Going back to the files opens the folder of the active clip, here the footage folder, and
    // once it is listed marks that clip's file as the one to return to.
    EXPECT_EQ(model.lastSelectedFileURL(), path);
    EXPECT_EQ(model.folderURL(), footage());
    ASSERT_TRUE(loaded());
    ASSERT_EQ(model.files().size(), 1u);
    EXPECT_EQ(model.filesReturnTarget(), model.files()[0].id);

    // From the files to the files: a pause, and no folder opened again.
    const auto listing = model.loadTask();
    model.setTab("Files");
    EXPECT_EQ(model.playbackCalls().pause, 2);
    EXPECT_EQ(model.loadTask(), listing);
}

} // namespace
