/*
 * Checks how the model fills contact strips and preset thumbnails in the background. Contact
 * requests go through a memory budget into a demand list that one task reads clip by clip; preset
 * requests go to a renderer while the clip's poster stands in. Scripted helpers take over the
 * timing: Gate holds an inspection on its worker thread, and ScriptedPresets keeps completions
 * until a test calls them. That lets a test change the roll, the active clip or the export state
 * while work is under way and then see which results are kept. The last two tests use the
 * application's own preset renderer.
 */
#include "tests/OrvelVideo/videomodel/workspace/ModelFixture.h"

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using namespace orvel;
using namespace orvel::test;
namespace fs = std::filesystem;

namespace {

// Each call allocates a new image. The grey value fills all four channels, alpha too, and the
// size_t factor comes first so that the product is not computed in 32 bits.
Thumbnail image(std::uint32_t width, std::uint32_t height, std::uint8_t grey)
{
    auto made = std::make_shared<Rgba8Image>();
    made->width = width;
    made->height = height;
    made->pixels.assign(std::size_t{4} * width * height, grey);
    return made;
}

// Keeps every thumbnail request for the test to answer.
struct ScriptedPresets final : PresetPreviewService {
    struct Request {
        fs::path source;
        Thumbnail poster;
        VideoInputSettings input;
        EditRecipe recipe;
        Completion completion;
    };
    // The arguments are copied because the references need not outlive the call. Nothing completes
    // by itself: a request stays open until the test calls its completion.
    void request(const fs::path& source, Thumbnail poster, const VideoInputSettings& input,
                 const EditRecipe& recipe, NativeProfileStore&, Completion completion) override
    {
        requests.push_back({source, std::move(poster), input, recipe, std::move(completion)});
    }
    void invalidate() override { ++invalidations; }
    // No render ever runs here, so there is nothing to wait for and done is called at once.
    void suspendAndDrain(std::function<void()> done) override
    {
        suspended = true;
        done();
    }
    void resume() override { suspended = false; }
    std::vector<Request> requests;
    int invalidations = 0;
    bool suspended = false;
};

// Holds each inspection until the test lets it go, and notes how many run
// at once.
struct Gate {
    void enter()
    {
        std::unique_lock lock(mutex);
        ++waiting;
        maxRunning = std::max(maxRunning, ++running);
        changed.notify_all();
        // The permit is taken under the same lock that the wait returns with, so one release
        // cannot let two inspections pass.
        changed.wait(lock, [&] { return open > 0; });
        --open;
        --running;
    }
    void release()
    {
        std::lock_guard lock(mutex);
        ++open;
        changed.notify_all();
    }
    // Counts the entries so far, including those already let go; the number never falls. Waiting
    // for a value of 2 therefore means that the second read has begun.
    int entered()
    {
        std::lock_guard lock(mutex);
        return waiting;
    }
    std::mutex mutex;
    std::condition_variable changed;
    int open = 0;
    int waiting = 0;
    int running = 0;
    int maxRunning = 0;
};

struct Thumbnails : ModelFixture {
    // The hook runs for each model built, so the raw pointer is renewed with it. The renderer is
    // handed over with the options; use the pointer only while that model lives.
    Thumbnails()
    {
        configure = [this](VideoModel::Options& options) {
            auto scripted = std::make_unique<ScriptedPresets>();
            presets = scripted.get();
            options.presetRenderer = std::move(scripted);
        };
    }

    // Roll clips of real movies in the footage folder, each holding its
    // poster only.
    std::vector<VideoClip> movieClips(int count)
    {
        TestMovieSpec spec;
        spec.width = 64;
        spec.height = 36;
        spec.frameCount = 16;
        std::vector<VideoClip> clips;
        for (int i = 0; i < count; ++i) {
            // Asks for one image, so each clip starts with its poster and still lacks its strip.
            // These direct inspections are not in the inspections counter: a later test reads
            // three strips and expects exactly 3.
            VideoClip clip = VideoClip::inspect(movie("clip" + std::to_string(i) + ".mov", spec), 1, {},
                                                InspectOptions{&cache, {}});
            clip.id = Uuid::random();
            clips.push_back(std::move(clip));
        }
        return clips;
    }

