/*
 * Checks how a VideoModel keeps the preview stills of an export: one entry per clip, tied to a key
 * that changes with the clip's edits and the export settings. Previews replaces the renderer with
 * a scripted one, so a test can load a still, change the model, and only then answer and see
 * whether the result is taken or dropped. Requests are numbered from the start of a test, retries
 * included, and answer() takes that number. The last test renders a real movie with the model's
 * own renderer.
 */
#include "tests/OrvelVideo/videomodel/workspace/ExportFixture.h"

using namespace std::chrono_literals;
using namespace orvel;
using namespace orvel::test;
namespace fs = std::filesystem;

namespace {

using Kind = VideoExportPreviewState::Kind;

// Three clips: 320 x 180 and 640 x 360 at 25 frames a second, then 320 x 180
// at 30; the renderer answers when the test says.
struct Previews : ModelFixture {
    Previews()
    {
        // Runs when the model is created; until then the renderer pointer is null. The options
        // take ownership of the scripted renderer, and the plain pointer kept here serves only to
        // read its requests and answer them.
        configure = [this](VideoModel::Options& options) {
            auto scripted = std::make_unique<ScriptedPreviews>();
            renderer = scripted.get();
            options.exportPreviewRenderer = std::move(scripted);
        };
    }

    VideoModel& withClips()
    {
        VideoModel& model = started();
        std::vector<VideoClip> roll;
        const std::vector<std::tuple<SizeD, MediaTime>> kinds = {
            {{320, 180}, {1, 25}}, {{640, 360}, {1, 25}}, {{320, 180}, {1, 30}}};
        for (std::size_t index = 0; index < kinds.size(); ++index) {
            VideoClip clip = fakeClip((footage() / ("clip" + std::to_string(index) + ".mov")).string());
            clip.size = std::get<0>(kinds[index]);
            clip.frameDuration = std::get<1>(kinds[index]);
            clip.sourceStamp = "stamp" + std::to_string(index);
            roll.push_back(clip);
        }
        model.setRoll(roll);
        model.setActiveID(roll[0].id);
        VideoExportSettings settings;
        // With this setting the frame rate comes from the clips, so the difference between 25 and
        // 30 can reach the keys.
        settings.frameRate = "Match each clip";
        model.setExportSettings(settings);
        return model;
    }

    // Looked up in the roll on each call, so key() gives the key for the clip as it is now. A test
    // that needs an older key has to store it before the edit.
    const VideoClip& clip(std::size_t index) const { return model->roll()[index]; }
    std::string key(std::size_t index) const { return model->exportPreviewKey(clip(index)); }

    // The state of the clip's entry: kind and key, or none.
    std::optional<std::pair<Kind, std::string>> entry(std::size_t index) const
    {
        const auto found = model->exportPreviews().find(clip(index).id);
        if (found == model->exportPreviews().end())
            return std::nullopt;
        return std::pair{found->second.kind, found->second.key};
    }

    // Answers the request with an image or an error and lets it arrive.
    void answer(std::size_t request, std::exception_ptr error = nullptr)
    {
        auto image = std::make_shared<Rgba8Image>();
        image->width = 2;
        image->height = 2;
        // An error comes without an image. The events are processed because the result reaches the
        // model through the event loop, and the checks that follow would otherwise see the old
        // entry.
        renderer->requests.at(request).done(error ? nullptr : image, error);
        QCoreApplication::processEvents();
    }

