#include "LibraryTestSupport.h"

#include "OrvelVideo/library/LibraryThumbnails.h"
#include "tests/OrvelVideo/render/PhotoFixtures.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <mutex>

using namespace orvel;
using namespace orvel::test;
namespace fs = std::filesystem;

namespace {

// A model over a folder of placeholder files whose thumbnails come from a
// gated fake maker: 8 × 6 pictures (192 bytes), except files named "bad…".
struct Thumbnails {
    TempDir folder;
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::shared_ptr<std::atomic<int>> made = std::make_shared<std::atomic<int>>(0);
    std::unique_ptr<LibraryModel> model;

    explicit Thumbnails(int count, const std::vector<std::string>& extra = {},
                        const std::function<void(LibraryModel::Services&)>& adjust = nullptr)
    {
        application();
        fs::create_directories(folder / "photos");
        for (int i = 0; i < count; ++i)
            touchFile(path(i));
        for (const auto& name : extra)
            touchFile(folder / "photos" / name);
        auto services = testServices(folder);
        services.thumbnailMaker = [gate = gate, made = made](const LibraryItem& item) {
            gate->pass();
            ++*made;
            LibraryThumbnailResult result;
            if (item.name.rfind("bad", 0) == 0) {
                result.unreadable = "damaged JPEG file";
                return result;
            }
            result.image = QImage(8, 6, QImage::Format_RGBA8888);
            result.cost = std::int64_t(result.image.bytesPerLine()) * 6;
            result.width = 800;
            result.height = 600;
            return result;
        };
        // The cases below were written for two jobs at a time.
        services.thumbnailWorkers = 2;
        if (adjust)
            adjust(services);
        model = std::make_unique<LibraryModel>(folder / "prefs", std::move(services));
        model->openFolder(folder / "photos");
        EXPECT_TRUE(waitFor([&] { return model->hasListedFolder(); }));
    }
    fs::path path(int i) const
    {
        char name[32];
        std::snprintf(name, sizeof name, "p%04d.jpg", i);
        return folder / "photos" / name;
    }
    const LibraryItem& item(int i) const { return model->items()[static_cast<std::size_t>(i)]; }
    bool held(const fs::path& url) const { return model->thumbnails().count(url.string()) > 0; }
};

} // namespace

TEST(LibraryThumbnails, TwoJobsAtATimeFirstComeFirstServed)
{
    Thumbnails t(4);
    t.model->requestThumbnail(t.item(0));
    t.model->requestThumbnail(t.item(0));
    t.model->requestThumbnail(t.item(1));
    t.model->requestThumbnail(t.item(2));
    t.model->requestThumbnail(t.item(3));
    ASSERT_TRUE(waitFor([&] { return t.gate->waiting() == 2; }));
    EXPECT_EQ(t.model->activeThumbnailJobs(), 2) << "two jobs at most";
    // A withdrawn pending request is dropped; a running one is not stopped.
    t.model->cancelThumbnailRequest(t.item(3).id());
    t.model->cancelThumbnailRequest(t.item(0).id());
    t.gate->release(3);
    ASSERT_TRUE(waitFor([&] { return t.model->completedThumbnails() == 3; }));
    EXPECT_EQ(t.model->activeThumbnailJobs(), 0) << "the withdrawn request started";
    EXPECT_EQ(*t.made, 3);
    EXPECT_TRUE(t.held(t.path(0)) && t.held(t.path(1)) && t.held(t.path(2)));
    EXPECT_FALSE(t.held(t.path(3)));
    EXPECT_EQ(t.model->item(t.path(1))->dimensionsText(), "800 \u00D7 600");
    EXPECT_EQ(t.model->visibleItems()[1].dimensionsText(), "800 \u00D7 600");

    // Asking again for a held thumbnail starts no job.
    t.model->requestThumbnail(t.item(1));
    EXPECT_EQ(t.model->activeThumbnailJobs(), 0);
    EXPECT_EQ(*t.made, 3);
}

