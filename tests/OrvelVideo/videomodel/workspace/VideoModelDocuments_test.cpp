/*
 * Checks saving a roll to a document and opening it again, together with the file panels involved.
 * The documents name small real movies, so opening one runs the inspection and ends with the model
 * no longer loading, whether it worked or not. A successful open replaces roll, settings, playhead
 * and undo history together, while a failed one leaves the current roll and history alone. An
 * export that is already running keeps the clips it started with.
 */
#include "tests/OrvelVideo/media/WrittenMovie.h"
#include "tests/OrvelVideo/videomodel/workspace/ExportFixture.h"

#include <QFileDialog>
#include <nlohmann/json.hpp>

using namespace std::chrono_literals;
using namespace orvel;
using namespace orvel::test;
namespace fs = std::filesystem;

namespace {

struct Documents : ExportFixture {
    // The default name is reused, so a second call in the same test overwrites the first document.
    fs::path document(const SavedVideoRoll& roll, const std::string& name = "Roll.orvelroll")
    {
        const auto path = temp / name;
        writeFile(path, encodeSavedVideoRoll(roll).dump());
        return path;
    }

    // Each call gives a new id, even for the same movie name; the repeated-file test relies on
    // that.
    SavedVideoClip saved(const std::string& movieName)
    {
        return {Uuid::random(), tinyMovie(movieName).string(), EditRecipe::initial(), {}};
    }