    ScriptedPreviews* renderer = nullptr;
};

std::exception_ptr failure(const char* message)
{
    return std::make_exception_ptr(RenderError(message));
}

TEST_F(Previews, EntriesFollowTheirKey)
{
    VideoModel& model = withClips();
    const std::string first = key(0);

    model.loadExportPreview(clip(0), first);
    EXPECT_EQ(entry(0), std::pair(Kind::loading, first));
    ASSERT_EQ(renderer->requests.size(), 1u);
    EXPECT_EQ(renderer->requests[0].canvas, (SizeD{320, 180}));
    EXPECT_EQ(renderer->requests[0].key, first);
    answer(0);
    EXPECT_EQ(entry(0), std::pair(Kind::ready, first));
    model.loadExportPreview(clip(0), first);
    EXPECT_EQ(renderer->requests.size(), 1u) << "ready for this key: nothing rendered";

    // A failure is kept and replaced by loading on a retry; a cancellation
    // is never recorded.
    model.loadExportPreview(clip(1), key(1));
    answer(1, failure("Cannot render processed preview"));
    EXPECT_EQ(entry(1), std::pair(Kind::failed, key(1)));
    EXPECT_EQ(model.exportPreviews().at(clip(1).id).message, "Cannot render processed preview");
    model.loadExportPreview(clip(1), key(1));
    EXPECT_EQ(entry(1), std::pair(Kind::loading, key(1)));
    // Request 2 is the retry for clip 1. A cancelled render says nothing about the clip, so its
    // entry stays at loading instead of turning to failed.
    answer(2, std::make_exception_ptr(CancellationError()));
    EXPECT_EQ(entry(1), std::pair(Kind::loading, key(1)));

    // The view's task cancelled: the still is dropped.
    const ModelTaskHandle task = model.loadExportPreview(clip(2), key(2));
    ASSERT_TRUE(task);
    task->cancel();
    // Cancelling the task reaches the renderer through the stop token, but an answer may still
    // come, and the one below must not make the entry ready.
    EXPECT_TRUE(renderer->requests[3].stop.stop_requested());
    answer(3);
    EXPECT_EQ(entry(2), std::pair(Kind::loading, key(2)));

    // While exporting nothing is asked for.
    model.releaseExportPreview(clip(2).id);
    EXPECT_FALSE(entry(2));
    model.setExporting(true);
    model.loadExportPreview(clip(2), key(2));
    EXPECT_FALSE(entry(2));
    // Four: clip 0, clip 1 with its retry, and clip 2. The load during the export added none.
    EXPECT_EQ(renderer->requests.size(), 4u);
}

TEST_F(Previews, StaleResultsAreDropped)
{
    VideoModel& model = withClips();
    // An edit during the render: the old key's result does not count.
    const std::string before = key(0);
    model.loadExportPreview(clip(0), before);
    // Clip 0 is active, so the edit changes its key while request 0 is still running with the old
    // one.
    model.changeInput([](VideoInputSettings& input) { input.exposure = 1; });
    EXPECT_NE(key(0), before);
    answer(0);
    EXPECT_EQ(entry(0), std::pair(Kind::loading, before));
    // Its failure neither.
    model.loadExportPreview(clip(0), before);
    answer(1, failure("Cannot prepare processed preview"));
    EXPECT_EQ(entry(0), std::pair(Kind::loading, before));

    // Released during the render.
    model.loadExportPreview(clip(1), key(1));
    model.releaseExportPreview(clip(1).id);
    answer(2);
    EXPECT_FALSE(entry(1));

    // Removed from the roll during the render: no image, no failure.
    const Uuid third = clip(2).id;
    model.loadExportPreview(clip(2), key(2));
    // An entry that is still loading does not hold back another request, so there are two, 3 and
    // 4, to answer with an image and with a failure.
    model.loadExportPreview(clip(2), key(2));
    model.removeClip(third);
    answer(3);
    answer(4, failure("Cannot render processed preview"));
    EXPECT_EQ(model.exportPreviews().at(third).kind, Kind::loading);
}

TEST_F(Previews, SeparateClipsRekeysOnlyClipsWhoseCanvasOrCadenceDiffer)
{
    VideoModel& model = withClips();
    // Clips exported as one movie share the canvas and cadence. On its own, clip 1 gets its 640 x
    // 360 and clip 2 its 1/30, while clip 0 has the same values either way and keeps its key, so
    // its still need not be rendered again.
    const std::vector<std::string> joined = {key(0), key(1), key(2)};
    EXPECT_EQ(model.exportCanvas(clip(2)), model.exportCanvas(clip(0)));
    VideoExportSettings settings = model.exportSettings();
    settings.separateClips = true;
    model.setExportSettings(settings);
    EXPECT_EQ(key(0), joined[0]);
    EXPECT_NE(key(1), joined[1]) << "its own canvas";
    EXPECT_NE(key(2), joined[2]) << "its own cadence";
    EXPECT_EQ(model.exportCanvas(clip(1)), (SizeD{640, 360}));
    EXPECT_EQ(model.exportCadence(clip(2)), (MediaTime{1, 30}));
}

TEST_F(Previews, ObserversHearEditsAndPreviewsWhileTheyLive)
{
    VideoModel& model = withClips();
    int heard = 0;
    auto context = std::make_unique<QObject>();
    model.observeExportState(context.get(), [&] { ++heard; });
    model.loadExportPreview(clip(0), key(0));
    EXPECT_GT(heard, 0);
    heard = 0;
    model.changeInput([](VideoInputSettings& input) { input.exposure = 1; });
    EXPECT_GT(heard, 0) << "an edit changes the clip's key";
    heard = 0;
    model.setExporting(true);
    EXPECT_GT(heard, 0);
    model.setExporting(false);
    // The observer lives as long as its context object. The entry released below does exist, so
    // the silence comes from the missing context and not from a lack of change.
    context.reset();
    heard = 0;
    model.releaseExportPreview(clip(0).id);
    EXPECT_EQ(heard, 0);
}

// With the model's own renderer: a real still of a movie, and a clip whose
// file is gone, which keeps one key and fails with the file's message.
using RenderedPreviews = ExportFixture;

TEST_F(RenderedPreviews, RendersStillsAndReportsAMissingFile)
{
    VideoModel& model = withRoll({"A001.mov"});
    // A copy, because the roll is replaced further down and a reference into it would no longer
    // hold.
    const VideoClip movie = model.roll()[0];
    const std::string key = model.exportPreviewKey(movie);
    model.loadExportPreview(movie, key);
    ASSERT_TRUE(waitFor([&] { return model.exportPreviews().at(movie.id).kind != Kind::loading; }));
    const VideoExportPreviewState& state = model.exportPreviews().at(movie.id);
    ASSERT_EQ(state.kind, Kind::ready) << state.message.toStdString();
    ASSERT_TRUE(state.image);
    EXPECT_EQ(state.image->width, 64u);
    EXPECT_EQ(state.image->height, 36u);

    VideoClip gone = movie;
    // A new id gives the clip an entry of its own beside the movie's.
    gone.id = Uuid::random();
    gone.url = footage() / "gone.mov";
    gone.sourceStamp.reset();
    std::vector<VideoClip> roll = model.roll();
    roll.push_back(gone);
    model.setRoll(roll);
    // The key must not vary for a missing file: a result is dropped when the key has changed
    // meanwhile, so the failure would never be recorded and the entry would stay at loading.
    const std::string stable = model.exportPreviewKey(gone);
    EXPECT_EQ(model.exportPreviewKey(gone), stable);
    model.loadExportPreview(gone, stable);
    ASSERT_TRUE(waitFor([&] { return model.exportPreviews().at(gone.id).kind != Kind::loading; }));
    EXPECT_EQ(model.exportPreviews().at(gone.id).kind, Kind::failed);
    EXPECT_FALSE(model.exportPreviews().at(gone.id).message.isEmpty());
    EXPECT_EQ(model.exportPreviewKey(gone), stable);
}

} // namespace
