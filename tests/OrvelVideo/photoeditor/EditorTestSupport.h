/*
 * Replaces the renderers, queues, file panels and preview store around an EditorModel with fakes
 * that a test controls. EditorRig puts them into EditorModel::Services and keeps a handle on each,
 * so a test can change their behaviour and read their records while the model uses them. Work the
 * model posts stays in a ManualQueue until the test runs it, and results handed back through Qt
 * arrive when deliver() processes events. A typical test adds a photograph, opens it, runs a
 * queue, delivers, and then checks the model or the recorded calls.
 */
#pragma once

#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/photomodel/EditorModel.h"
#include "tests/support/QtEvents.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvel::test {

// A queue the test steps by hand, with its own clock: posted tasks are due
// at once, delayed ones once the clock has been advanced past their delay.
class ManualQueue final : public EditorQueue {
public:
    struct Task {
        std::int64_t due = 0; // milliseconds on the queue's clock
        std::uint64_t order = 0;
        std::function<void()> run;
    };

    void post(std::function<void()> task) override { add(now, std::move(task)); }
    void postAfter(std::chrono::milliseconds delay, std::function<void()> task) override
    {
        // The due time is fixed against the clock at the moment of posting, so an advance() made
        // earlier does not count towards the delay.
        add(now + delay.count(), std::move(task));
    }

    std::size_t pending() const { return tasks.size(); }
    // Counts what runNext() could take right now, while pending() also includes tasks still
    // waiting for the clock.
    std::size_t due() const
    {
        return std::size_t(
            std::count_if(tasks.begin(), tasks.end(), [&](const Task& t) { return t.due <= now; }));
    }
    // Runs the first due task (by due time, then posting order); false when
    // none is due.
    bool runNext()
    {
        auto best = tasks.end();
        // The strict comparison keeps the earliest entry among equal due times. Tasks are appended
        // and erasing keeps their order, so that entry is the one posted first. With due times 5,
        // 0, 0 and the clock at 5, the second task runs, then the third, then the first.
        for (auto it = tasks.begin(); it != tasks.end(); ++it)
            if (it->due <= now && (best == tasks.end() || it->due < best->due))
                best = it;
        if (best == tasks.end())
            return false;
        // The task is moved out and erased before it runs because it may post to this same queue,
        // and push_back() on a deque invalidates iterators such as `best`. It also means pending()
        // no longer counts a task that is running.
        auto task = std::move(best->run);
        tasks.erase(best);
        task();
        return true;
    }
    // Also runs tasks posted by the tasks it runs, provided they are due at the current clock.
    // Later ones stay queued, as the clock does not move here. A task that keeps reposting itself
    // without a delay would keep this from returning.
    void runAll()
    {
        while (runNext()) {
        }
    }
    // Moves the clock without running anything. A task posted at 0 with a delay of 250 is due at
    // 250: after advance(249) runNext() still returns false, and after a further advance(1) it
    // runs the task.
    void advance(std::int64_t milliseconds) { now += milliseconds; }

    std::int64_t now = 0;
    std::deque<Task> tasks;

private:
    void add(std::int64_t due, std::function<void()> task)
    {
        tasks.push_back(Task{due, next++, std::move(task)});
    }
    std::uint64_t next = 0;
};

// A renderer that records what it is asked and returns small grey pictures.
struct FakeRenderer final : PhotoRenderer {
    struct Call {
        std::int64_t dimension = 0;
        RawPreviewQuality quality = RawPreviewQuality::full;
        EditRecipe recipe;
        bool cancelled = false; // the call's token was already cancelled
    };
    // Kept apart from the renderer because the model owns the renderer, while the test needs to
    // script and inspect it for as long as it likes. Both sides hold the state through a shared
    // pointer, and record(), prepare() and the rig's call readers lock the mutex.
    struct State {
        std::mutex mutex;
        std::vector<Call> calls;
        std::string failWith;               // a RenderError for every call while set
        bool cancelNext = false;            // the next call throws CancellationError
        std::set<std::string> failingFilms; // film profile ids that fail
        std::int64_t elapsed = 7;
        int prepares = 0;
        std::string prepareFailsWith; // prepare() throws a RenderError while set
    };
    explicit FakeRenderer(std::shared_ptr<State> state) : state(std::move(state)) {}