    // Image counts in roll order: 1 means just the poster, 8 a full strip.
    static std::vector<std::size_t> strips(const VideoModel& model)
    {
        std::vector<std::size_t> out;
        for (const auto& clip : model.roll())
            out.push_back(clip.thumbnails.size());
        return out;
    }

    // True at once if no task was started, so a test that expects reading must check for the task
    // or the reads as well.
    bool idle()
    {
        return waitFor([&] { return !model->thumbTask(); });
    }

    ScriptedPresets* presets = nullptr;
};

// A strip adds seven images to the poster, so a clip is charged seven times its poster cost
// against 64 MiB, or 67,108,864 bytes. Clips are tried in order, and one that does not fit is
// skipped without ending the search.
TEST_F(Thumbnails, TheBudgetDecidesWhichVisibleClipsAreDemanded)
{
    struct Case {
        const char* name;
        bool pressure;
        std::vector<std::int64_t> posterCosts; // 0: no cost recorded
        std::vector<int> demanded;
    };
    // Twelve small posters need 12 x 700,000 = 8,400,000 bytes, far below the budget, so the stop
    // after nine is a limit on the number of clips. With no recorded cost, two clips take
    // 57,344,000 bytes and a third would make 86,016,000.
    const std::vector<Case> cases{
        {"twelve small posters", false, std::vector<std::int64_t>(12, 100000), {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"twelve under pressure", true, std::vector<std::int64_t>(12, 100000), {0, 1}},
        // 7 x 9,000,000 would cross 64 MiB after the first: the third fits.
        {"a large clip is passed over", false, {1000000, 9000000, 1000000}, {0, 2}},
        // 7 x 4,096,000 = 28,672,000 bytes each.
        {"no recorded cost", false, {0, 0, 0}, {0, 1}},
        {"no recorded cost under pressure", true, {0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        VideoModel& model = started();
        if (c.pressure)
            model.memoryPressureChanged(true);
        std::vector<VideoClip> roll;
        std::vector<Uuid> ids;
        for (std::size_t i = 0; i < c.posterCosts.size(); ++i) {
            roll.push_back(fakeClip("/missing/" + std::to_string(i) + ".mov", 1, c.posterCosts[i]));
            ids.push_back(roll.back().id);
        }
        model.setRoll(roll);
        model.requestContactFrames(ids);
        std::vector<Uuid> expected;
        for (int index : c.demanded)
            expected.push_back(ids[std::size_t(index)]);
        EXPECT_EQ(model.contactDemand(), expected) << c.name;
        EXPECT_EQ(bool(model.thumbTask()), !expected.empty()) << c.name;
        // Unreadable movies keep their posters and say nothing.
        ASSERT_TRUE(idle()) << c.name;
        // Each demanded clip is still tried once although its file does not exist; the failure
        // costs an inspection and changes nothing else.
        EXPECT_EQ(inspections.load(), int(expected.size())) << c.name;
        EXPECT_EQ(strips(model), std::vector<std::size_t>(roll.size(), 1)) << c.name;
        EXPECT_FALSE(model.error()) << c.name;
        model.flushPersistence([] {});
        // Memory pressure belongs to the model, so each case gets a new one. The pool is drained
        // before the counter is cleared, or a late inspection could count towards the next case.
        this->model.reset();
        QThreadPool::globalInstance()->waitForDone();
        inspections = 0;
    }
}

TEST_F(Thumbnails, StripsAreReadOneClipAtATimeInDemandOrderAndOnlyOnce)
{
    VideoModel& model = started();
    const auto clips = movieClips(3);
    model.setRoll(clips);
    Gate gate;
    std::vector<fs::path> order;
    beforeInspect = [&](const fs::path& url, std::stop_token) {
        // Written on the reading thread without a lock. This relies on reads running one at a time
        // and on the test looking at the list after the task has ended.
        order.push_back(url);
        gate.enter();
    };
    // Differs from the roll order on purpose, so the check below can tell demand order from roll
    // order.
    const std::vector<Uuid> ids{clips[2].id, clips[0].id, clips[1].id};
    model.requestContactFrames(ids);
    model.requestContactFrames(ids); // merged: nothing twice
    for (int read = 1; read <= 3; ++read) {
        ASSERT_TRUE(waitFor([&] { return gate.entered() == read; }));
        std::this_thread::sleep_for(20ms); // room for a second read to start, were it to
        // One clip is claimed while it is being read; those behind it wait in the demand and are
        // not marked yet.
        EXPECT_EQ(model.contactRequested().size(), 1u);
        gate.release();
    }
    ASSERT_TRUE(idle());
    EXPECT_EQ(gate.maxRunning, 1);
    EXPECT_EQ(order, (std::vector<fs::path>{clips[2].url, clips[0].url, clips[1].url}));
    EXPECT_EQ(strips(model), (std::vector<std::size_t>{8, 8, 8}));
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(model.roll()[i].thumbnailCosts.size(), 8u);
        EXPECT_EQ(model.roll()[i].id, clips[i].id); // nothing else of the clip changes
        EXPECT_EQ(model.roll()[i].recipe, clips[i].recipe);
    }

    // Clips that hold their strip are not read again.
    beforeInspect = {};
    // A full strip keeps a clip out of the demand, so no task starts and the count stays at three.
    model.requestContactFrames(ids);
    EXPECT_TRUE(model.contactDemand().empty());
    EXPECT_FALSE(model.thumbTask());
    EXPECT_EQ(inspections.load(), 3);
}

TEST_F(Thumbnails, AStripIsDroppedWhenItsClipLeftOrItsFileChangedMeanwhile)
{
    for (const char* change : {"removed", "stamp"}) {
        VideoModel& model = started();
        inspections = 0;
        const auto clips = movieClips(2);
        model.setRoll(clips);
        Gate gate;
        beforeInspect = [&](const fs::path&, std::stop_token) { gate.enter(); };
        model.requestContactFrames({clips[0].id});
        // The read has to be under way before the roll changes; otherwise the clip might never be
        // read and the test would pass without a result to drop.
        ASSERT_TRUE(waitFor([&] { return gate.entered() == 1; }));
        if (std::string(change) == "removed") {
            model.setRoll({clips[1]});
        } else {
            std::vector<VideoClip> roll = model.roll();
            // The id stays the same, so it is the stamp alone that tells the result no longer
            // belongs to this clip.
            roll[0].sourceStamp = "another file";
            model.setRoll(roll);
        }
        gate.release();
        ASSERT_TRUE(idle()) << change;
        for (const auto& clip : model.roll())
            EXPECT_EQ(clip.thumbnails.size(), 1u) << change;
        // The claim is given up along with the result, so no id is left marked as requested.
        EXPECT_TRUE(model.contactRequested().empty()) << change;
        // The hook refers to this round's gate, so it is cleared and the pool drained before the
        // gate goes out of scope.
        beforeInspect = {};
        this->model.reset();
        QThreadPool::globalInstance()->waitForDone();
    }
}

TEST_F(Thumbnails, NothingIsReadWhileExportingAndAnExportStopsTheReadingAtTheNextClip)
{
    VideoModel& model = started();
    const auto clips = movieClips(2);
    model.setRoll(clips);
    model.setExporting(true);
    // A request made during an export is ignored, not queued: the demand stays empty, and the test
    // has to ask again afterwards.
    model.requestContactFrames({clips[0].id, clips[1].id});
    EXPECT_TRUE(model.contactDemand().empty());
    EXPECT_FALSE(model.thumbTask());

    model.setExporting(false);
    Gate gate;
    beforeInspect = [&](const fs::path&, std::stop_token) { gate.enter(); };
    model.requestContactFrames({clips[0].id, clips[1].id});
    ASSERT_TRUE(waitFor([&] { return gate.entered() == 1; }));
    model.setExporting(true);
    // One release is enough. The read under way finishes and its strip is kept; the second clip
    // never reaches the gate, which leaves 8 and 1.
    gate.release();
    ASSERT_TRUE(idle());
    EXPECT_EQ(inspections.load(), 1);
    EXPECT_EQ(strips(model), (std::vector<std::size_t>{8, 1}));
}

TEST_F(Thumbnails, QuittingStopsTheReadingAndThePresetThumbnailsAndStillSaves)
{
    VideoModel& model = started();
    const auto clips = movieClips(3);
    model.setRoll(clips);
    Gate gate;
    beforeInspect = [&](const fs::path&, std::stop_token) { gate.enter(); };
    model.requestContactFrames({clips[0].id, clips[1].id, clips[2].id});
    ASSERT_TRUE(waitFor([&] { return gate.entered() == 1; }));
    const int invalidations = presets->invalidations;

    model.stopBackgroundWork();
    EXPECT_EQ(presets->invalidations, invalidations + 1) << "thumbnails under way are dropped";
    EXPECT_TRUE(presets->suspended) << "and no new one renders";
    // Two releases more than needed: if the clips behind were read after all, they would pass the
    // gate and show up in the count instead of blocking the test.
    for (int i = 0; i < 3; ++i)
        gate.release();
    ASSERT_TRUE(idle());
    EXPECT_EQ(inspections.load(), 1) << "the clips behind the one being read are not read";

    std::atomic<bool> done{false};
    // Stopping the background work does not stop persistence: the flush still writes the roll with
    // its three clips.
    model.flushPersistence([&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done.load(); }));
    EXPECT_EQ(VideoDocumentIO::read(data() / "LastRoll.orvelroll", IOJobCancellation()).clips.size(), 3u);
}

TEST_F(Thumbnails, APresetRendersOnceOverThePosterWhichStandsInMeanwhile)
{
    VideoModel& model = started();
    const PresetItem item = model.presets().front();

    // No active clip, or one without a poster: nothing, and no entry.
    model.requestPresetThumbnail(item);
    VideoClip bare = fakeClip("/missing/bare.mov", 0);
    model.setRoll({bare});
    model.setActiveID(bare.id);
    model.requestPresetThumbnail(item);
    EXPECT_TRUE(presets->requests.empty());
    EXPECT_TRUE(model.presetThumbs().empty());

    VideoClip first = fakeClip("/missing/first.mov");
    first.thumbnails = {image(4, 2, 10)};
    first.input.exposure = 1.5;
    VideoClip second = fakeClip("/missing/second.mov");
    second.thumbnails = {image(4, 2, 20)};
    model.setRoll({first, second});
    model.setActiveID(first.id);

    model.setExporting(true);
    model.requestPresetThumbnail(item);
    EXPECT_TRUE(presets->requests.empty());
    model.setExporting(false);

    model.requestPresetThumbnail(item);
    // The second call finds the entry that the first one made, so the renderer is asked once.
    model.requestPresetThumbnail(item);
    ASSERT_EQ(presets->requests.size(), 1u);
    // Refers into the request list, which may move its elements when it grows; it is not used
    // after the next request.
    const auto& asked = presets->requests[0];
    EXPECT_EQ(asked.source, first.url);
    EXPECT_EQ(asked.poster, first.thumbnails[0]);
    EXPECT_EQ(asked.input, first.input);
    EXPECT_EQ(asked.recipe, model.preparedRecipe(item));
    EXPECT_EQ(model.presetThumbs().at(item.id), first.thumbnails[0]); // the poster itself

    const Thumbnail rendered = image(4, 2, 99);
    asked.completion(rendered);
    // The result reaches the model through the event loop, so the poster can still be in place
    // right after the completion.
    ASSERT_TRUE(waitFor([&] { return model.presetThumbs().at(item.id) == rendered; }));

    // A failed render leaves the poster, and the preset is not asked again.
    const PresetItem other = model.presets().back();
    model.requestPresetThumbnail(other);
    presets->requests.back().completion(nullptr);
    // Gives a queued delivery the chance to arrive; without it the check below could pass just
    // because nothing had been handled yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(model.presetThumbs().at(other.id), first.thumbnails[0]);
    model.requestPresetThumbnail(other);
    EXPECT_EQ(presets->requests.size(), 2u);

    // Switching the active clip drops the thumbnails and a late result.
    model.requestPresetThumbnail(model.presets()[1]);
    model.setActiveID(second.id);
    EXPECT_TRUE(model.presetThumbs().empty());
    presets->requests.back().completion(image(4, 2, 50));
    QCoreApplication::processEvents();
    EXPECT_TRUE(model.presetThumbs().empty());
    model.requestPresetThumbnail(item);
    // Four requests: the first preset, the failed one, the late one, and the first again, now over
    // the second clip's poster since the switch emptied the entries.
    ASSERT_EQ(presets->requests.size(), 4u);
    EXPECT_EQ(presets->requests.back().poster, second.thumbnails[0]);
    EXPECT_EQ(model.presetThumbs().at(item.id), second.thumbnails[0]);
}

TEST_F(Thumbnails, TheApplicationsRendererDrawsTheLookOverTheMoviesPoster)
{
    // Replaces the hook set by the fixture, so the scripted renderer is not created and its
    // pointer stays null in this test.
    configure = [this](VideoModel::Options& options) {
        options.presetRenderer = negativePresetPreviews(temp / "presets");
    };
    VideoModel& model = started();
    const auto clips = movieClips(1);
    model.setRoll(clips);
    model.setActiveID(clips[0].id);
    const PresetItem item = model.presets().front();
    model.requestPresetThumbnail(item);
    // The lookup throws for a missing id, but the request has already put the poster there; the
    // wait ends when another image replaces it.
    ASSERT_TRUE(waitFor([&] { return model.presetThumbs().at(item.id) != clips[0].thumbnails[0]; }));
    const Thumbnail shown = model.presetThumbs().at(item.id);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->width, clips[0].thumbnails[0]->width);
    // This renderer inverts: a first byte of 40 in the poster would come out as 215.
    EXPECT_EQ(shown->pixels.front(), 255 - clips[0].thumbnails[0]->pixels.front());
}

} // namespace

