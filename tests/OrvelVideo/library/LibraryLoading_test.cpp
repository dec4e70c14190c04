#include "LibraryTestSupport.h"
#include "tests/support/InotifyWatches.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

using namespace orvel;
using namespace orvel::test;
namespace fs = std::filesystem;

namespace {

// A model whose listings pass a gate first, so a test decides when each
// load's result arrives.
struct GatedModel {
    TempDir folder;
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::unique_ptr<LibraryModel> model;
    std::vector<std::set<std::string>> changes;

    explicit GatedModel(bool gated = true)
    {
        application();
        auto services = testServices(folder);
        if (gated) {
            services.lister = [gate = gate](const fs::path& path, const std::atomic<bool>& cancelled) {
                gate->pass();
                return LibraryModel::listImages(path, cancelled);
            };
        } else {
            gate->open();
        }
        model = std::make_unique<LibraryModel>(folder / "prefs", std::move(services));
        model->onSourcesChanged = [this](const std::set<std::string>& ids) { changes.push_back(ids); };
    }

    fs::path photos(const std::string& name = "photos")
    {
        fs::create_directories(folder / name);
        return folder / name;
    }
    bool idle() const { return !model->isLoading() && !model->isRefreshing(); }
    void finishLoad()
    {
        gate->release();
        ASSERT_TRUE(waitFor([&] { return idle(); }));
    }
};

void setTimes(const fs::path& path, time_t seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

} // namespace

TEST(LibraryListing, ListsSupportedRegularFilesInFileBrowserOrder)
{
    TempDir folder;
    for (const auto* name : {"a.JPG", "b.txt", ".hidden.jpg", "d.dng", "IMG_10.jpg", "IMG_2.jpg", "img_1.jpg",
                             "noextension", "x.webp"})
        touchFile(folder / name);
    fs::create_directories(folder / "c.jpg");
    fs::create_symlink(folder / "a.JPG", folder / "link.jpg");
    touchFile(folder / std::string("bad\xff.jpg"));

    const std::atomic<bool> running{false};
    const auto items = LibraryModel::listImages(folder.path(), running);
    EXPECT_EQ(names(items), (std::vector<std::string>{"a.JPG", "d.dng", "img_1.jpg", "IMG_2.jpg", "IMG_10.jpg",
                                                      "x.webp"}));
    for (const auto& item : items) {
        EXPECT_EQ(item.url, folder / item.name);
        EXPECT_EQ(item.byteCount, 1);
        EXPECT_TRUE(item.modifiedDate && item.fileIdentity);
        EXPECT_FALSE(item.pixelWidth);
    }

    const std::atomic<bool> cancelled{true};
    EXPECT_THROW(LibraryModel::listImages(folder.path(), cancelled), CancellationError);
    try {
        LibraryModel::listImages(folder / "missing", running);
        ADD_FAILURE() << "listed a missing folder";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), ENOENT);
    }
}

TEST(LibraryLoading, ReloadsInPlaceKeepingWhatDidNotChange)
{
    GatedModel t(false);
    const auto photos = t.photos();
    for (const auto* name : {"same.jpg", "replaced.jpg", "rewritten.jpg", "gone.jpg"}) {
        touchFile(photos / name, 10);
        setTimes(photos / name, 1'000'000);
    }
    t.model->openFolder(photos);
    ASSERT_TRUE(waitFor([&] { return t.idle() && t.model->hasListedFolder(); }));
    EXPECT_EQ(t.changes.size(), 1u);
    EXPECT_EQ(t.changes.back().size(), 4u) << "a fresh load reports every file as new";
    EXPECT_EQ(t.model->recentFolders(), std::vector<fs::path>{photos});
    EXPECT_EQ(t.model->lastFolderURL(), photos);

    t.model->select((photos / "same.jpg").string());
    // Another file of the same size and date at one name, a rewrite that
    // changes the date at another, one removed and one added.
    touchFile(photos / "other", 10);
    setTimes(photos / "other", 1'000'000);
    fs::rename(photos / "other", photos / "replaced.jpg");
    touchFile(photos / "rewritten.jpg", 10);
    fs::remove(photos / "gone.jpg");
    touchFile(photos / "new.jpg");
    t.model->refresh();
    EXPECT_TRUE(t.model->isRefreshing());
    EXPECT_FALSE(t.model->isLoading());
    EXPECT_EQ(t.model->visibleItems().size(), 4u) << "the grid stays while refreshing";
    ASSERT_TRUE(waitFor([&] { return t.idle(); }));
    EXPECT_EQ(names(t.model->items()), (std::vector<std::string>{"new.jpg", "replaced.jpg", "rewritten.jpg",
                                                                 "same.jpg"}));
    const auto id = [&](const char* name) { return (photos / name).string(); };
    EXPECT_EQ(t.changes.back(), (std::set<std::string>{id("gone.jpg"), id("new.jpg"), id("replaced.jpg"),
                                                       id("rewritten.jpg")}));
    EXPECT_EQ(t.model->selectedIDs(), std::set<std::string>{id("same.jpg")}) << "the selection survives";
}