    void prepare() override
    {
        std::lock_guard lock(state->mutex);
        // Counted before the failure check, so a preparation that throws is included.
        ++state->prepares;
        if (!state->prepareFailsWith.empty())
            throw RenderError(state->prepareFailsWith);
    }

    // Scales the source so its long side fits `dimension`, never enlarging it. A 300 x 200 source
    // at 150 has scale 0.5 and gives 150 x 100, while at 320 the scale is capped at 1 and it stays
    // 300 x 200. Each side is at least 2 pixels, so even a dimension of 0 gives a 2 x 2 picture.
    // All four bytes of a pixel get the same level.
    Rgba8Image picture(const RenderSource& source, std::int64_t dimension, std::uint8_t level)
    {
        const double longSide = double(std::max<std::int64_t>({source.width, source.height, 1}));
        const double scale = std::min(1.0, double(dimension) / longSide);
        Rgba8Image image;
        image.width = std::uint32_t(std::max<std::int64_t>(2, std::int64_t(double(source.width) * scale)));
        image.height = std::uint32_t(std::max<std::int64_t>(2, std::int64_t(double(source.height) * scale)));
        image.pixels.assign(std::size_t(image.width) * image.height * 4, level);
        return image;
    }
    // Shared first step of render() and renderImage(): notes the call, then throws if the test has
    // scripted a failure. Cancellation is checked first, then failWith, then the recipe's film, so
    // a cancelled call never reports a render error.
    void record(const EditRecipe& recipe, std::int64_t dimension, RawPreviewQuality quality,
                const ThumbnailCancellation* cancellation)
    {
        std::lock_guard lock(state->mutex);
        // Stored before anything is thrown, so calls that fail or are cancelled appear in the list
        // too. Tests that count calls depend on this.
        state->calls.push_back({dimension, quality, recipe, cancellation && cancellation->isCancelled()});
        if (state->cancelNext || (cancellation && cancellation->isCancelled())) {
            // cancelNext is good for one cancellation and is also used up when the token caused
            // it. failWith and failingFilms, in contrast, stay in force until the test clears
            // them.
            state->cancelNext = false;
            throw CancellationError();
        }
        if (!state->failWith.empty())
            throw RenderError(state->failWith);
        if (state->failingFilms.contains(recipe.option(ToolID::film, "profileID")))
            throw RenderError("Film tables could not be read");
    }
    RenderResult render(const RenderSource& source, const EditRecipe& recipe, const FilmTables&,
                        const FilmTables&, std::int64_t dimension, RawPreviewQuality quality,
                        const ThumbnailCancellation* cancellation) override
    {
        record(recipe, dimension, quality, cancellation);
        RenderResult result;
        // The levels differ so that a pixel shows where a picture came from: 200 for the edited
        // image, 100 for the original, 150 for renderImage().
        result.image = std::make_shared<Rgba8Image>(picture(source, dimension, 200));
        result.original = std::make_shared<Rgba8Image>(picture(source, dimension, 100));
        for (auto& channel : result.histogram)
            channel.assign(256, 0.5);
        result.elapsedMilliseconds = state->elapsed;
        return result;
    }
    Rgba8Image renderImage(const RenderSource& source, const EditRecipe& recipe, const FilmTables&,
                           const FilmTables&, std::int64_t dimension, RawPreviewQuality quality,
                           const ThumbnailCancellation* cancellation) override
    {
        record(recipe, dimension, quality, cancellation);
        return picture(source, dimension, 150);
    }

    std::shared_ptr<State> state;
};