TEST(PresetPreviews, TheApplicationsRendererStandsAsideFromSuspendUntilResume)
{
    TempDir temp;
    const auto service = negativePresetPreviews(temp.path() / "presets");
    const Thumbnail poster = image(8, 4, 40);
    writeFile(temp / "clip.mov", "stand-in"); // the cache keys on the file
    const auto rendered = [&] {
        std::promise<Thumbnail> answer;
        auto future = answer.get_future();
        EditRecipe recipe = EditRecipe::initial();
        service->request(temp.path() / "clip.mov", poster, {}, recipe, NativeProfileStore::shared(),
                         [&answer](Thumbnail image) { answer.set_value(std::move(image)); });
        // Blocks without running an event loop, so the service has to answer from another thread
        // or within the call itself. The promise is a local held by reference; it lives until the
        // answer is there.
        return future.get();
    };
    ASSERT_TRUE(rendered());

    std::promise<void> drained;
    auto waited = drained.get_future();
    service->suspendAndDrain([&] { drained.set_value(); });
    waited.get();
    // While suspended, a request is answered with a null image and not left open, or this call
    // would never return.
    EXPECT_FALSE(rendered());

    service->resume();
    // The same file, poster and recipe as before give an image again, so the null answer was not
    // remembered for them.
    const Thumbnail again = rendered();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->pixels.front(), 255 - 40);
}
