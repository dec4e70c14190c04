#pragma once

#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/support/Png.h"
#include "OrvelVideo/media/VideoInputSettings.h"
#include "OrvelVideo/media/VideoPresetCache.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

namespace orvel {

class NativeProfileStore;
class SerialQueue;

// What draws a preset thumbnail: a render engine of its own, the camera
// input conversion and the film tables, all made together (or none at all)
// and kept from one thumbnail to the next. Tests give their own.
class PresetThumbnailRenderer {
public:
    virtual ~PresetThumbnailRenderer() = default;
    // The poster (its values as they are, R'G'B' code values) converted
    // with `reference` and rendered with `recipe` at most 480 pixels on its
    // longer side, as 8-bit sRGB. Throws the conversion's, the tables' or
    // the engine's error.
    virtual Rgba8Image render(const Rgba8Image& poster, const VideoInputSettings& reference,
                              const EditRecipe& recipe) = 0;
};
// Makes a renderer over the profile store, or throws the engine's or the
// conversion's error.
using PresetThumbnailRendererFactory =
    std::function<std::unique_ptr<PresetThumbnailRenderer>(NativeProfileStore& profiles)>;

// The engine, the camera input conversion and a profile library over
// `profiles`, on the default OpenCL device, native grain matching on.
std::unique_ptr<PresetThumbnailRenderer> makeEnginePresetRenderer(NativeProfileStore& profiles);

// The thumbnails of the preset browser: one still of the active clip (its
// first contact frame) through each preset's look, on the queue
// "com.orvel.video.preset-thumbnails", served from the preset preview cache
// when it has them. Results that a newer state of the workspace made stale
// are dropped, and the renderer stands aside during a movie export.
//
// Every call may come from any thread. clearCache, suspendAndDrain and
// releaseMemory wait for the work queued before them.
class VideoPresetRenderer {
public:
    static constexpr std::int64_t maxDimension = 480;

    // Called exactly once: with the thumbnail, or with nothing when the
    // request was dropped or failed. On the renderer's queue, except for a
    // request made while suspended, which completes at once on the caller's
    // thread.
    using Completion = std::function<void(std::shared_ptr<const Rgba8Image>)>;

    struct Options {
        PresetThumbnailRendererFactory renderer; // empty: makeEnginePresetRenderer
        std::filesystem::path directory = presetPreviewDirectory();
        std::function<std::int64_t()> diskLimitMB; // empty: the user's setting
    };

    VideoPresetRenderer();
    explicit VideoPresetRenderer(Options options);
    // Requests still queued complete with nothing.
    ~VideoPresetRenderer();
    VideoPresetRenderer(const VideoPresetRenderer&) = delete;
    VideoPresetRenderer& operator=(const VideoPresetRenderer&) = delete;

    // One thumbnail of `recipe` (the preset's, prepared for this clip) over
    // `poster`, a still of the movie at `source` recorded with `input`.
    // `profiles` is used only when the renderer has to be made, and must
    // outlive the request.
    void request(const std::filesystem::path& source, std::shared_ptr<const Rgba8Image> poster,
                 const VideoInputSettings& input, const EditRecipe& recipe, NativeProfileStore& profiles,
                 Completion completion);

    // Every request made before completes with nothing.
    void invalidate();
    // Re-reads the disk limit and trims, later on the queue.
    void configureCache();
    // Invalidates, then removes the thumbnail files; throws the cache's error.
    void clearCache();
    // New and queued requests complete with nothing until resume(); returns
    // once the work queued before has finished and the renderer (with its
    // device resources) is gone.
    void suspendAndDrain();
    // Invalidates, drops the renderer and empties the memory cache.
    void releaseMemory();
    void resume();

private:
    struct Job;
    bool live(std::int64_t generation) const;
    void render(Job& job);
    template <class Work> auto onQueue(Work work);

    Options options_;
    mutable std::mutex lock_;
    std::int64_t generation_ = 0;
    bool paused_ = false;
    // Only on queue_.
    std::unique_ptr<PresetThumbnailRenderer> renderer_;
    VideoPresetCache previews_;
    std::unique_ptr<SerialQueue> queue_; // last: it stops before the rest goes
};

} // namespace orvel
