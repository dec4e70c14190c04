#include "OrvelVideo/photomodel/PhotoPreviewStore.h"

#include "OrvelCore/recipe/ToolID.h"
#include "OrvelCore/support/ThumbnailCancellation.h"
#include "OrvelVideo/photomodel/ImageEditStore.h"
#include "tests/OrvelVideo/render/PhotoFixtures.h"
#include "tests/OrvelVideo/shell/TestApplication.h"
#include "tests/support/TempDir.h"
#include "tests/support/ThreadState.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace orvel {
namespace {

namespace fs = std::filesystem;

// A queue whose tasks wait until the test runs them.
class ManualQueue final : public EditorQueue {
public:
    explicit ManualQueue(std::shared_ptr<std::vector<std::function<void()>>> tasks) : tasks_(std::move(tasks))
    {
    }
    void post(std::function<void()> task) override { tasks_->push_back(std::move(task)); }
    void postAfter(std::chrono::milliseconds, std::function<void()> task) override { post(std::move(task)); }

private:
    std::shared_ptr<std::vector<std::function<void()>>> tasks_;
};

// Answers each render with what the test scripted for the file (an image of
// 1000 bytes unless told otherwise), recording the calls.
class FakeLoader final : public PhotoPreviewLoader {
public:
    struct Call {
        std::string url;
        std::optional<EditRecipe> recipe;
        bool cancelled;
    };
    std::vector<Call> calls;
    std::map<std::string, PreviewLoadResult> scripted;
    std::int64_t cost = 1000;

    PreviewLoadResult load(const fs::path& url, const std::optional<PreviewRecipeSnapshot>& snapshot,
                           const PreviewProfiles&, std::int64_t,
                           const ThumbnailCancellation& cancellation) override
    {
        calls.push_back({url.string(), snapshot ? std::optional(snapshot->recipe) : std::nullopt,
                         cancellation.isCancelled()});
        if (cancellation.isCancelled())
            return PreviewLoadResult::wasCancelled();
        if (const auto it = scripted.find(url.string()); it != scripted.end())
            return it->second;
        QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::red);
        return PreviewLoadResult::rendered(image, snapshot ? snapshot->recipe : EditRecipe::initial(), cost);
    }
};

class PreviewStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::application();
        make({});
    }

    void make(ProcessedPhotoPreviewStore::Options options)
    {
        store.reset();
        tasks = std::make_shared<std::vector<std::function<void()>>>();
        loader = std::make_shared<FakeLoader>();
        options.loader = loader;
        options.queue = std::make_unique<ManualQueue>(tasks);
        store = std::make_unique<ProcessedPhotoPreviewStore>(nullptr, std::move(options));
    }

    // Fires the pending wake, then runs queued renders one by one (each
    // result delivered to the store) until `limit` ran or nothing is left.
    void run(int limit = 1000)
    {
        store->fireWake();
        for (int i = 0; i < limit && !tasks->empty(); ++i) {
            auto task = std::move(tasks->front());
            tasks->erase(tasks->begin());
            task();
            QCoreApplication::sendPostedEvents();
        }
    }

    static fs::path file(const std::string& name) { return fs::path("/photos") / name; }
    static std::string id(const std::string& name) { return file(name).string(); }

    std::shared_ptr<std::vector<std::function<void()>>> tasks;
    std::shared_ptr<FakeLoader> loader;
    std::unique_ptr<ProcessedPhotoPreviewStore> store;
};

TEST_F(PreviewStoreTest, BurstOfRequestsStartsOnceAfterTheDelayAndRendersInQueueOrder)
{
    store->request(file("a.jpg"), "files", false);
    store->request(file("b.jpg"), "files", false);
    store->request(file("c.jpg"), "viewport-neighbor", true);
    // Already pending: priority leaves its place alone.
    store->request(file("a.jpg"), "strip", true);
    EXPECT_TRUE(store->wakeScheduled());
    EXPECT_EQ(store->wakeInterval(), 100);
    EXPECT_EQ(store->jobs(), (std::deque<std::string>{id("c.jpg"), id("a.jpg"), id("b.jpg")}));
    EXPECT_EQ(store->pendingIDs().size(), 3u);
    EXPECT_TRUE(tasks->empty());

    run();
    ASSERT_EQ(loader->calls.size(), 3u);
    EXPECT_EQ(loader->calls[0].url, id("c.jpg"));
    EXPECT_EQ(loader->calls[1].url, id("a.jpg"));
    EXPECT_EQ(loader->calls[2].url, id("b.jpg"));
    EXPECT_EQ(store->images().size(), 3u);
    EXPECT_TRUE(store->pendingIDs().empty());
    EXPECT_EQ(store->cacheBytes(), 3000);
    EXPECT_EQ(store->order(), (std::vector<std::string>{id("c.jpg"), id("a.jpg"), id("b.jpg")}));

    // A request for a cached image makes it the most recent.
    store->request(file("c.jpg"), "strip", false);
    EXPECT_EQ(store->order().back(), id("c.jpg"));
}

