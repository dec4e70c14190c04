/*
 * Simulates the export side of the workspace in memory, so a test can decide when and how each
 * preview render ends. loadExportPreview marks a clip as loading and returns a task; finishLoad or
 * failLoad later settles it, and finished images are cached by key for later loads. The setters
 * replace state and then notify the observers, whose context objects must still be alive to be
 * called. Calls from the panel are counted or logged in public members for the test to read.
 */
#pragma once

#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/tables/NativeProfileStore.h"
#include "OrvelVideo/videoui/VideoExportHost.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <string>

namespace orvel::test {

// The export side of the workspace model as the panel sees it, with the
// model's rules for keys, canvases and loading; renders finish when the test
// says so.
class FakeExportHost final : public VideoExportHost {
public:
    // One requested render. Entries stay in the list after the render has ended or been cancelled,
    // so the list is a full log in request order.
    struct Load {
        Uuid id;
        std::string key;
        ModelTaskHandle task;
    };

    const std::vector<VideoClip>& roll() const override { return roll_; }
    const VideoExportSettings& exportSettings() const override { return settings_; }
    void setExportSettings(VideoExportSettings settings) override
    {
        settings_ = std::move(settings);
        changed();
    }
    const std::optional<std::filesystem::path>& exportDirectory() const override { return directory_; }
    bool exporting() const override { return exporting_; }
    double exportProgress() const override { return progress_; }
    const QString& exportMessage() const override { return message_; }
    const std::vector<std::filesystem::path>& exportedURLs() const override { return exported_; }
    const std::map<Uuid, VideoExportPreviewState>& exportPreviews() const override { return previews_; }
    const NativeProfileStore& exportProfiles() const override { return NativeProfileStore::shared(); }

    void chooseExportDirectory() override { ++chooses; }
    void startExport() override { ++starts; }
    void cancelExport() override { ++cancels; }
    std::string exportPreviewKey(const VideoClip& clip) const override
    {
        ++keyCalls;
        const SizeD canvas = exportCanvas(clip);
        // Any change to these parts gives a new key and so makes an older preview stale. With an
        // exposure of 0 and a 1920 by 1080 canvas the middle reads
        // 0.000000|1920.000000x1080.000000, between the clip's id and the frame rate.
        return clip.id.text() + "|" + std::to_string(clip.recipe.value(ToolID::source, "exposure")) + "|" +
               std::to_string(canvas.width) + "x" + std::to_string(canvas.height) + "|" + settings_.frameRate;
    }
    SizeD exportCanvas(const VideoClip& clip) const override
    {
        // Clips exported together share one canvas, taken from the first clip of the roll. The
        // given clip is used when clips are exported separately, and also for an empty roll, where
        // front() would be invalid.
        const VideoClip& reference = settings_.separateClips || roll_.empty() ? clip : roll_.front();
        return settings_.size(reference.size);
    }
    ModelTaskHandle loadExportPreview(const VideoClip& clip, const std::string& key) override
    {
        // A null task tells the caller there is nothing to wait for; here because no preview
        // render starts during an export.
        if (exporting_)
            return nullptr;
        const auto entry = previews_.find(clip.id);
        if (entry != previews_.end() && entry->second.kind == VideoExportPreviewState::Kind::ready &&
            entry->second.key == key)
            return nullptr;
        // The renderer's cache answers at once.
        if (const auto cached = cache.find(key); cached != cache.end()) {
            previews_[clip.id] = VideoExportPreviewState::ready(key, cached->second);
            changed();
            return nullptr;
        }
        previews_[clip.id] = VideoExportPreviewState::loading(key);
        auto task = std::make_shared<ModelTask>();
        // Recorded before the observers run, so one that reacts at once already finds the load and
        // its state.
        loads.push_back({clip.id, key, task});
        changed();
        return task;
    }
    void releaseExportPreview(const Uuid& id) override
    {
        // Logged even if the clip has no preview; erasing a missing id does nothing.
        releases.push_back(id);
        previews_.erase(id);
        // As the workspace model does: observers hear of it at once, also a
        // card or a view that is going.
        changed();
    }
    void observeExportState(QObject* context, std::function<void()> changed) override
    {
        // The QPointer turns null when the context is destroyed, which silences the callback
        // without any unregistering.
        observers_.push_back({QPointer<QObject>(context), std::move(changed)});
    }