TEST(LibraryLoading, OnlyTheNewestLoadIsShown)
{
    GatedModel t;
    const auto a = t.photos("a"), b = t.photos("b");
    touchFile(a / "from-a.jpg");
    touchFile(b / "from-b.jpg");
    t.model->openFolder(a);
    ASSERT_TRUE(waitFor([&] { return t.gate->waiting() == 1; }));
    t.model->openFolder(b);
    ASSERT_TRUE(waitFor([&] { return t.gate->waiting() == 2; }));
    t.gate->release(2);
    // Both results back, the stale one dropped.
    ASSERT_TRUE(waitFor([&] { return t.idle() && t.model->listingsInFlight() == 0; }));
    EXPECT_EQ(names(t.model->items()), std::vector<std::string>{"from-b.jpg"});
    EXPECT_EQ(t.model->recentFolders(), std::vector<fs::path>{b});
    EXPECT_EQ(t.changes.size(), 1u);
}

TEST(LibraryLoading, CancellingAndFailing)
{
    GatedModel t;
    const auto photos = t.photos();
    touchFile(photos / "a.jpg");

    t.model->cancelLoading();
    EXPECT_FALSE(t.model->error()) << "cancelling while idle does nothing";

    t.model->openFolder(photos);
    t.model->cancelLoading();
    EXPECT_EQ(t.model->error(), "Folder loading cancelled. Refresh to try again.");
    t.gate->release();
    ASSERT_TRUE(waitFor([&] { return t.model->listingsInFlight() == 0; }));
    EXPECT_TRUE(t.model->items().empty());
    EXPECT_FALSE(t.model->hasListedFolder());

    t.model->refresh();
    t.finishLoad();
    EXPECT_EQ(t.model->items().size(), 1u);
    EXPECT_TRUE(t.model->hasListedFolder());

    fs::remove_all(photos);
    t.model->refresh();
    t.finishLoad();
    EXPECT_EQ(t.model->error(), std::string("Could not read this folder. ") + std::strerror(ENOENT));
    EXPECT_TRUE(t.model->items().empty());
    EXPECT_TRUE(t.model->visibleItems().empty());
    EXPECT_FALSE(t.model->hasListedFolder());
    EXPECT_EQ(t.changes.back(), std::set<std::string>{(photos / "a.jpg").string()});
    EXPECT_EQ(t.model->folderURL(), photos);
}

TEST(LibraryLoading, RecentFoldersAndPreservingAnotherFolder)
{
    GatedModel t(false);
    std::vector<fs::path> folders;
    for (int i = 0; i < 13; ++i) {
        folders.push_back(t.photos("f" + std::to_string(i)));
        t.model->openFolder(folders.back());
        ASSERT_TRUE(waitFor([&] { return t.idle(); }));
    }
    ASSERT_EQ(t.model->recentFolders().size(), 12u);
    EXPECT_EQ(t.model->recentFolders().front(), folders[12]);
    EXPECT_EQ(t.model->recentFolders().back(), folders[1]);
    t.model->openFolder(folders[5] / ".");
    ASSERT_TRUE(waitFor([&] { return t.idle(); }));
    EXPECT_EQ(t.model->recentFolders().front(), folders[5]);
    EXPECT_EQ(t.model->recentFolders().size(), 12u);

    t.model->setSearch("x");
    t.model->refresh();
    EXPECT_EQ(t.model->search(), "x") << "an in-place reload keeps the search";
    ASSERT_TRUE(waitFor([&] { return t.idle(); }));
    t.model->openFolder(folders[6]);
    EXPECT_EQ(t.model->search(), "") << "another folder starts afresh";
}