TEST(LibraryThumbnails, FailuresAreNotRetriedUntilTheFolderIsListedAgain)
{
    Thumbnails t(0, {"bad.jpg", "good.jpg"});
    t.gate->open();
    t.model->requestThumbnail(t.item(0));
    t.model->requestThumbnail(t.item(1));
    ASSERT_TRUE(waitFor([&] { return t.model->completedThumbnails() == 2; }));
    t.model->requestThumbnail(t.item(0));
    EXPECT_EQ(t.model->activeThumbnailJobs(), 0) << "a failed thumbnail was tried again";
    EXPECT_EQ(*t.made, 2);
    EXPECT_EQ(t.model->item(t.folder / "photos" / "good.jpg")->pixelWidth, 800);

    // An in-place reload keeps the good one's picture and dimensions and
    // tries the failed one again, since it is still on screen.
    t.model->refresh();
    ASSERT_TRUE(waitFor([&] { return *t.made == 3; }));
    EXPECT_TRUE(t.held(t.folder / "photos" / "good.jpg"));
    EXPECT_EQ(t.model->item(t.folder / "photos" / "good.jpg")->pixelWidth, 800);
}

// A file that gives no thumbnail says why, through an in-place reload that
// tries it again, until another folder is loaded or the file changes.
TEST(LibraryThumbnails, UnreadableFilesSayWhy)
{
    Thumbnails t(0, {"bad.jpg", "good.jpg"});
    t.gate->open();
    const std::string bad = (t.folder / "photos" / "bad.jpg").string();
    const std::string good = (t.folder / "photos" / "good.jpg").string();
    int told = 0;
    QObject::connect(t.model.get(), &LibraryModel::thumbnailsChanged, [&] { ++told; });
    t.model->requestThumbnail(t.item(0));
    t.model->requestThumbnail(t.item(1));
    ASSERT_TRUE(waitFor([&] { return t.model->completedThumbnails() == 2; }));
    EXPECT_EQ(t.model->unreadableItems(), (std::unordered_map<std::string, std::string>{{bad, "damaged JPEG file"}}));
    EXPECT_GE(told, 2);

    t.model->refresh();
    EXPECT_EQ(t.model->unreadableItems().count(bad), 1u) << "kept while it is tried again";
    ASSERT_TRUE(waitFor([&] { return *t.made == 3; }));
    EXPECT_EQ(t.model->unreadableItems().count(bad), 1u);
    EXPECT_EQ(t.model->unreadableItems().count(good), 0u);

    // A changed file is forgotten, failure and all, until it is tried again.
    touchFile(t.folder / "photos" / "bad.jpg", 7);
    t.model->cancelThumbnailRequest(bad);
    t.model->refresh();
    ASSERT_TRUE(waitFor([&] { return !t.model->isRefreshing(); }));
    EXPECT_EQ(t.model->unreadableItems().count(bad), 0u);

    fs::create_directories(t.folder / "other");
    t.model->requestThumbnail(t.item(0));
    ASSERT_TRUE(waitFor([&] { return t.model->unreadableItems().count(bad) == 1; }));
    t.model->openFolder(t.folder / "other");
    EXPECT_TRUE(t.model->unreadableItems().empty());
}