// A processed-preview store that records what the editor asks of it.
struct RecordingPreviewStore final : PhotoPreviewStore {
    // This class never fills the two maps it hands out by reference. A test that wants the editor
    // to find a processed preview puts it into imageMap and recipes itself.
    const std::unordered_map<std::string, QImage>& images() const override { return imageMap; }
    const std::unordered_map<std::string, EditRecipe>& renderedRecipes() const override { return recipes; }
    void installProfile(const FilmProfilePackage& package) override { installed.push_back(package.title); }
    void invalidateSources(const std::set<std::string>& ids) override { invalidated.push_back(ids); }
    void release(const std::filesystem::path& url, const std::string& client) override
    {
        // Releases and requests go into one log, so a test can check their order against each
        // other. A prioritized request for photo.jpg by client "grid" reads "request photo.jpg
        // grid first".
        log.push_back("release " + url.filename().string() + " " + client);
    }
    void request(const std::filesystem::path& url, const std::string& client, bool prioritize) override
    {
        log.push_back("request " + url.filename().string() + " " + client + (prioritize ? " first" : ""));
    }
    void setForegroundRendering(bool on) override { foreground = on; }
    void setRecipe(const EditRecipe& recipe, const std::filesystem::path& url) override
    {
        // Keyed by file name without the folder, and a later recipe for the same name replaces the
        // earlier one.
        recipeFor[url.filename().string()] = recipe;
    }

    std::unordered_map<std::string, QImage> imageMap;
    std::unordered_map<std::string, EditRecipe> recipes;
    std::vector<std::string> installed;
    std::vector<std::set<std::string>> invalidated;
    std::vector<std::string> log;
    std::map<std::string, EditRecipe> recipeFor;
    bool foreground = false;
};

// Scripted file panels.
struct ScriptedDialogs final : EditorDialogs {
    // Records the request and keeps the callback; nothing is chosen until the test calls answer().
    // If another panel is requested first, its callback replaces this one, although both requests
    // stay recorded.
    void chooseFilesToOpen(const FileRequest& request, Chosen done) override
    {
        requests.push_back(request);
        pending = std::move(done);
    }
    void chooseFileToSave(const FileRequest& request, Chosen done) override
    {
        requests.push_back(request);
        pending = std::move(done);
    }
    void raise() override { ++raised; }
    // Answers the panel that is showing.
    void answer(std::vector<std::filesystem::path> files)
    {
        // The callback is taken out and the slot cleared before the call, because the callback may
        // itself open a further panel. Clearing afterwards would throw away that new panel's
        // callback. A panel must have been requested before this is called.
        auto done = std::move(pending);
        pending = nullptr;
        done(std::move(files));
    }
    std::vector<FileRequest> requests;
    Chosen pending;
    int raised = 0;
};

// What a fake photograph file opens to.
struct FakePhoto {
    std::int64_t width = 60;
    std::int64_t height = 40;
    bool isRaw = false;
    std::map<std::string, double> rawDefaults;
    RectD crop{0, 0, 1, 1};
    // Makes openSource and probeSource throw with the cannotOpen text. quickPreview does not look
    // at it and still returns a picture.
    bool fails = false;
};

inline FakePhoto sized(std::int64_t width, std::int64_t height)
{
    FakePhoto photo;
    photo.width = width;
    photo.height = height;
    return photo;
}
inline FakePhoto rawPhoto(std::map<std::string, double> defaults, RectD crop = {0, 0, 1, 1})
{
    FakePhoto photo;
    photo.isRaw = true;
    photo.rawDefaults = std::move(defaults);
    photo.crop = crop;
    return photo;
}
inline FakePhoto failing()
{
    FakePhoto photo;
    photo.fails = true;
    return photo;
}

