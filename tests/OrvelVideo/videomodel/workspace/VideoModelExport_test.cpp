/*
 * Runs exports through a VideoModel and checks the movies on disk, the messages, the progress and
 * the errors that come out. Three fixtures differ in the writer: the plain one leaves it to the
 * test, the gated one calls the real exporter but can stop inside it, and the scripted one writes
 * a few bytes in place of a movie. A writer is swapped in through `configure`, which is set before
 * the model is started. A test that holds its writer has to let it go before waiting for the end
 * of the export.
 */
#include "tests/OrvelVideo/media/WrittenMovie.h"
#include "tests/OrvelVideo/videomodel/workspace/ExportFixture.h"

extern "C" {
#include <libavformat/avformat.h>
}

using namespace std::chrono_literals;
using namespace orvel;
using namespace orvel::test;
namespace fs = std::filesystem;

namespace {

using ExportRun = ExportFixture;

// The real exporter behind a gate: the movie `holdAt` (counted from 1)
// stops after its first progress report above 0 until the test releases it.
struct GatedExport : ExportFixture {
    // Counts writer calls, not movies: a second attempt after a name clash would count as well.
    std::atomic<int> calls{0};
    // Set inside the writer and polled by the test while the writer is blocked, hence atomic.
    std::atomic<bool> held{false};
    // With 0 nothing is held, as the first call is number 1. Set it before the export starts.
    int holdAt = 0;