TEST_F(PreviewStoreTest, WatchersHearOfEachNewImageWhileTheirContextLives)
{
    // What the grid and the film strip listen to through the store's
    // interface: one call per image that arrives, none once the watcher's
    // context is gone.
    auto context = std::make_unique<QObject>();
    int heard = 0;
    PhotoPreviewStore& previews = *store;
    previews.whenImageChanged(context.get(), [&] { ++heard; });
    store->request(file("a.jpg"), "files", false);
    store->request(file("b.jpg"), "files", false);
    run();
    EXPECT_EQ(heard, 2);

    context.reset();
    store->request(file("c.jpg"), "files", false);
    run();
    EXPECT_TRUE(store->images().contains(id("c.jpg")));
    EXPECT_EQ(heard, 2);

    // The store that renders nothing never calls.
    EmptyPhotoPreviewStore empty;
    QObject other;
    empty.whenImageChanged(&other, [&] { ++heard; });
    EXPECT_EQ(heard, 2);
}

TEST_F(PreviewStoreTest, DemandDecidesWhetherARenderIsKept)
{
    // Two clients, one releases: still rendered and cached.
    store->request(file("a.jpg"), "files", false);
    store->request(file("a.jpg"), "strip", false);
    store->release(file("a.jpg"), "files");
    run();
    EXPECT_TRUE(store->images().contains(id("a.jpg")));

    // Both release while it renders: the result is dropped, nothing pending.
    store->request(file("b.jpg"), "files", false);
    store->request(file("b.jpg"), "strip", false);
    store->fireWake();
    ASSERT_EQ(tasks->size(), 1u);
    store->release(file("b.jpg"), "files");
    store->release(file("b.jpg"), "strip");
    EXPECT_TRUE(store->pendingIDs().contains(id("b.jpg"))); // still running
    run();
    EXPECT_FALSE(store->images().contains(id("b.jpg")));
    EXPECT_FALSE(store->pendingIDs().contains(id("b.jpg")));

    // Released before the queue starts: never rendered.
    store->request(file("c.jpg"), "files", false);
    store->release(file("c.jpg"), "files");
    run();
    EXPECT_EQ(loader->calls.size(), 2u);
    EXPECT_TRUE(store->pendingIDs().empty());
}

TEST_F(PreviewStoreTest, FailureIsKeptUntilAnInvalidationCoversIt)
{
    loader->scripted[id("bad.jpg")] = PreviewLoadResult::failed("The file is damaged.");
    store->request(file("bad.jpg"), "files", false);
    run();
    EXPECT_EQ(store->errors().at(id("bad.jpg")), "The file is damaged.");

    store->request(file("bad.jpg"), "strip", false);
    EXPECT_TRUE(store->pendingIDs().empty());
    EXPECT_FALSE(store->wakeScheduled());

    loader->scripted.clear();
    store->invalidateSources({id("bad.jpg")});
    EXPECT_FALSE(store->errors().contains(id("bad.jpg")));
    run();
    EXPECT_TRUE(store->images().contains(id("bad.jpg")));
}

TEST_F(PreviewStoreTest, RecipeChangesRenderAgainAndDropStaleResults)
{
    EditRecipe warm = EditRecipe::initial();
    warm.state(ToolID::film)->enabled = !warm.state(ToolID::film)->enabled;

    store->request(file("a.jpg"), "files", false);
    run();
    const qint64 before = store->images().at(id("a.jpg")).cacheKey();

    // The same recipe twice invalidates once.
    store->setRecipe(warm, file("a.jpg"));
    store->setRecipe(warm, file("a.jpg"));
    EXPECT_EQ(store->jobs().size(), 1u);
    store->fireWake();
    ASSERT_EQ(tasks->size(), 1u);

    // Changed again while rendering: that render is stale; the old image
    // stays shown until the new one arrives.
    EditRecipe cool = warm;
    cool.state(ToolID::print)->enabled = !cool.state(ToolID::print)->enabled;
    store->setRecipe(cool, file("a.jpg"));
    run(1);
    EXPECT_EQ(store->images().at(id("a.jpg")).cacheKey(), before);
    EXPECT_TRUE(store->pendingIDs().contains(id("a.jpg")));
    run();
    ASSERT_EQ(loader->calls.size(), 3u);
    EXPECT_EQ(loader->calls[2].recipe, cool);
    EXPECT_EQ(store->renderedRecipes().at(id("a.jpg")), cool);
}