TEST(LibraryThumbnails, TheCacheKeepsTheMostRecentAndWhatIsOnScreen)
{
    Thumbnails t(162);
    t.gate->open();
    for (int i = 0; i < 160; ++i)
        t.model->requestThumbnail(t.item(i));
    ASSERT_TRUE(waitFor([&] { return t.model->thumbnails().size() == 160; }));
    // Used in file order (jobs finish in any order), then off screen again,
    // except the first, which stays in view.
    for (int i = 0; i < 160; ++i) {
        t.model->requestThumbnail(t.item(i));
        if (i > 0)
            t.model->cancelThumbnailRequest(t.item(i).id());
    }
    t.model->requestThumbnail(t.item(1)); // touched: most recent now
    t.model->cancelThumbnailRequest(t.item(1).id());
    t.model->requestThumbnail(t.item(160));
    ASSERT_TRUE(waitFor([&] { return t.held(t.path(160)); }));
    EXPECT_EQ(t.model->thumbnails().size(), 160u);
    EXPECT_TRUE(t.held(t.path(0))) << "a visible tile's thumbnail is not evicted while others can go";
    EXPECT_TRUE(t.held(t.path(1)));
    EXPECT_FALSE(t.held(t.path(2))) << "the least recently used one goes";
}

TEST(LibraryThumbnails, StaleResultsFreeTheirSlot)
{
    Thumbnails t(3);
    TempDir other;
    touchFile(other / "o.jpg");
    t.model->requestThumbnail(t.item(0));
    t.model->requestThumbnail(t.item(1));
    ASSERT_TRUE(waitFor([&] { return t.gate->waiting() == 2; }));
    t.model->openFolder(other.path());
    ASSERT_TRUE(waitFor([&] { return t.model->hasListedFolder(); }));
    t.model->requestThumbnail(t.model->items()[0]);
    t.gate->release(3);
    ASSERT_TRUE(waitFor([&] { return t.model->completedThumbnails() == 1; }));
    EXPECT_EQ(t.model->thumbnails().size(), 1u);
    EXPECT_TRUE(t.held(other / "o.jpg"));
}

// Jobs handed to a runner the test steps by hand: which ones start, and
// what their results do, is exact.
struct SteppedJobs {
    std::deque<std::function<void()>> jobs;
    void operator()(LibraryModel::Services& services)
    {
        services.thumbnailWorkers = 3;
        services.thumbnailRunner = [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
    }
    // Runs the oldest job waiting; its result comes back through the event
    // loop.
    void runOne()
    {
        auto job = std::move(jobs.front());
        jobs.pop_front();
        job();
    }
};

TEST(LibraryThumbnails, AsManyJobsAsWorkersAndAStaleResultOnlyFreesItsSlot)
{
    SteppedJobs stepped;
    Thumbnails t(5, {}, std::ref(stepped));
    t.gate->open();
    EXPECT_EQ(t.model->thumbnailJobLimit(), 3);
    for (int i = 0; i < 5; ++i)
        t.model->requestThumbnail(t.item(i));
    EXPECT_EQ(stepped.jobs.size(), 3u) << "three jobs at most";
    stepped.runOne();
    ASSERT_TRUE(waitFor([&] { return t.model->completedThumbnails() == 1; }));
    EXPECT_TRUE(t.held(t.path(0)));
    EXPECT_EQ(stepped.jobs.size(), 3u) << "the fourth starts once the first is applied";

    // Another folder while three jobs run: their results change nothing, and
    // each frees its slot for the new folder's requests.
    TempDir other;
    touchFile(other / "o.jpg");
    t.model->openFolder(other.path());
    ASSERT_TRUE(waitFor([&] { return t.model->hasListedFolder() && !t.model->isLoading(); }));
    t.model->requestThumbnail(t.model->items()[0]);
    EXPECT_EQ(stepped.jobs.size(), 3u) << "every slot still taken by a stale job";
    stepped.runOne();
    ASSERT_TRUE(waitFor([&] { return stepped.jobs.size() == 3; })) << "a stale result frees its slot";
    EXPECT_EQ(t.model->completedThumbnails(), 0);
    while (!stepped.jobs.empty())
        stepped.runOne();
    // Applied in the order they ran: the stale ones before the new one.
    ASSERT_TRUE(waitFor([&] { return t.model->completedThumbnails() == 1; }));
    EXPECT_EQ(t.model->thumbnails().size(), 1u);
    EXPECT_TRUE(t.held(other / "o.jpg"));
    EXPECT_TRUE(t.model->unreadableItems().empty());
    EXPECT_TRUE(stepped.jobs.empty());
}

// The model's own pool: one job per processor this process may use, each on
// a thread that yields to the interface and to rendering.
TEST(LibraryThumbnails, TheOwnPoolRunsAJobPerProcessorAtALowerPriority)
{
    std::mutex lock;
    std::vector<int> niceness;
    auto gate = std::make_shared<Gate>();
    Thumbnails t(20, {}, [&](LibraryModel::Services& services) {
        services.thumbnailWorkers.reset();
        services.thumbnailMaker = [&, gate](const LibraryItem&) {
            {
                std::lock_guard hold(lock);
                niceness.push_back(::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())));
            }
            gate->pass();
            LibraryThumbnailResult result;
            result.image = QImage(8, 6, QImage::Format_RGBA8888);
            result.cost = std::int64_t(result.image.bytesPerLine()) * 6;
            return result;
        };
    });
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const int workers = std::clamp(CPU_COUNT(&allowed), 2, 16);
    EXPECT_EQ(t.model->thumbnailJobLimit(), workers);
    EXPECT_EQ(libraryThumbnailWorkers(), workers);

    const int requested = std::min(workers + 1, 20);
    for (int i = 0; i < requested; ++i)
        t.model->requestThumbnail(t.item(i));
    ASSERT_TRUE(waitFor([&] { return gate->waiting() == workers; })) << gate->waiting() << " of "
                                                                          << workers << " jobs running";
    gate->open();
    ASSERT_TRUE(waitFor([&] { return t.model->completedThumbnails() == requested; }));
    const int mine = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    std::lock_guard hold(lock);
    ASSERT_EQ(niceness.size(), std::size_t(requested));
    for (const int each : niceness)
        EXPECT_EQ(each, std::min(mine + 10, 19));
}

