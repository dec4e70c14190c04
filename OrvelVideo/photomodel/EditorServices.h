#pragma once

#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/services/SerialQueue.h"
#include "OrvelCore/support/Png.h"
#include "OrvelCore/support/RawPreviewQuality.h"
#include "OrvelCore/support/Uuid.h"
#include "OrvelCore/tables/FilmProfilePackage.h"
#include "OrvelVideo/render/engine/RenderEngine.h"

#include <QImage>
#include <QObject>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvel {

class ThumbnailCancellation;

// The two photo entry points of a render engine, so that the editor can be
// driven by a stand-in. Each renderer is used from one queue only.
class PhotoRenderer {
public:
    virtual ~PhotoRenderer() = default;
    // Makes the renderer ready to render, on the queue that renders (a
    // render engine builds its kernel programs): throws what that throws.
    // Renders call it themselves when it has not run.
    virtual void prepare() {}
    // From any thread: a prepare() still waiting gives up (throws), so that
    // its queue can end at once; called when the renderer's owner goes.
    virtual void abandon() {}
    virtual RenderResult render(const RenderSource& source, const EditRecipe& recipe, const FilmTables& luts,
                                const FilmTables& printLUTs, std::int64_t maxDimension,
                                RawPreviewQuality quality, const ThumbnailCancellation* cancellation) = 0;
    virtual Rgba8Image renderImage(const RenderSource& source, const EditRecipe& recipe,
                                   const FilmTables& luts, const FilmTables& printLUTs,
                                   std::int64_t maxDimension, RawPreviewQuality quality,
                                   const ThumbnailCancellation* cancellation) = 0;
};

// A RenderEngine behind PhotoRenderer. The owned engine is made by prepare()
// (or the first render) on the rendering queue, never where the renderer is
// made, so a window that makes one shows at once while the kernel programs
// build; it waits for the process's engine preparation when that runs.
class EnginePhotoRenderer final : public PhotoRenderer {
public:
    EnginePhotoRenderer();
    explicit EnginePhotoRenderer(RenderEngine& borrowed);
    ~EnginePhotoRenderer() override;

    // Throws what the engine's construction throws; a failed construction is
    // tried again on the next call.
    void prepare() override;
    void abandon() override;

    RenderResult render(const RenderSource& source, const EditRecipe& recipe, const FilmTables& luts,
                        const FilmTables& printLUTs, std::int64_t maxDimension, RawPreviewQuality quality,
                        const ThumbnailCancellation* cancellation) override;
    Rgba8Image renderImage(const RenderSource& source, const EditRecipe& recipe, const FilmTables& luts,
                           const FilmTables& printLUTs, std::int64_t maxDimension, RawPreviewQuality quality,
                           const ThumbnailCancellation* cancellation) override;

private:
    RenderEngine& engine();

    std::mutex mutex_;
    std::atomic<bool> abandoned_{false};
    std::unique_ptr<RenderEngine> owned_;
    RenderEngine* engine_ = nullptr;
};

// A serial queue of the editor: tasks run one at a time in the order posted;
// a delayed task runs once its delay has passed.
class EditorQueue {
public:
    virtual ~EditorQueue() = default;
    // Both from any thread.
    virtual void post(std::function<void()> task) = 0;
    virtual void postAfter(std::chrono::milliseconds delay, std::function<void()> task) = 0;
};

// The ordinary queue: one thread of its own.
class ThreadEditorQueue final : public EditorQueue {
public:
    ThreadEditorQueue(std::string label, WorkPriority priority) : queue_(std::move(label), priority) {}
    void post(std::function<void()> task) override { queue_.post(std::move(task)); }
    void postAfter(std::chrono::milliseconds delay, std::function<void()> task) override
    {
        queue_.postAfter(delay, std::move(task));
    }

private:
    SerialQueue queue_;
};

// A task queued on an editor queue that may be called off before it starts.
class EditorWorkItem {
public:
    EditorWorkItem() : cancelled_(std::make_shared<std::atomic<bool>>(false)) {}
    void cancel() { cancelled_->store(true); }
    bool isCancelled() const { return cancelled_->load(); }
    // The task that runs `body` unless the item was cancelled first.
    std::function<void()> wrap(std::function<void()> body) const
    {
        return [flag = cancelled_, body = std::move(body)] {
            if (!flag->load())
                body();
        };
    }

private:
    std::shared_ptr<std::atomic<bool>> cancelled_;
};