TEST_F(PreviewStoreTest, ForegroundRenderingCancelsAndResumesWithThatPhotographFirst)
{
    store->request(file("a.jpg"), "files", false);
    store->request(file("b.jpg"), "files", false);
    store->fireWake();
    ASSERT_EQ(tasks->size(), 1u);
    store->setForegroundRendering(true);
    run(1); // comes back cancelled
    EXPECT_TRUE(loader->calls[0].cancelled);
    EXPECT_EQ(store->jobs(), (std::deque<std::string>{id("a.jpg"), id("b.jpg")}));
    EXPECT_TRUE(tasks->empty()); // paused

    store->setForegroundRendering(false);
    EXPECT_TRUE(store->wakeScheduled());
    EXPECT_EQ(store->wakeInterval(), 350);
    run();
    ASSERT_EQ(loader->calls.size(), 3u);
    EXPECT_EQ(loader->calls[1].url, id("a.jpg"));
    EXPECT_EQ(store->images().size(), 2u);
}

TEST_F(PreviewStoreTest, AFileChangedDuringTheRenderIsRenderedAgain)
{
    loader->scripted[id("a.jpg")] = PreviewLoadResult::fileChanged();
    store->request(file("a.jpg"), "files", false);
    run(1);
    EXPECT_TRUE(store->pendingIDs().contains(id("a.jpg")));
    loader->scripted.clear();
    run();
    EXPECT_EQ(loader->calls.size(), 2u);
    EXPECT_TRUE(store->images().contains(id("a.jpg")));
}

// Beyond the limits the least recent image nobody shows goes first; one a
// client still shows only when every cached image is shown.
TEST_F(PreviewStoreTest, EvictionKeepsWhatIsOnScreen)
{
    for (int i = 0; i < 161; ++i)
        store->request(file(std::to_string(i) + ".jpg"), "files", false);
    run();
    // Plain least-recently-used while everything is wanted.
    EXPECT_EQ(store->images().size(), 160u);
    EXPECT_FALSE(store->images().contains(id("0.jpg")));
    EXPECT_EQ(store->cacheBytes(), 160 * 1000);

    // 20 remain on screen (the oldest ones); the rest scrolled away.
    for (int i = 21; i < 161; ++i)
        store->release(file(std::to_string(i) + ".jpg"), "files");
    store->request(file("new.jpg"), "files", false);
    run();
    EXPECT_EQ(store->images().size(), 160u);
    for (int i = 1; i <= 20; ++i)
        EXPECT_TRUE(store->images().contains(id(std::to_string(i) + ".jpg"))) << i;
    EXPECT_FALSE(store->images().contains(id("21.jpg")));
    EXPECT_TRUE(store->images().contains(id("new.jpg")));

    // An image larger than the byte limit on its own evicts all, then itself.
    make({});
    loader->cost = 10;
    store->request(file("small.jpg"), "files", false);
    run();
    loader->cost = ProcessedPhotoPreviewStore::defaultByteLimit + 1;
    store->request(file("huge.jpg"), "files", false);
    run();
    EXPECT_TRUE(store->images().empty());
    EXPECT_EQ(store->cacheBytes(), 0);
}