TEST(LibraryThumbnails, FilesOutsideTheFolderAreKeptAsExternalItems)
{
    Thumbnails t(1);
    TempDir other;
    touchFile(other / "strip.jpg");
    t.gate->open();
    t.model->requestThumbnail(other / "." / "strip.jpg");
    ASSERT_TRUE(waitFor([&] { return t.held(other / "strip.jpg"); }));
    const auto external = t.model->item(other / "strip.jpg");
    ASSERT_TRUE(external);
    EXPECT_EQ(external->name, "strip.jpg");
    EXPECT_EQ(external->pixelHeight, 600);
}

// The real thumbnails: from the whole picture, upright, at most 480 pixels.
TEST(LibraryThumbnails, RealPicturesInEachFormat)
{
    TempDir folder;
    const auto pattern = gradientPattern(720, 480);
    writeJpeg(folder / "turned.jpg", 720, 480, pattern, {.orientation = 6});
    writePng(folder / "plain.png", 720, 480, pattern);
    writeTiff(folder / "small.tif", 300, 200, gradientPattern(300, 200));
    writeHeic(folder / "photo.heic", 720, 480, pattern);
    writeDng(folder / "raw.dng", 964, 644, gradientPattern(964, 644),
             {.previewWidth = 480, .previewHeight = 320, .previewPattern = [](int, int, int c) { return c == 0 ? 1.0f : 0.0f; }});
    touchFile(folder / "broken.jpg", 100);
    struct Case {
        const char* name;
        std::int64_t width, height;
        int thumbnailWidth, thumbnailHeight;
    } cases[] = {
        {"turned.jpg", 480, 720, 320, 480}, {"plain.png", 720, 480, 480, 320}, {"small.tif", 300, 200, 300, 200},
        {"photo.heic", 720, 480, 480, 320}, {"raw.dng", 964, 644, 480, 321},
    };
    for (const auto& c : cases) {
        LibraryItem item;
        item.url = folder / c.name;
        const auto result = makeLibraryThumbnail(item);
        EXPECT_EQ(result.width, c.width) << c.name;
        EXPECT_EQ(result.height, c.height) << c.name;
        EXPECT_EQ(result.image.width(), c.thumbnailWidth) << c.name;
        EXPECT_EQ(result.image.height(), c.thumbnailHeight) << c.name;
        EXPECT_EQ(result.cost, std::int64_t(result.image.bytesPerLine()) * result.image.height()) << c.name;
        if (std::string(c.name) == "raw.dng") {
            EXPECT_NE(result.image.pixelColor(240, 160), QColor(255, 0, 0)) << "made from the embedded preview";
        }
    }
    LibraryItem broken;
    broken.url = folder / "broken.jpg";
    const auto failed = makeLibraryThumbnail(broken);
    EXPECT_TRUE(failed.image.isNull());
    EXPECT_EQ(failed.cost, 0);
    // The tile is told why there is nothing to show: bytes of no format we
    // know, or a file of another format under a photograph's name.
    EXPECT_EQ(failed.unreadable, "unsupported file format");
    writeFile(folder / "movie.jpg", std::string("\0\0\0\x14" "ftypqt  \0\0\0\0qt  ", 20));
    LibraryItem movie;
    movie.url = folder / "movie.jpg";
    const auto unsupported = makeLibraryThumbnail(movie);
    EXPECT_TRUE(unsupported.image.isNull());
    EXPECT_EQ(unsupported.unreadable, "unsupported file format");
    for (const auto& c : cases) {
        LibraryItem item;
        item.url = folder / c.name;
        EXPECT_EQ(makeLibraryThumbnail(item).unreadable, "") << c.name;
    }
}