TEST(LibraryNavigation, BackForwardUpAndTheHistoryLimit)
{
    GatedModel t(false);
    const auto a = t.photos("a"), b = t.photos("b"), c = t.photos("c"), d = t.photos("d");
    auto open = [&](const fs::path& folder) {
        t.model->openFolder(folder);
        ASSERT_TRUE(waitFor([&] { return t.idle(); }));
    };
    open(a);
    open(b);
    open(c);
    t.model->goBack();
    t.model->goBack();
    EXPECT_EQ(t.model->folderURL(), a);
    EXPECT_TRUE(t.model->canGoForward());
    EXPECT_FALSE(t.model->canGoBack());
    t.model->goForward();
    EXPECT_EQ(t.model->folderURL(), b);
    open(d);
    EXPECT_FALSE(t.model->canGoForward());
    open(d);
    t.model->goBack();
    EXPECT_EQ(t.model->folderURL(), b) << "opening the open folder adds no history";

    t.model->openFolder("/");
    EXPECT_FALSE(t.model->canGoUp());
    EXPECT_EQ(t.model->breadcrumbs(), std::vector<fs::path>{"/"});
    t.model->goUp();
    EXPECT_EQ(t.model->folderURL(), fs::path("/"));
    t.model->openFolder(b);
    t.model->goUp();
    EXPECT_EQ(t.model->folderURL(), t.folder.path());
    EXPECT_EQ(t.model->breadcrumbs().back(), t.folder.path());

    for (int i = 0; i < 102; ++i)
        t.model->openFolder(t.folder / ("n" + std::to_string(i)));
    int back = 0;
    while (t.model->canGoBack()) {
        t.model->goBack();
        ++back;
    }
    EXPECT_EQ(back, 100);
    EXPECT_EQ(t.model->folderURL(), t.folder / "n1");
}

TEST(LibraryNavigation, OneChooserAtATime)
{
    struct FakeChooser : LibraryFolderChooser {
        int shown = 0, raised = 0;
        std::function<void(std::optional<fs::path>)> done;
        void choose(const fs::path&, std::function<void(std::optional<fs::path>)> callback) override
        {
            ++shown;
            done = std::move(callback);
        }
        void raise() override { ++raised; }
    };
    TempDir folder;
    application();
    auto services = testServices(folder);
    auto chooser = std::make_shared<FakeChooser>();
    services.chooser = chooser;
    LibraryModel model(folder / "prefs", services);
    model.chooseFolder();
    model.chooseFolder();
    EXPECT_EQ(chooser->shown, 1);
    EXPECT_EQ(chooser->raised, 1);
    chooser->done(std::nullopt);
    EXPECT_FALSE(model.folderURL());
    model.chooseFolder();
    chooser->done(folder.path());
    EXPECT_EQ(model.folderURL(), folder.path());
    EXPECT_EQ(chooser->shown, 2);
}

TEST(LibraryWatching, ChangesOnDiskReloadTheFolder)
{
    GatedModel t;
    const auto photos = t.photos();
    touchFile(photos / "a.jpg", 4);
    setTimes(photos / "a.jpg", 1'000'000);
    t.model->openFolder(photos);
    t.finishLoad();
    // Wanted on screen, so watched.
    t.model->requestThumbnail(t.model->items().front());
    const auto inode = [](const fs::path& path) {
        struct stat status {};
        return ::stat(path.c_str(), &status) == 0 ? static_cast<unsigned long>(status.st_ino) : 0ul;
    };
    ASSERT_TRUE(waitFor([&] { return kernelWatches().contains(inode(photos / "a.jpg")); }));

    // Rewritten in place with the same size and date: still made again,
    // because the watcher names it.
    t.changes.clear();
    touchFile(photos / "a.jpg", 4);
    setTimes(photos / "a.jpg", 1'000'000);
    ASSERT_TRUE(waitFor([&] { return t.gate->waiting() == 1; }));
    t.finishLoad();
    ASSERT_EQ(t.changes.size(), 1u);
    EXPECT_EQ(t.changes.back(), std::set<std::string>{(photos / "a.jpg").string()});

    // A file added while a fresh load runs gives exactly one more load.
    t.model->openFolder(photos);
    ASSERT_TRUE(waitFor([&] { return t.gate->waiting() == 1; }));
    touchFile(photos / "b.jpg");
    ASSERT_TRUE(waitFor([&] { return t.model->refreshPending(); })) << "the watcher's report";
    t.gate->release();
    ASSERT_TRUE(waitFor([&] { return t.gate->waiting() == 1; }));
    t.finishLoad();
    EXPECT_FALSE(t.model->refreshPending());
    EXPECT_EQ(t.model->listingsInFlight(), 0);
    EXPECT_EQ(t.gate->waiting(), 0);
    EXPECT_EQ(t.gate->passed(), 4);
    EXPECT_EQ(names(t.model->items()), (std::vector<std::string>{"a.jpg", "b.jpg"}));
}
