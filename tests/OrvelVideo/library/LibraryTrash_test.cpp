/*
 * Drives LibraryModel's move to Trash on real files in a temporary folder. The fixture points
 * XDG_DATA_HOME into that folder, lists a photos folder and waits for the listing, so a test can
 * compare what lands on disk with what the model reports. The move and the refresh after it finish
 * later, so a test that expects files to move goes through trash(), which waits for both.
 */
#include "LibraryTestSupport.h"

#include "tests/support/ScopedEnvironment.h"

#include <cstring>

using namespace orvel;
using namespace orvel::test;
namespace fs = std::filesystem;

namespace {

struct Trashing {
    TempDir folder;
    ScopedEnvironment environment;
    std::unique_ptr<LibraryModel> model;

    explicit Trashing(const std::vector<std::string>& files)
    {
        application();
        // Set before the model is built, so trashed files land under this temporary folder, where
        // trashed() looks for them, and not in the user's own Trash.
        environment.set("XDG_DATA_HOME", (folder / "data").string());
        fs::create_directories(folder / "photos");
        for (const auto& name : files)
            touchFile(folder / "photos" / name);
        model = std::make_unique<LibraryModel>(folder / "prefs", testServices(folder));
        model->openFolder(folder / "photos");
        EXPECT_TRUE(waitFor([&] { return model->hasListedFolder(); }));
    }
    fs::path url(const std::string& name) const { return folder / "photos" / name; }
    fs::path trashed(const std::string& name) const { return folder / "data" / "Trash" / "files" / name; }
    void trash(const std::vector<fs::path>& urls)
    {
        model->moveConfirmedImagesToTrash(urls);
        // A timeout here returns from this helper alone; the calling test carries on with its
        // checks.
        ASSERT_TRUE(waitFor([&] { return !model->isTrashing() && !model->isRefreshing(); }));
    }
};

} // namespace

TEST(LibraryTrash, MovesEachFileOnceAndRefreshes)
{
    Trashing t({"a.jpg", "b.jpg", "c.jpg"});
    t.model->selectAll();
    // The second path reaches a.jpg through "photos/./", so it differs as text from the first
    // although both name one file.
    t.trash({t.url("a.jpg"), t.folder / "photos" / "." / "a.jpg", t.url("b.jpg")});
    EXPECT_FALSE(t.model->error());
    EXPECT_TRUE(fs::exists(t.trashed("a.jpg")));
    EXPECT_TRUE(fs::exists(t.trashed("b.jpg")));
    EXPECT_FALSE(fs::exists(t.trashed("a 2.jpg"))) << "the same file given twice moves once";
    EXPECT_EQ(names(t.model->visibleItems()), std::vector<std::string>{"c.jpg"});
    EXPECT_EQ(t.model->selectedIDs(), std::set<std::string>{t.url("c.jpg").string()});
    EXPECT_TRUE(fs::exists(t.folder / "data" / "Trash" / "info" / "a.jpg.trashinfo"));
}

TEST(LibraryTrash, RefusesFilesTheListingDoesNotKnow)
{
    Trashing t({"a.jpg", "b.jpg"});
    fs::remove(t.url("b.jpg"));
    // The unlisted path gets the whole request refused, so a.jpg stays put. A listed file that has
    // gone missing does not do that, as the next test shows.
    t.model->moveConfirmedImagesToTrash({t.url("a.jpg"), t.url("b.jpg"), t.url("unlisted.jpg")});
    EXPECT_EQ(t.model->error(), "The selected files changed. Refresh the folder before moving images to Trash.");
    EXPECT_FALSE(t.model->isTrashing());
    EXPECT_TRUE(fs::exists(t.url("a.jpg")));

    t.model->setError(std::nullopt);
    t.model->moveConfirmedImagesToTrash({});
    EXPECT_FALSE(t.model->error());
    EXPECT_FALSE(t.model->isTrashing());
}

TEST(LibraryTrash, FilesThatCannotGoAreReportedWhileTheRestMove)
{
    Trashing t({"a.jpg", "replaced.jpg", "gone.jpg"});
    // Replaced by another file since the listing, and removed behind our
    // back: both stay or stay gone, the others move.
    touchFile(t.folder / "other.jpg");
    fs::rename(t.folder / "other.jpg", t.url("replaced.jpg"));
    fs::remove(t.url("gone.jpg"));
    t.trash({t.url("a.jpg"), t.url("replaced.jpg"), t.url("gone.jpg")});
    // Failures come one to a line in name order, although replaced.jpg was asked for before
    // gone.jpg.
    EXPECT_EQ(t.model->error(), std::string("Some images could not be moved to Trash. gone.jpg: ")
                                    + std::strerror(ENOENT)
                                    + "\nreplaced.jpg: The file was replaced since the folder was listed.");
    EXPECT_TRUE(fs::exists(t.trashed("a.jpg")));
    EXPECT_TRUE(fs::exists(t.url("replaced.jpg")));
    EXPECT_EQ(names(t.model->items()), std::vector<std::string>{"replaced.jpg"});
}
