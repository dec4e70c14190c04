/*
 * Lets a test drive a VideoModel whose files, clock and player it controls. make() fills the
 * options with a ScriptedPlayer, a hand-moved clock, a cache in the temporary directory and an
 * inspect hook, and keeps a raw pointer to the player for reading its counters and setting its
 * state. started() adds the wait for initialisation, movie() supplies footage and loaded() waits
 * for loading to end. Separate helpers make preset previews and clips without real rendering or
 * files.
 */
#pragma once

#include "OrvelCore/app/AppIdentity.h"
#include "OrvelCore/tables/NativeProfileStore.h"
#include "OrvelVideo/media/VideoThumbnailCache.h"
#include "OrvelVideo/videomodel/PreviewPlayer.h"
#include "OrvelVideo/videomodel/VideoModel.h"
#include "tests/OrvelVideo/shell/TestApplication.h"
#include "tests/support/ManualModelClock.h"
#include "tests/support/QtEvents.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestMovie.h"

#include <gtest/gtest.h>

#include <QThreadPool>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace orvel::test {

// A player the test scripts: it has an item or not, records what the model
// asks of it, and reports what the test emits.
class ScriptedPlayer final : public PreviewPlayer {
public:
    struct Seek {
        double time = 0;
        double before = 0;
        double after = 0;
    };

    // Null media clears the item and sets number to 0, but itemsMade keeps its count: media, null,
    // media gives numbers 1, 0 and 2. The test must set ready again after each replacement. time
    // is not reset, so currentTime() still reports the last seek.
    void replaceCurrentItem(std::shared_ptr<const RollTimeline> media, VideoComposition made) override
    {
        ++replacements;
        asset = std::move(media);
        item = asset != nullptr;
        number = item ? ++itemsMade : 0;
        composition = std::move(made);
        ready = false;
        playing = false;
    }
    bool hasCurrentItem() const override { return item; }
    // The pointer is a token to compare, not to dereference. It changes with each new item but not
    // when the composition is swapped, and the added 1 keeps it non-null even for number 0.
    const void* currentItemIdentity() const override
    {
        return item ? reinterpret_cast<const void*>(static_cast<std::uintptr_t>(number + 1)) : nullptr;
    }
    const RollTimeline* currentAsset() const override { return item ? asset.get() : nullptr; }
    bool isReadyForDisplay() const override { return item && ready; }
    void setVideoComposition(VideoComposition made) override
    {
        ++swaps;
        composition = std::move(made);
    }
    void play() override
    {
        ++plays;
        playing = true;
    }
    void pause() override
    {
        ++pauses;
        playing = false;
    }
    double currentTime() const override { return time; }
    // Lands at once and without clamping, so currentTime() is right immediately and no seek is
    // ever pending; cancelPendingSeeks() just counts.
    void seek(double seconds, double before, double after) override
    {
        seeks.push_back({seconds, before, after});
        time = seconds;
    }
    void cancelPendingSeeks() override { ++cancels; }

    bool item = false;
    int number = 0; // of the current item, counting from 1
    int itemsMade = 0;
    int replacements = 0;
    int swaps = 0;
    int plays = 0;
    int pauses = 0;
    int cancels = 0;
    bool playing = false;
    bool ready = false;
    double time = 0;
    std::vector<Seek> seeks;
    std::shared_ptr<const RollTimeline> asset;
    VideoComposition composition;
};

// Preset thumbnails without the device: the poster in negative, so a tile
// that shows its look is told from one that shows the poster.
struct NegativeThumbnails final : PresetThumbnailRenderer {
    Rgba8Image render(const Rgba8Image& poster, const VideoInputSettings&, const EditRecipe&) override
    {
        Rgba8Image out = poster;
        // Every fourth byte stays as it is: 10, 200, 0, 255 becomes 245, 55, 255, 255.
        for (std::size_t i = 0; i < out.pixels.size(); ++i)
            if (i % 4 != 3)
                out.pixels[i] = std::uint8_t(255 - out.pixels[i]);
        return out;
    }
};