// An editor on fake engines, step-able queues and fake photographs (small
// files in a temporary folder, opened to the pictures their FakePhoto says).
struct EditorRig {
    // `prepared`: the renderer's preparation, the render queue's first task,
    // has run, as it has shortly after start-up.
    explicit EditorRig(bool initializeRenderer = true, bool engineFails = false,
                       NativeProfileStore* nativeProfiles = nullptr,
                       const std::function<void(EditorModel::Services&)>& configure = {}, bool prepared = true)
    {
        // Comes first because deliver(), which this constructor may call at its end, processes
        // QCoreApplication's events.
        coreApplication();
        state = std::make_shared<FakeRenderer::State>();
        // Thumbnails have their own state, so their calls are counted and made to fail separately
        // from those of the main preview.
        thumbnailState = std::make_shared<FakeRenderer::State>();
        previews = std::make_shared<RecordingPreviewStore>();
        dialogs = std::make_shared<ScriptedDialogs>();
        EditorModel::Services services;
        // The flag is captured by value since the model may call this after the constructor's
        // parameters are gone. This and the other service functions capture the rig itself, so the
        // rig must stay where it was built.
        services.makeRenderer = [this, engineFails]() -> std::unique_ptr<PhotoRenderer> {
            if (engineFails)
                throw RenderError("No OpenCL device is available");
            return std::make_unique<FakeRenderer>(state);
        };
        services.makeThumbnailRenderer = [this] { return std::make_unique<FakeRenderer>(thumbnailState); };
        services.makeQueue = [this](const std::string& label, WorkPriority) {
            auto queue = std::make_unique<ManualQueue>();
            // The model owns the queue; the map only keeps a plain pointer, valid for as long as
            // the model keeps the queue. If a label is asked for twice, the map points to the
            // later queue.
            queues[label] = queue.get();
            return queue;
        };
        services.openSource = [this](const std::filesystem::path& url) {
            // Counted before the file is looked up or refused, so failed attempts are included.
            ++opened[url.filename().string()];
            // The file must have been registered with add(): at() throws std::out_of_range for an
            // unknown name.
            const FakePhoto& photo = photos.at(url.filename().string());
            if (photo.fails)
                throw RenderError(cannotOpen);
            RenderSource source;
            // Each opening gets a new identity, so opening the same file again gives a source that
            // can be told apart from the earlier one.
            source.identity = Uuid::random();
            source.url = url;
            source.isRaw = photo.isRaw;
            source.rawDefaults = photo.rawDefaults;
            source.width = photo.width;
            source.height = photo.height;
            source.colorSpaceName = "sRGB IEC61966-2.1";
            source.cameraCrop.frame = photo.crop;
            // Copied because the function given to SourceImage can run later, and `photo` refers
            // to a map entry that add() may have overwritten by then.
            const auto width = photo.width, height = photo.height;
            source.image = std::make_shared<SourceImage>(
                width, height, [width, height] { return FloatImage(width, height); });
            return source;
        };
        services.quickPreview = [this](const std::filesystem::path& url,
                                       std::int64_t) -> std::optional<FloatImage> {
            if (!quickPictures)
                return std::nullopt;
            const FakePhoto& photo = photos.at(url.filename().string());
            // The integer division picks a whole reduction factor: 300 x 200 gives 300 / 64 = 4
            // and a 75 x 50 picture. A 60 x 40 photograph gives 0, which is raised to 1 and leaves
            // its size as it is.
            const std::int64_t reduce = std::max<std::int64_t>(1, std::max(photo.width, photo.height) / 64);
            return FloatImage(std::max<std::int64_t>(1, photo.width / reduce),
                              std::max<std::int64_t>(1, photo.height / reduce));
        };
        services.probeSource = [this](const std::filesystem::path& url) {
            ++probed[url.filename().string()];
            const FakePhoto& photo = photos.at(url.filename().string());
            if (photo.fails)
                throw RenderError(cannotOpen);
            SourceProbe probe;
            probe.isRaw = photo.isRaw;
            probe.rawDefaults = photo.rawDefaults;
            probe.cameraCrop.frame = photo.crop;
            probe.width = photo.width;
            probe.height = photo.height;
            return probe;
        };
        services.photoPreviews = previews;
        services.dialogs = dialogs;
        services.imageEditDirectory = dir / "ImageEdits";
        services.presetDirectory = dir / "Presets";
        services.libraryPreferencesDirectory = dir / "Library";
        services.library.homeFolder = dir.path();
        services.nativeProfiles = nativeProfiles;
        services.clock = [this] {
            // Time moves only when a test changes clockMs. It starts one hour after the clock's
            // epoch, so the first reading is not the zero time point.
            return EditorModel::Clock::time_point(std::chrono::hours(1)) + std::chrono::milliseconds(clockMs);
        };
        // Runs after all defaults are in place and before the services are moved into the model,
        // so a test can replace any of them.
        if (configure)
            configure(services);
        exportPreferences = std::make_shared<ExportPreferencesStore>(dir / "Export");
        model = std::make_unique<EditorModel>(initializeRenderer, exportPreferences, std::move(services));
        // Without an engine this step is skipped. When `prepared` is false, the preparation stays
        // on the render queue for the test to run.
        if (prepared && model->hasEngine()) {
            renderQueue().runAll();
            deliver();
        }
    }