    // The writer's lambda uses members of this struct, and those are destroyed before the base
    // destructor runs, so the release cannot be left to the base.
    ~GatedExport() override { letGo(); }
    GatedExport()
    {
        // Set in the constructor so that the gate is in place before a test body starts the model.
        configure = [this](VideoModel::Options& options) {
            options.exportMovie = [this](const std::vector<VideoClip>& clips, const VideoExportSettings& settings,
                                         const fs::path& output, const VideoExportCancellation& cancellation,
                                         const std::function<void(double)>& report) {
                const int call = ++calls;
                bool first = true;
                VideoExporter::exportMovie(clips, settings, output, cancellation, [&](double fraction) {
                    // Passed on before the hold: the tests wait for this progress while the writer
                    // stands still.
                    report(fraction);
                    // A report of 0 would leave the progress exactly at the movie's start, which a
                    // test waiting for more than 1/3 could not tell from the end of the movie
                    // before. `first` keeps later reports from holding again.
                    if (call == holdAt && first && fraction > 0) {
                        first = false;
                        held = true;
                        holdUntilReleased();
                    }
                });
            };
        };
    }
};

// Each row exports with its own settings into a fresh folder, then compares the names, the codec,
// the frame count and the files that were there before.
TEST_F(ExportRun, WritesVerifiedMoviesUnderFreshNames)
{
    struct Case {
        const char* what;
        bool separate;
        VideoExportCodec codec;
        std::string suffix;
        std::vector<std::string> roll; // the same name twice: the file twice
        std::vector<std::string> present;
        std::vector<std::string> expected;
    };
    // A taken name gets " 1", then " 2", before the extension. A joined movie is called after the
    // roll and a separate one after its clip; the codec picks .mp4 or .mov. In the last row the
    // clash is between two movies of the same export.
    const std::vector<Case> cases = {
        {"one movie", false, VideoExportCodec::h264, "_Orvel", {"A001.mov", "B002.mp4"}, {}, {"Film Roll_Orvel.mp4"}},
        {"a second time", false, VideoExportCodec::h264, "_Orvel", {"A001.mov"}, {"Film Roll_Orvel.mp4"},
         {"Film Roll_Orvel 1.mp4"}},
        {"a third time", false, VideoExportCodec::h264, "_Orvel", {"A001.mov"},
         {"Film Roll_Orvel.mp4", "Film Roll_Orvel 1.mp4"}, {"Film Roll_Orvel 2.mp4"}},
        {"no suffix", false, VideoExportCodec::h264, "", {"A001.mov"}, {}, {"Film Roll.mp4"}},
        {"one per clip", true, VideoExportCodec::proResHQ, "_Orvel", {"A001.mov", "B002.mp4"}, {},
         {"A001_Orvel.mov", "B002_Orvel.mov"}},
        {"one file twice", true, VideoExportCodec::h264, "_Orvel", {"A001.mov", "A001.mov"}, {},
         {"A001_Orvel.mp4", "A001_Orvel 1.mp4"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        // A movie left by the row before would hold its name and push this row's result to the
        // next number.
        fs::remove_all(out());
        fs::create_directories(out());
        for (const auto& name : row.present)
            writeFile(out() / name, "someone's");
        VideoModel& model = started();
        std::vector<VideoClip> roll;
        for (const auto& name : row.roll) {
            const auto url = tinyMovie(name);
            VideoClip clip = VideoClip::inspect(url, 1, {}, {&cache, {}});
            roll.push_back(clip);
        }
        model.setRoll(roll);
        model.setExportDirectory(out());
        VideoExportSettings settings;
        settings.separateClips = row.separate;
        settings.codec = row.codec;
        settings.suffix = row.suffix;
        model.setExportSettings(settings);

        model.startExport();
        // Read before the test waits for anything, so startExport itself has to set these three
        // values before it returns.
        EXPECT_TRUE(model.exporting());
        EXPECT_EQ(model.exportMessage(), "Preparing export\u2026");
        EXPECT_EQ(model.exportProgress(), 0);
        ASSERT_TRUE(exported());
        // The error is dereferenced only when the check fails, which is when there is one.
        EXPECT_FALSE(model.error()) << model.error()->toStdString();
        std::vector<std::string> urls;
        for (const auto& url : model.exportedURLs())
            urls.push_back(url.filename().string());
        // The order counts too: the URLs follow the roll.
        EXPECT_EQ(urls, row.expected);
        EXPECT_EQ(model.exportProgress(), 1.0);
        EXPECT_EQ(model.exportMessage(),
                  row.expected.size() == 1 ? "Export complete \u00B7 1 movie" : "Export complete \u00B7 2 movies");
        for (const auto& url : model.exportedURLs()) {
            const auto movie = probeMovie(url);
            // The tag is read back from the file, since the extension alone would not show which
            // codec was used.
            EXPECT_EQ(movie.videoTag, row.codec == VideoExportCodec::h264 ? MKTAG('a', 'v', 'c', '1')
                                                                          : MKTAG('a', 'p', 'c', 'h'));
            // Each source gives 12 frames. The first row joins two clips into one movie, so it
            // must hold 24; a separate movie holds 12 whatever the length of the roll.
            const std::size_t clips = row.separate ? 1 : row.roll.size();
            EXPECT_EQ(movie.pts.size(), 12 * clips) << url;
        }
        // The files that held the names must still have their own bytes.
        for (const auto& name : row.present)
            EXPECT_EQ(readFile(out() / name), "someone's");
        // The local reference hides the fixture's member, hence `this->`, and it must not be used
        // after this line. The pool is drained so that no work of this row is still running when
        // the next one empties the folder.
        this->model.reset();
        QThreadPool::globalInstance()->waitForDone();
    }
}

TEST_F(ExportRun, NeverWritesOverTheSourceOrThroughALink)
{
    VideoModel& model = withRoll({"A001.mov"});
    // A ProRes movie of A001.mov without a suffix, into its own folder.
    VideoExportSettings settings;
    // The clash needs all three settings: ProRes gives .mov, the empty suffix adds nothing and
    // separate clips take the clip's name. The first candidate is thus A001.mov, the source
    // itself, and the search moves on to "A001 1.mov".
    settings.codec = VideoExportCodec::proResHQ;
    settings.suffix = "";
    settings.separateClips = true;
    model.setExportSettings(settings);
    model.setExportDirectory(footage());
    const std::string source = readFile(footage() / "A001.mov");
    model.startExport();
    ASSERT_TRUE(exported());
    ASSERT_EQ(model.exportedURLs().size(), 1u);
    EXPECT_EQ(model.exportedURLs()[0], footage() / "A001 1.mov");
    EXPECT_EQ(readFile(footage() / "A001.mov"), source);

    // A dangling link holds its name: nothing is made where it points.
    model.setExportDirectory(out());
    // The default settings ask for "Film Roll_Orvel.mp4", the very name the link takes.
    model.setExportSettings({});
    // fs::exists follows links and is false for a dangling one, so a search built on it alone
    // would take this name for free and write through the link.
    fs::create_symlink(temp / "elsewhere.mp4", out() / "Film Roll_Orvel.mp4");
    model.startExport();
    ASSERT_TRUE(exported());
    ASSERT_EQ(model.exportedURLs().size(), 1u);
    EXPECT_EQ(model.exportedURLs()[0], out() / "Film Roll_Orvel 1.mp4");
    EXPECT_FALSE(fs::exists(temp / "elsewhere.mp4"));
}

// Covers the gap between choosing a free name and writing to it: the file appears after the
// choice, so the first attempt has to fail without touching it and a second one has to get a new
// name.
TEST_F(ExportRun, ANameTakenAfterTheSearchIsLookedForAgain)
{
    std::atomic<int> calls{0};
    configure = [&](VideoModel::Options& options) {
        options.exportMovie = [&](const std::vector<VideoClip>& clips, const VideoExportSettings& settings,
                                  const fs::path& output, const VideoExportCancellation& cancellation,
                                  const std::function<void(double)>& report) {
            // `output` is the name the model has just found free. Filling it here, ahead of the
            // real exporter, makes the clash happen on every run; the second call goes through
            // untouched.
            if (++calls == 1)
                writeFile(output, "another program's");
            VideoExporter::exportMovie(clips, settings, output, cancellation, report);
        };
    };
    VideoModel& model = withRoll({"A001.mov"});
    model.startExport();
    ASSERT_TRUE(exported());
    // A lost name is not a failure for the user: the export carries on and reports one movie.
    EXPECT_FALSE(model.error());
    // A space sorts before a dot, so the numbered name comes first.
    EXPECT_EQ(written(), (std::vector<std::string>{"Film Roll_Orvel 1.mp4", "Film Roll_Orvel.mp4"}));
    EXPECT_EQ(readFile(out() / "Film Roll_Orvel.mp4"), "another program's");
    EXPECT_EQ(model.exportMessage(), "Export complete \u00B7 1 movie");
}

TEST_F(ExportRun, RefusalsChangeNothing)
{
    VideoModel& model = started();
    model.startExport(); // empty roll
    model.setRoll({fakeClip((footage() / "a.mov").string())});
    model.startExport(); // no folder
    // Both refusals are silent: no error, no task and no running state.
    EXPECT_FALSE(model.exporting());
    EXPECT_FALSE(model.error());
    EXPECT_FALSE(model.exportTask());

    model.setExportDirectory(out());
    // The baseline for the loop: settings have to be checked before playback is paused, or a
    // refused export would still stop the preview.
    const int pauses = model.playbackCalls().pause;
    // A slash, a colon and a suffix of 81 characters are each refused with the same message.
    for (const std::string& suffix : std::vector<std::string>{"a/b", "a:b", std::string(81, 'x')}) {
        VideoExportSettings settings;
        settings.suffix = suffix;
        model.setExportSettings(settings);
        // Cleared for each suffix, or the error from the one before would satisfy the check.
        model.setError(std::nullopt);
        model.startExport();
        EXPECT_EQ(model.error(), QStringLiteral("Invalid video export settings")) << suffix;
        EXPECT_FALSE(model.exporting());
        EXPECT_EQ(model.exportMessage(), "");
        EXPECT_EQ(model.playbackCalls().pause, pauses);
        EXPECT_FALSE(model.exportTask());
    }

    // Cancelling with no export running says nothing.
    model.cancelExport();
    EXPECT_EQ(model.exportMessage(), "");
}

// Cancels at the earliest stage, when the export is still waiting for the preview renderer and no
// movie has been begun.
TEST_F(ExportRun, CancelledWhileThePreviewsDrain)
{
    ScriptedPreviews* previews = nullptr;
    configure = [&](VideoModel::Options& options) {
        auto scripted = std::make_unique<ScriptedPreviews>();
        // The renderer keeps its drain callback in `heldDrain`, so the export cannot go on until
        // the test calls it.
        scripted->holdDrain = true;
        // Taken before the move, because the options own the renderer from then on.
        previews = scripted.get();
        options.exportPreviewRenderer = std::move(scripted);
    };
    VideoModel& model = withRoll({"A001.mov"});
    player->item = true;
    model.startExport();
    const ModelTaskHandle task = model.exportTask();
    EXPECT_EQ(previews->pauses, 1);
    EXPECT_FALSE(player->item) << "the preview player is emptied";
    model.startExport(); // while exporting: nothing
    EXPECT_EQ(model.exportTask(), task);
    model.cancelExport();
    // Cancelling only asks: the export is still waiting for the drain, so the final message comes
    // later.
    EXPECT_EQ(model.exportMessage(), "Finishing the current frame\u2026");
    ASSERT_TRUE(previews->heldDrain);
    // Lets the waiting export continue, find that it was cancelled and end without a movie.
    previews->heldDrain();
    ASSERT_TRUE(exported());
    EXPECT_EQ(model.exportMessage(), "Export cancelled");
    EXPECT_FALSE(model.error());
    EXPECT_TRUE(model.exportedURLs().empty());
    EXPECT_TRUE(written().empty());
    // The pause at the start must be matched by one resume, on a cancelled export too.
    EXPECT_EQ(previews->resumes, 1);
}

TEST_F(GatedExport, CancelledInTheSecondOfThreeMovies)
{
    holdAt = 2;
    VideoModel& model = withRoll({"A001.mov", "B002.mov", "C003.mov"});
    VideoExportSettings settings;
    settings.separateClips = true;
    model.setExportSettings(settings);
    model.setTab(VideoModel::filmsTab);
    // Counted after the tab change, so that a refresh caused by that change is not taken for the
    // export's.
    const int refreshes = model.playbackCalls().refreshComposition;
    model.startExport();
    // Both conditions are needed: `held` is set in the writer, while the progress reaches the
    // model separately. One finished movie of three makes 1/3, so more than that means the second
    // has begun to report.
    ASSERT_TRUE(waitFor([&] { return held && model.exportProgress() > 1.0 / 3; }));
    EXPECT_EQ(model.exportMessage(), "Exporting B002_Orvel.mp4");
    model.cancelExport();
    // Released after the cancel; the other way round, the second movie could be finished before
    // the cancel arrived.
    release = true;
    ASSERT_TRUE(exported());
    EXPECT_EQ(model.exportMessage(), "Export cancelled");
    EXPECT_FALSE(model.error());
    // The finished movie stays, the interrupted one leaves no file and the third is not begun.
    ASSERT_EQ(model.exportedURLs().size(), 1u);
    EXPECT_EQ(model.exportedURLs()[0].filename(), "A001_Orvel.mp4");
    EXPECT_EQ(written(), std::vector<std::string>{"A001_Orvel.mp4"});
    // A cancelled export keeps the progress it had reached, here somewhere inside the second
    // movie.
    EXPECT_GT(model.exportProgress(), 1.0 / 3);
    EXPECT_LT(model.exportProgress(), 2.0 / 3);
    // The preview is built again on the Films tab.
    EXPECT_EQ(model.playbackCalls().refreshComposition, refreshes + 1);
}

// Quitting goes through flushPersistence, which has to cancel the running export and call back
// only once it has ended, with the session saved.
TEST_F(GatedExport, QuittingStopsTheExportAndLeavesNoPartialMovie)
{
    holdAt = 1;
    VideoModel& model = withRoll({"A001.mov"});
    model.startExport();
    ASSERT_TRUE(waitFor([&] { return held.load(); }));
    std::atomic<bool> flushed{false};
    model.flushPersistence([&] { flushed = true; });
    EXPECT_EQ(model.exportMessage(), "Finishing the current frame\u2026");
    release = true;
    ASSERT_TRUE(waitFor([&] { return flushed.load(); }));
    EXPECT_FALSE(model.exporting());
    EXPECT_EQ(model.exportMessage(), "Export cancelled");
    EXPECT_TRUE(written().empty());
    EXPECT_TRUE(fs::exists(model.sessionURL()));
}

// Progress and outcomes with a writer that writes no movie: the test sees
// each report it makes.
struct ScriptedExport : ExportFixture {
    // Keeps a copy of each call's report function, so a test can use it after that call has
    // returned.
    struct Call {
        fs::path output;
        std::function<void(double)> report;
    };

    ~ScriptedExport() override { letGo(); }
    ScriptedExport()
    {
        configure = [this](VideoModel::Options& options) {
            options.exportMovie = [this](const std::vector<VideoClip>&, const VideoExportSettings&,
                                         const fs::path& output, const VideoExportCancellation& cancellation,
                                         const std::function<void(double)>& report) {
                // The lock covers the list alone. `step` may block or throw, so it runs after the
                // unlock.
                std::unique_lock guard(lock);
                calls.push_back({output, report});
                // Taken after the push, so calls count from 1: call 3 is `calls[2]`.
                const std::size_t index = calls.size();
                guard.unlock();
                if (step)
                    step(index, report);
                // Looked at after `step`, so a cancel that comes during a hold ends in an
                // exception and no file.
                if (cancellation.isCancelled())
                    throw CancellationError();
                writeFile(output, "movie");
            };
        };
    }

    // Starts a model with `count` made-up clips, clip0.mov onwards, each exported to a movie of
    // its own. They share one size and 25 frames a second, so a test can change one and see the
    // difference.
    VideoModel& withClips(int count)
    {
        VideoModel& model = started();
        std::vector<VideoClip> roll;
        for (int index = 0; index < count; ++index) {
            VideoClip clip = fakeClip((footage() / ("clip" + std::to_string(index) + ".mov")).string());
            clip.frameDuration = {1, 25};
            clip.size = {64, 36};
            roll.push_back(clip);
        }
        model.setRoll(roll);
        model.setExportDirectory(out());
        VideoExportSettings settings;
        settings.separateClips = true;
        model.setExportSettings(settings);
        return model;
    }

    std::mutex lock;
    std::vector<Call> calls;
    // May be left empty. Runs inside the writer before the file is written, so throwing here makes
    // that movie fail with nothing on disk.
    std::function<void(std::size_t call, const std::function<void(double)>& report)> step;
};

TEST_F(ScriptedExport, ProgressCountsMoviesAndIgnoresLateReports)
{
    step = [&](std::size_t call, const std::function<void(double)>& report) {
        if (call != 3)
            return;
        // Two of four movies are done, so this gives (2 + 0.5) / 4 = 0.625. The next report would
        // give 0.575.
        report(0.5);
        report(0.3); // out of order: would lower the value
        holdUntilReleased();
    };
    VideoModel& model = withClips(4);
    model.setTab(QStringLiteral("Export"));
    const int refreshes = model.playbackCalls().refreshComposition;
    model.startExport();
    ASSERT_TRUE(waitFor([&] { return model.exportProgress() == 0.625; }));
    calls[0].report(0.9); // an earlier movie's report
    QCoreApplication::processEvents();
    release = true;
    ASSERT_TRUE(exported());
    EXPECT_EQ(model.exportMessage(), "Export complete \u00B7 4 movies");
    EXPECT_EQ(model.exportProgress(), 1.0);

    // A report that lands after the end changes nothing.
    calls[3].report(0.999);
    // A report still in the event queue has to be delivered before the checks mean anything. Taken
    // at its word it would give (3 + 0.999) / 4, just under the 1.0 already shown.
    QCoreApplication::processEvents();
    EXPECT_EQ(model.exportProgress(), 1.0);
    EXPECT_EQ(model.exportMessage(), "Export complete \u00B7 4 movies");
    // Not on the Films tab: the preview stays empty.
    EXPECT_EQ(model.playbackCalls().refreshComposition, refreshes);
}

TEST_F(ScriptedExport, AFailureKeepsTheMoviesWrittenBefore)
{
    step = [](std::size_t call, const std::function<void(double)>&) {
        // Thrown before the second file is written. The text must reach the user unchanged.
        if (call == 2)
            throw RenderError("The exported movie could not be verified");
    };
    VideoModel& model = withClips(3);
    model.startExport();
    ASSERT_TRUE(exported());
    EXPECT_EQ(model.exportMessage(), "Export failed");
    EXPECT_EQ(model.error(), QStringLiteral("The exported movie could not be verified"));
    ASSERT_EQ(model.exportedURLs().size(), 1u);
    EXPECT_EQ(model.exportedURLs()[0].filename(), "clip0_Orvel.mp4");
    // The third movie is not tried after the failure.
    EXPECT_EQ(calls.size(), 2u);
    // Unlike a cancelled export, a failed one goes back to 0.
    EXPECT_DOUBLE_EQ(model.exportProgress(), 0);
}

TEST_F(ScriptedExport, CanvasAndCadenceFollowTheReferenceClip)
{
    VideoModel& model = withClips(3);
    std::vector<VideoClip> roll = model.roll();
    roll[0].size = {1920, 1080};
    roll[2].size = {640, 480};
    // About 29.97 frames a second, against 25 for the first clip.
    roll[2].frameDuration = {1001, 30000};
    model.setRoll(roll);
    VideoExportSettings settings;
    settings.resolution = "Original";
    settings.frameRate = "Match each clip";
    settings.separateClips = false;
    model.setExportSettings(settings);
    // A joined movie has one size and one rate, so the third clip gets those of the first, even
    // with "Original" and "Match each clip".
    EXPECT_EQ(model.exportCanvas(roll[2]), (SizeD{1920, 1080}));
    EXPECT_EQ(model.exportCadence(roll[2]), (MediaTime{1, 25}));
    settings.separateClips = true;
    model.setExportSettings(settings);
    // As a movie of its own, the clip keeps its own size and rate.
    EXPECT_EQ(model.exportCanvas(roll[2]), (SizeD{640, 480}));
    EXPECT_EQ(model.exportCadence(roll[2]), (MediaTime{1001, 30000}));
    settings.frameRate = "Match first clip";
    model.setExportSettings(settings);
    // "Match first clip" holds for separate movies as well, so the rate is 1/25 again.
    EXPECT_EQ(model.exportCadence(roll[2]), (MediaTime{1, 25}));
}

} // namespace