// Files that give no thumbnail say why: empty, damaged in a format we read,
// a kind of picture we do not read, or no format we know.
TEST(LibraryThumbnails, UnreadableFilesAreToldApart)
{
    TempDir folder;
    const auto pattern = gradientPattern(64, 48);
    writeJpeg(folder / "whole.jpg", 64, 48, pattern);
    writePng(folder / "whole.png", 64, 48, pattern);
    writeCmykJpeg(folder / "cmyk.jpg", 64, 48, [](int x, int, int c) { return c == 3 ? 0.0f : x / 64.0f; });
    writeTiff(folder / "cmyk.tif", 64, 48, pattern, {.cmyk = true});
    for (const char* name : {"whole.jpg", "whole.png"}) {
        const std::string bytes = readFile(folder / name);
        writeFile(folder / (std::string("cut-") + name), bytes.substr(0, bytes.size() / 2));
    }
    writeFile(folder / "empty.jpg", "");
    writeFile(folder / "words.png", "only words, no picture");
    writeFile(folder / "noise.dng", std::string(300, 'z'));
    struct Case {
        const char* name;
        const char* reason;
    } cases[] = {
        {"empty.jpg", "empty file"},
        {"cut-whole.jpg", "damaged JPEG file"},
        {"cut-whole.png", "damaged PNG file"},
        {"cmyk.tif", "unsupported TIFF file"},
        {"words.png", "unsupported file format"},
        {"noise.dng", "damaged or unsupported RAW file"},
        {"missing.jpg", "file cannot be opened"},
    };
    for (const Case& c : cases) {
        LibraryItem item;
        item.url = folder / c.name;
        const auto result = makeLibraryThumbnail(item);
        EXPECT_TRUE(result.image.isNull()) << c.name;
        EXPECT_EQ(result.unreadable, c.reason) << c.name;
        EXPECT_FALSE(result.width) << c.name;
    }
    // A CMYK JPEG is read like any other.
    LibraryItem cmyk;
    cmyk.url = folder / "cmyk.jpg";
    const auto result = makeLibraryThumbnail(cmyk);
    EXPECT_EQ(result.image.size(), QSize(64, 48));
    EXPECT_EQ(result.width, 64);
    EXPECT_TRUE(result.unreadable.empty());
}