    std::filesystem::path add(const std::string& name, FakePhoto photo = {})
    {
        // The fake services find a photograph by file name alone, so adding a name again replaces
        // what it opens to. The bytes written below are not what the fake opening reads; it uses
        // only this entry.
        photos[name] = photo;
        writeFile(dir / name, "photo " + name);
        return dir / name;
    }

    // The three accessors look up the labels the model passed to makeQueue. at() throws if the
    // model has not made that queue.
    ManualQueue& openQueue() { return *queues.at("com.orvellab.open-source"); }
    ManualQueue& renderQueue() { return *queues.at("com.orvellab.render"); }
    ManualQueue& thumbnailQueue() { return *queues.at("com.orvellab.thumbnails"); }

    // Delivers the results background work has handed back.
    static void deliver() { QCoreApplication::processEvents(); }

    // Opens on the open queue and delivers the completion.
    void finishOpen()
    {
        openQueue().runAll();
        deliver();
    }
    // Runs the quick pass (and, after the delay, the refinement) and delivers.
    void finishRenders()
    {
        renderQueue().runAll();
        deliver();
        // The first results are delivered before the clock moves, so a refinement posted up to
        // this point counts its delay from the old time and is due after the advance. One posted
        // after the advance would stay queued.
        renderQueue().advance(EditorModel::refinementDelay.count());
        renderQueue().runAll();
        deliver();
    }
    void open(const std::vector<std::filesystem::path>& urls)
    {
        // The order matters: the source has to be opened and delivered before there is something
        // to render.
        model->editImages(urls);
        finishOpen();
        finishRenders();
    }
    std::vector<FakeRenderer::Call> calls()
    {
        // Returns a copy made under the lock, so the caller's list does not change when more calls
        // are recorded.
        std::lock_guard lock(state->mutex);
        return state->calls;
    }
    std::vector<FakeRenderer::Call> thumbnailCalls()
    {
        std::lock_guard lock(thumbnailState->mutex);
        return thumbnailState->calls;
    }

    static constexpr const char* cannotOpen = "Cannot open this photograph.";

    TempDir dir;
    // The model's own store: reading through it waits for the saves it has
    // queued.
    std::shared_ptr<ExportPreferencesStore> exportPreferences;
    std::shared_ptr<FakeRenderer::State> state;
    std::shared_ptr<FakeRenderer::State> thumbnailState;
    std::shared_ptr<RecordingPreviewStore> previews;
    std::shared_ptr<ScriptedDialogs> dialogs;
    std::map<std::string, ManualQueue*> queues;
    std::map<std::string, FakePhoto> photos;
    std::map<std::string, int> opened;
    std::map<std::string, int> probed;
    bool quickPictures = true;
    std::int64_t clockMs = 0; // the edit clock
    // Declared last so that it is destroyed first. The service functions inside it use the maps,
    // states and folder above, which must still exist while the model shuts down.
    std::unique_ptr<EditorModel> model;
};

} // namespace orvel::test