// The processed previews of the library grid and the film strip, as the
// editor uses them. GUI thread only.
class PhotoPreviewStore {
public:
    virtual ~PhotoPreviewStore() = default;
    virtual const std::unordered_map<std::string, QImage>& images() const = 0;
    virtual const std::unordered_map<std::string, EditRecipe>& renderedRecipes() const = 0;
    virtual void installProfile(const FilmProfilePackage& package) = 0;
    virtual void invalidateSources(const std::set<std::string>& ids) = 0;
    virtual void release(const std::filesystem::path& url, const std::string& client) = 0;
    virtual void request(const std::filesystem::path& url, const std::string& client, bool prioritize) = 0;
    virtual void setForegroundRendering(bool on) = 0;
    virtual void setRecipe(const EditRecipe& recipe, const std::filesystem::path& url) = 0;
    // Calls `changed` on `context`'s thread, while `context` lives, each time
    // one of the images changes. A store whose images never change does
    // nothing.
    virtual void whenImageChanged(QObject* /*context*/, std::function<void()> /*changed*/) {}
};

// A store that holds nothing and renders nothing, until the real one is there.
class EmptyPhotoPreviewStore final : public PhotoPreviewStore {
public:
    const std::unordered_map<std::string, QImage>& images() const override { return images_; }
    const std::unordered_map<std::string, EditRecipe>& renderedRecipes() const override { return recipes_; }
    void installProfile(const FilmProfilePackage&) override {}
    void invalidateSources(const std::set<std::string>&) override {}
    void release(const std::filesystem::path&, const std::string&) override {}
    void request(const std::filesystem::path&, const std::string&, bool) override {}
    void setForegroundRendering(bool) override {}
    void setRecipe(const EditRecipe&, const std::filesystem::path&) override {}

private:
    std::unordered_map<std::string, QImage> images_;
    std::unordered_map<std::string, EditRecipe> recipes_;
};

// The last rendered viewport frame of each photograph, so that going back to
// one shows its picture at once: at most 8 frames and 48 MiB, least recently
// used first out. GUI thread only.
class ViewportPreviewCache {
public:
    static constexpr std::size_t frameLimit = 8;
    static constexpr std::int64_t byteLimit = 48 * 1024 * 1024;

    struct Frame {
        EditRecipe recipe;
        QImage image;
        QImage original;
        Uuid sourceIdentity;
    };

    // The frame of the image, when it exists and no recipe is asked for or
    // its recipe equals the one asked for; a hit becomes the most recent.
    std::optional<Frame> frame(const std::string& id, const std::optional<EditRecipe>& recipe);
    void invalidate(const std::set<std::string>& ids);
    void removeAll();
    void store(Frame frame, const std::string& id);

    std::size_t count() const { return frames_.size(); }
    std::int64_t bytes() const { return bytes_; }

private:
    static std::int64_t cost(const Frame& frame);
    std::list<std::pair<std::string, Frame>> frames_; // most recent first
    std::int64_t bytes_ = 0;
};

// The file panels of the photo editor. The window's form shows Qt's file
// dialogs, window-modal on the active window, else free-standing; tests
// script their answers.
class EditorDialogs {
public:
    struct FileRequest {
        std::string title;
        std::string message;
        std::string suggestedName;
        // Name filters in Qt's form, e.g. "Images (*.jpg *.png)".
        std::vector<std::string> filters;
        bool manyFiles = false;
        // A sheet on the active window rather than an application-modal panel.
        bool sheet = true;
        // The accept button's text (none: the panel's own).
        std::string acceptLabel;
    };
    using Chosen = std::function<void(std::vector<std::filesystem::path>)>;

    virtual ~EditorDialogs() = default;
    // Shows an open panel; `done` gets the chosen files (empty: cancelled),
    // on the GUI thread, after the panel has closed.
    virtual void chooseFilesToOpen(const FileRequest& request, Chosen done) = 0;
    // Shows a save panel; `done` gets the chosen file or nothing.
    virtual void chooseFileToSave(const FileRequest& request, Chosen done) = 0;
    // Brings the panel that is showing to the front.
    virtual void raise() = 0;
};

} // namespace orvel