// The application's preset renderer over NegativeThumbnails, its cache in
// `directory`.
inline std::unique_ptr<PresetPreviewService> negativePresetPreviews(const std::filesystem::path& directory)
{
    VideoPresetRenderer::Options options;
    options.renderer = [](NativeProfileStore&) { return std::make_unique<NegativeThumbnails>(); };
    options.directory = directory;
    options.diskLimitMB = [] { return std::int64_t{64}; };
    return makeRendererPresetPreviews(std::move(options));
}

// Nothing is read from path, so the file need not exist. A positive frameCost is given to each
// thumbnail; otherwise the costs keep their default.
inline VideoClip fakeClip(const std::string& path, int thumbnails = 1, std::int64_t frameCost = 0)
{
    VideoClip clip;
    clip.id = Uuid::random();
    clip.url = path;
    clip.recipe = EditRecipe::initial();
    clip.thumbnails.resize(thumbnails);
    if (frameCost > 0)
        clip.thumbnailCosts.assign(thumbnails, frameCost);
    return clip;
}

// A data directory, a thumbnail cache and a folder of footage of the test's
// own, and the model made on them with a hand-moved clock.
struct ModelFixture : testing::Test {
    ModelFixture()
    {
        application();
        environment.set(AppIdentity::testDataVariable, data().string());
        std::filesystem::create_directories(footage());
    }

    ~ModelFixture() override
    {
        // The model goes first, then the pool is drained while the members still exist: an inspect
        // call still running would use cache, inspections and beforeInspect.
        model.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    std::filesystem::path data() const { return temp / "data"; }
    std::filesystem::path footage() const { return temp / "footage"; }
    std::filesystem::path settingsFile() const { return data() / "Settings.json"; }

    // Modifies the options before the model is made.
    std::function<void(VideoModel::Options&)> configure;

    VideoModel& make(bool previewEnabled = false)
    {
        VideoModel::Options options;
        options.clock = clock;
        auto scripted = std::make_unique<ScriptedPlayer>();
        // Taken before the move, because the model owns the player afterwards; the pointer is
        // valid only while that model lives.
        player = scripted.get();
        options.player = std::move(scripted);
        options.monitorMemory = false;
        options.factoryRecipesURL = std::filesystem::path();
        options.filmEntries = std::vector<NativeProfileEntry>{};
        options.thumbnailCache = &cache;
        options.folderTreeHome = temp.path();
        options.inspect = [this](const std::filesystem::path& url, int count, std::stop_token stop) {
            // Counted before the hook runs, so a call held up in beforeInspect already shows in
            // inspections.
            ++inspections;
            if (beforeInspect)
                beforeInspect(url, stop);
            InspectOptions inspectOptions;
            inspectOptions.cache = &cache;
            return VideoClip::inspect(url, count, stop, inspectOptions);
        };
        // Runs after the defaults are set, so a test can override them.
        if (configure)
            configure(options);
        model = std::make_unique<VideoModel>(previewEnabled, std::move(options));
        return *model;
    }

    VideoModel& started(bool previewEnabled = false)
    {
        make(previewEnabled);
        EXPECT_TRUE(waitFor([&] { return model->isInitialized(); }));
        return *model;
    }

    bool loaded()
    {
        bool done = false;
        model->waitForLoading([&] { done = true; });
        // Success needs both: the callback has run and the model no longer reports loading.
        return waitFor([&] { return done && !model->loading(); });
    }

    // A movie that appears in the footage folder at once, whole (written
    // beside it and renamed), so a folder watch never sees half of it.
    std::filesystem::path movie(const std::string& name, TestMovieSpec spec = {})
    {
        // Staging shares the temporary directory with footage, so the rename stays on one file
        // system, where it is a single step.
        const auto staging = temp / "staging";
        std::filesystem::create_directories(staging);
        writeTestMovie(staging / name, spec);
        const auto path = footage() / name;
        std::filesystem::rename(staging / name, path);
        return path;
    }

    // Declaration order matters: cache is built from temp, and reverse destruction lets the
    // directory outlive both the cache and the model.
    TempDir temp;
    ScopedEnvironment environment;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    VideoThumbnailCache cache{temp / "thumbs"};
    ScriptedPlayer* player = nullptr;
    std::atomic<int> inspections{0};
    std::function<void(const std::filesystem::path&, std::stop_token)> beforeInspect;
    std::unique_ptr<VideoModel> model;
};

} // namespace orvel::test