TEST_F(PreviewStoreTest, DestroyingTheStoreDuringARenderDoesNotWait)
{
    // A loader that holds the render until the test lets it go: a store
    // whose destruction waited for it would never come back.
    struct SlowLoader final : PhotoPreviewLoader {
        std::mutex gate;
        std::atomic<bool> entered = false;
        std::atomic<bool> returned = false;
        PreviewLoadResult load(const fs::path&, const std::optional<PreviewRecipeSnapshot>&,
                               const PreviewProfiles&, std::int64_t, const ThumbnailCancellation&) override
        {
            entered = true;
            std::lock_guard lock(gate);
            returned = true;
            return PreviewLoadResult::failed("late");
        }
    };
    const auto eventually = [](const std::atomic<bool>& flag) {
        while (!flag)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    };
    auto slow = std::make_shared<SlowLoader>();
    slow->gate.lock();
    ProcessedPhotoPreviewStore::Options options;
    options.loader = slow;
    auto real = std::make_unique<ProcessedPhotoPreviewStore>(nullptr, std::move(options));
    real->request(file("a.jpg"), "files", false);
    real->fireWake();
    ASSERT_TRUE(eventually(slow->entered));

    real.reset();
    EXPECT_FALSE(slow->returned) << "the store went while its render still ran";
    slow->gate.unlock();
    // The result finds no store: it is posted once the render has
    // returned, and the render queue's thread ends after that.
    EXPECT_TRUE(eventually(slow->returned));
    while (test::threadsNamed("processed-previ") > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    QCoreApplication::sendPostedEvents();
}

// The real engine on generated photographs.
TEST(PhotoPreviewWorkerTest, RendersJpegAndDngPreviewsWithinTheDimension)
{
    test::application();
    test::TempDir dir;
    const fs::path jpeg = dir.path() / "photo.jpg";
    const fs::path dng = dir.path() / "photo.dng";
    test::writeJpeg(jpeg, 300, 200, test::gradientPattern(300, 200));
    test::writeDng(dng, 64, 48, test::gradientPattern(64, 48));

    PhotoPreviewWorker worker(std::make_shared<ImageEditStore>(dir.path() / "edits"));
    ThumbnailCancellation token;
    const PreviewLoadResult photo = worker.load(jpeg, std::nullopt, {}, 128, token);
    ASSERT_EQ(photo.kind, PreviewLoadResult::Kind::image) << photo.message;
    EXPECT_EQ(photo.image.width(), 128);
    EXPECT_EQ(photo.image.height(), 85);
    EXPECT_EQ(photo.cost, std::int64_t(photo.image.bytesPerLine()) * photo.image.height());
    EXPECT_EQ(photo.recipe.fillingDefaults(), photo.recipe);

    const PreviewLoadResult raw = worker.load(dng, std::nullopt, {}, 128, token);
    ASSERT_EQ(raw.kind, PreviewLoadResult::Kind::image) << raw.message;
    ASSERT_NE(raw.recipe.state(ToolID::raw), nullptr);
    EXPECT_TRUE(raw.recipe.state(ToolID::raw)->enabled);

    const PreviewLoadResult missing = worker.load(dir.path() / "gone.jpg", std::nullopt, {}, 128, token);
    EXPECT_EQ(missing.kind, PreviewLoadResult::Kind::failure);
    EXPECT_FALSE(missing.message.empty());

    // A stored edit is what renders when no recipe was set.
    auto edits = std::make_shared<ImageEditStore>(dir.path() / "edits");
    EditRecipe stored = EditRecipe::initial();
    stored.state(ToolID::film)->enabled = !stored.state(ToolID::film)->enabled;
    std::promise<void> saved;
    edits->save(jpeg, stored, {}, true, [&](std::exception_ptr) { saved.set_value(); });
    saved.get_future().wait();
    worker.setEdits(edits);
    const PreviewLoadResult edited = worker.load(jpeg, std::nullopt, {}, 128, token);
    ASSERT_EQ(edited.kind, PreviewLoadResult::Kind::image) << edited.message;
    EXPECT_EQ(edited.recipe, stored.fillingDefaults());
    // A set recipe wins over it.
    EXPECT_EQ(worker.load(jpeg, PreviewRecipeSnapshot{EditRecipe::initial()}, {}, 128, token).recipe,
              EditRecipe::initial());

    // A film profile no catalogue knows goes to the engine without tables,
    // which refuses the enabled tool; its message is the preview's failure.
    EditRecipe unknown = EditRecipe::initial();
    unknown.state(ToolID::film)->enabled = true;
    unknown.state(ToolID::film)->options["profileID"] = "no-such-profile";
    const PreviewLoadResult bare = worker.load(jpeg, PreviewRecipeSnapshot{unknown}, {}, 128, token);
    EXPECT_EQ(bare.kind, PreviewLoadResult::Kind::failure);
    EXPECT_EQ(bare.message, "The selected film profile is unavailable. Import its profile package again.");

    ThumbnailCancellation cancelled;
    cancelled.cancel();
    EXPECT_EQ(worker.load(jpeg, std::nullopt, {}, 128, cancelled).kind, PreviewLoadResult::Kind::cancelled);
}

} // namespace
} // namespace orvel