    // Accepts the model's panel with `path`.
    static void choose(VideoModel& model, const fs::path& path)
    {
        QFileDialog* panel = model.activeFilePanel();
        // In a helper, ASSERT leaves only the helper, so a missing panel does not stop the calling
        // test.
        ASSERT_TRUE(panel);
        panel->selectFile(QString::fromStdString(path.string()));
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog*>(panel)->accept();
    }
};

TEST_F(Documents, SavedAndOpenedAgain)
{
    VideoModel& model = withRoll({"A001.mov", "B002.mov"});
    model.changeInput([](VideoInputSettings& input) { input.exposure = 1.5; });
    VideoExportSettings settings;
    settings.suffix = "_Print";
    model.setExportSettings(settings);
    // Each movie lasts 12 frames at 25 a second, or 0.48 s, so 0.7 falls in the second clip. That
    // is why the second clip must be active after reopening.
    model.setPlayhead(0.7);
    const SavedVideoRoll before = model.savedRoll();

    model.saveProject();
    QFileDialog* panel = model.activeFilePanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->acceptMode(), QFileDialog::AcceptSave);
    // A Qt dialog rather than the system's, which the test can fill in and accept itself.
    EXPECT_TRUE(panel->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(panel->nameFilters(), QStringList{"Film Roll (*.orvelroll)"});
    EXPECT_EQ(panel->selectedFiles().value(0).section('/', -1), "Film Roll.orvelroll");
    const auto path = temp / "Mine.orvelroll";
    choose(model, path);
    ASSERT_TRUE(waitFor([&] { return fs::exists(path); }));
    EXPECT_EQ(readFile(path), encodeSavedVideoRoll(before).dump());

    // Another roll, edits and a skim, then the document again.
    const Uuid first = model.roll()[0].id;
    // Roll, settings, skim, input and tab are all moved away from the saved state, so a match
    // afterwards can only come from the document.
    model.removeClip(first);
    model.setExportSettings({});
    model.setSkimTime(0.2);
    model.changeInput([](VideoInputSettings& input) { input.exposure = -1; });
    ASSERT_TRUE(model.canUndo());
    model.setTab(VideoModel::filesTab);
    const int inspected = inspections;
    const int refreshes = model.playbackCalls().refreshComposition;
    // Given a path, the model opens it without a panel. The reading goes on after the call, hence
    // the wait for loaded().
    model.openProject(path);
    EXPECT_TRUE(model.loading());
    ASSERT_TRUE(loaded());
    EXPECT_FALSE(model.error());
    EXPECT_EQ(model.savedRoll(), before);
    EXPECT_EQ(inspections, inspected + 2);
    EXPECT_EQ(model.activeID(), model.roll()[1].id) << "the clip under the playhead";
    EXPECT_FALSE(model.skimTime());
    EXPECT_FALSE(model.canUndo());
    EXPECT_EQ(model.tab(), VideoModel::filmsTab);
    EXPECT_GT(model.playbackCalls().refreshComposition, refreshes);
    EXPECT_EQ(model.roll()[0].size, (SizeD{64, 36}));
    // The settings become the stored ones after the delay.
    clock->advance(VideoModel::preferencesDelay);
    // The settings file may exist already with older contents, so the wait looks for the new
    // suffix and not just for the file.
    ASSERT_TRUE(waitFor([&] {
        return fs::exists(settingsFile()) && readFile(settingsFile()).find("_Print") != std::string::npos;
    }));
}

TEST_F(Documents, EmptyRepeatedAndShortenedRolls)
{
    VideoModel& model = started();
    model.saveProject();
    const auto empty = temp / "Empty.orvelroll";
    choose(model, empty);
    ASSERT_TRUE(waitFor([&] { return fs::exists(empty); }));
    EXPECT_TRUE(nlohmann::json::parse(readFile(empty))["clips"].empty());
    // An empty roll is a valid document: it opens without an active clip and still switches to the
    // films tab.
    model.openProject(empty);
    ASSERT_TRUE(loaded());
    EXPECT_TRUE(model.roll().empty());
    EXPECT_EQ(model.playhead(), 0);
    EXPECT_FALSE(model.activeID());
    EXPECT_EQ(model.tab(), VideoModel::filmsTab);

    // The same file twice: two clips with their own ids, one reading; a
    // playhead past the end stops at the end.
    SavedVideoRoll twice;
    twice.clips = {saved("A001.mov"), saved("A001.mov")};
    // Different inputs on the same file show that the clips share the inspection but not their
    // settings.
    twice.clips[1].input.exposure = 2;
    twice.playhead = 99;
    const int inspected = inspections;
    model.openProject(document(twice));
    ASSERT_TRUE(loaded());
    ASSERT_EQ(model.roll().size(), 2u);
    EXPECT_EQ(model.roll()[0].id, twice.clips[0].id);
    EXPECT_EQ(model.roll()[1].id, twice.clips[1].id);
    EXPECT_EQ(model.roll()[1].input.exposure, 2);
    EXPECT_EQ(inspections, inspected + 1);
    // Two clips of 12 frames at 25 a second end at 0.96 s, which is where the stored 99 is cut to.
    // The clip active there is the last one.
    EXPECT_NEAR(model.playhead(), 2 * 12 / 25.0, 1e-9);
    EXPECT_EQ(model.activeID(), twice.clips[1].id);
}

TEST_F(Documents, AFailedOpenLeavesTheRollAndItsHistory)
{
    VideoModel& model = withRoll({"A001.mov"});
    // Gives the model an undo step that the failed opens must not lose.
    model.changeInput([](VideoInputSettings& input) { input.exposure = 1; });
    const SavedVideoRoll before = model.savedRoll();

    // The inspection's own message, naming the file (never the file
    // system's text).
    const std::string missingMessage = "Cannot read gone.mov";
    SavedVideoRoll missing;
    // The first clip is readable and the second is not; one bad file must fail the whole open, not
    // give a shorter roll.
    missing.clips = {saved("B002.mov"), {Uuid::random(), (footage() / "gone.mov").string(), EditRecipe::initial(), {}}};
    auto versionTwo = nlohmann::json::parse(encodeSavedVideoRoll(missing).dump());
    // This document names the missing movie too, yet the version error is the one expected, so the
    // version has to be checked before the files.
    versionTwo["version"] = 2;
    writeFile(temp / "Two.orvelroll", versionTwo.dump());

    const std::vector<std::pair<fs::path, std::string>> cases = {
        {document(missing), missingMessage},
        {temp / "Two.orvelroll", "Unsupported Film Roll version"},
    };
    for (const auto& [path, message] : cases) {
        // Cleared so that the message of one case cannot pass for the next.
        model.setError(std::nullopt);
        model.openProject(path);
        ASSERT_TRUE(loaded());
        EXPECT_EQ(model.error(), QString::fromStdString(message)) << path;
        EXPECT_EQ(model.savedRoll(), before);
        EXPECT_TRUE(model.canUndo());
    }
}

TEST_F(Documents, OpenedWhileAnExportRuns)
{
    std::atomic<bool> held{false};
    // Set before withRoll(), which starts the model. held is captured by reference and is declared
    // in the test body, so it lives until the test ends.
    configure = [&](VideoModel::Options& options) {
        options.exportMovie = [&](const std::vector<VideoClip>& clips, const VideoExportSettings& settings,
                                  const fs::path& output, const VideoExportCancellation& cancellation,
                                  const std::function<void(double)>& report) {
            held = true;
            holdUntilReleased();
            VideoExporter::exportMovie(clips, settings, output, cancellation, report);
        };
    };
    VideoModel& model = withRoll({"A001.mov", "B002.mov"});
    model.setTab(VideoModel::filmsTab);
    model.startExport();
    // Once held is true the exporter has been given its clips, so the roll can be replaced while
    // the export is stopped midway.
    ASSERT_TRUE(waitFor([&] { return held.load(); }));
    SavedVideoRoll other;
    other.clips = {saved("C003.mov")};
    const int refreshes = model.playbackCalls().refreshComposition;
    model.openProject(document(other));
    ASSERT_TRUE(loaded());
    ASSERT_EQ(model.roll().size(), 1u);
    EXPECT_TRUE(model.exporting());
    release = true;
    ASSERT_TRUE(exported());
    EXPECT_EQ(model.exportMessage(), "Export complete \u00B7 1 movie");
    // The movie holds the two clips taken at the start.
    ASSERT_EQ(model.exportedURLs().size(), 1u);
    // 24 frames are two clips of 12; the roll now open has just one clip, so a movie made from it
    // would have 12.
    EXPECT_EQ(probeMovie(model.exportedURLs()[0]).pts.size(), 24u);
    EXPECT_GT(model.playbackCalls().refreshComposition, refreshes);
}

TEST_F(Documents, PanelsOneAtATime)
{
    VideoModel& model = started();
    // Without a path the model asks for one through a panel.
    model.openProject(std::nullopt);
    QFileDialog* panel = model.activeFilePanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->nameFilters(), QStringList{"Film Roll (*.orvelroll *.json)"});
    EXPECT_TRUE(panel->testOption(QFileDialog::DontUseNativeDialog));
    model.chooseExportDirectory();
    model.saveProject();
    // Both later requests are dropped while a panel is open; the first one stays in place.
    EXPECT_EQ(model.activeFilePanel(), panel);
    panel->reject();
    ASSERT_TRUE(waitFor([&] { return !model.activeFilePanel(); }));
    // Rejecting the panel must not leave the model waiting for a document.
    EXPECT_FALSE(model.loading());

    model.chooseExportDirectory();
    panel = model.activeFilePanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->fileMode(), QFileDialog::Directory);
    EXPECT_EQ(panel->labelText(QFileDialog::Accept), "Export Here");
    // With ReadOnly off, a new folder can be made from within the dialog.
    EXPECT_FALSE(panel->testOption(QFileDialog::ReadOnly));
    choose(model, out());
    ASSERT_TRUE(waitFor([&] { return model.exportDirectory() == out(); }));
}

} // namespace