    // The render of the last load of `id` ends with a still or a failure.
    void finishLoad(const Uuid& id, const QColor& colour = Qt::darkCyan, int width = 160, int height = 90)
    {
        // Needs an earlier load for this id: without one the returned task is null, and it is
        // dereferenced below.
        const Load load = lastLoad(id);
        auto image = std::make_shared<Rgba8Image>();
        image->width = std::uint32_t(width);
        image->height = std::uint32_t(height);
        // Four bytes per pixel, so the default 160 by 90 image takes 57600 bytes.
        image->pixels.resize(std::size_t(width) * std::size_t(height) * 4);
        for (std::size_t i = 0; i < image->pixels.size(); i += 4) {
            // i / 4 is the pixel number and the remainder its column. Brightness rises from 0.4 at
            // the left edge towards 1; column 80 of 160 gives t = 0.5 and a factor of 0.7.
            const std::size_t x = (i / 4) % std::size_t(width);
            const double t = double(x) / width;
            image->pixels[i] = std::uint8_t(colour.red() * (0.4 + 0.6 * t));
            image->pixels[i + 1] = std::uint8_t(colour.green() * (0.4 + 0.6 * t));
            image->pixels[i + 2] = std::uint8_t(colour.blue() * (0.4 + 0.6 * t));
            image->pixels[i + 3] = 255;
        }
        // Stored before the checks below, so a render that was cancelled or overtaken still
        // answers a later load with the same key.
        cache[load.key] = image;
        const auto entry = previews_.find(id);
        // The result reaches the preview only if this load is still the awaited one: not
        // cancelled, not released, and not replaced by a load with another key.
        if (load.task->isCancelled() || entry == previews_.end() ||
            entry->second.kind != VideoExportPreviewState::Kind::loading || entry->second.key != load.key)
            return;
        entry->second = VideoExportPreviewState::ready(load.key, image);
        changed();
    }
    void failLoad(const Uuid& id, const QString& message)
    {
        const Load load = lastLoad(id);
        if (load.task->isCancelled())
            return;
        // A failure is not cached, so loading the same key again starts a new render.
        previews_[id] = VideoExportPreviewState::failed(load.key, message);
        changed();
    }
    Load lastLoad(const Uuid& id) const
    {
        // Searched from the newest, since one clip may have been loaded several times.
        for (auto it = loads.rbegin(); it != loads.rend(); ++it)
            if (it->id == id)
                return *it;
        return {};
    }
    int loadsOf(const Uuid& id) const
    {
        return int(std::count_if(loads.begin(), loads.end(), [&](const Load& load) { return load.id == id; }));
    }

    void setRoll(std::vector<VideoClip> roll)
    {
        roll_ = std::move(roll);
        changed();
    }
    void editClip(std::size_t index, double exposure)
    {
        // The exposure is part of the preview key, so this edit makes the clip's present preview
        // outdated. The index must lie within the roll.
        roll_[index].recipe.state(ToolID::source)->values["exposure"] = exposure;
        changed();
    }
    void setDirectory(std::optional<std::filesystem::path> folder)
    {
        directory_ = std::move(folder);
        changed();
    }
    void setExportState(bool exporting, double progress, QString message,
                        std::vector<std::filesystem::path> exported = {})
    {
        exporting_ = exporting;
        progress_ = progress;
        message_ = std::move(message);
        exported_ = std::move(exported);
        changed();
    }
    void setPreview(const Uuid& id, VideoExportPreviewState state)
    {
        previews_[id] = std::move(state);
        changed();
    }
    void changed()
    {
        // Works on a copy, because a callback may register another observer and so reallocate the
        // list during the loop. The context is tested just before each call, which skips one
        // destroyed by an earlier callback.
        const auto observers = observers_;
        for (const auto& [context, call] : observers)
            if (context)
                call();
    }

    int chooses = 0, starts = 0, cancels = 0;
    // Mutable because the key is computed in a const method that still has to count its calls.
    mutable int keyCalls = 0;
    std::vector<Load> loads;
    std::vector<Uuid> releases;
    std::map<std::string, std::shared_ptr<const Rgba8Image>> cache;

private:
    std::vector<VideoClip> roll_;
    VideoExportSettings settings_;
    std::optional<std::filesystem::path> directory_;
    bool exporting_ = false;
    double progress_ = 0;
    QString message_;
    std::vector<std::filesystem::path> exported_;
    std::map<Uuid, VideoExportPreviewState> previews_;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> observers_;
};

// A clip as inspection makes one, without a file.
inline VideoClip fakeClip(const std::string& name, double width = 1920, double height = 1080, double seconds = 4)
{
    VideoClip clip;
    clip.id = Uuid::random();
    clip.url = std::filesystem::path("/footage") / name;
    // Counted in units of 1/600 second, so the default 4 seconds become 2400; a remaining fraction
    // of a unit is cut off.
    clip.duration = MediaTime{std::int64_t(seconds * 600), 600};
    clip.frameDuration = MediaTime{1, 25};
    clip.size = {width, height};
    clip.recipe = EditRecipe::initial();
    return clip;
}

} // namespace orvel::test
