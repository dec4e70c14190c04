/*
 * Drives FolderTreeModel with a temporary home folder and a text file as mount table, and compares
 * its visible rows as strings such as "  Shoot + open ...". Listings run on a pool and their
 * results arrive through the Qt event loop, so a test that toggles, refreshes or reveals a folder
 * waits with waitFor before it checks the outcome. Where the order of listings matters,
 * GatedLister holds each one until the test releases it by name. Tests let the first volume scan
 * finish before they act, because it adds root rows.
 */
#include "OrvelVideo/sharedmodel/FolderTreeModel.h"

#include "OrvelCore/services/DirectoryWatchService.h"

#include "tests/support/InotifyWatches.h"
#include "tests/support/QtEvents.h"
#include "tests/support/SteppedQueueClock.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using orvel::DirectoryWatchService;
using orvel::FolderTreeModel;
using orvel::FolderTreeNode;
using orvel::test::TempDir;
using orvel::test::waitFor;
using orvel::test::writeFile;
namespace fs = std::filesystem;
using Rows = std::vector<std::string>;

namespace {

// A row as the sidebar would draw it: indented by depth, "+" for a
// disclosure control, "open" when expanded, "..." while loading.
std::string describe(const orvel::FolderTreeRow& row)
{
    // Two spaces per level: an expanded, loading "Shoot" at depth 1 reads "  Shoot + open ...".
    std::string text(static_cast<std::size_t>(row.depth) * 2, ' ');
    text += row.node.name;
    if (row.canExpand)
        text += " +";
    if (row.expanded)
        text += " open";
    if (row.loading)
        text += " ...";
    return text;
}

Rows rowsOf(const FolderTreeModel& model)
{
    Rows rows;
    for (const auto& row : model.rows())
        rows.push_back(describe(row));
    return rows;
}

// Finds the first row with that name, so names should be unique within a test. The pointer refers
// to the model's own rows: use it before the model changes them again.
const orvel::FolderTreeRow* rowNamed(const FolderTreeModel& model, const std::string& name)
{
    for (const auto& row : model.rows())
        if (row.node.name == name)
            return &row;
    return nullptr;
}

// Gives a copy, which stays valid while toggle changes the rows. If the row is absent, the test is
// marked failed and goes on with an empty node instead of following a null pointer.
FolderTreeNode nodeNamed(const FolderTreeModel& model, const std::string& name)
{
    const auto* row = rowNamed(model, name);
    EXPECT_NE(row, nullptr) << name;
    return row ? row->node : FolderTreeNode{};
}

// A mount table with three volumes among mounts that are not volumes.
const char* const mountTable =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "23 22 0:21 / /proc rw shared:2 - proc proc rw\n"
    "30 22 8:17 / /media/user/USB\\040Stick rw shared:3 - vfat /dev/sdb1 rw\n"
    "31 22 8:33 / /run/media/me/Card rw shared:4 - exfat /dev/sdc1 rw\n"
    "32 22 8:49 / /mnt/data rw shared:5 - xfs /dev/sdd1 rw\n"
    "33 22 0:40 / /mnt/.snapshots rw shared:6 - btrfs /dev/sda2 rw\n"
    "34 22 7:0 / /media/cdrom ro shared:7 - squashfs /dev/loop0 ro\n"
    "35 22 0:41 / /mnt/scratch rw shared:8 - tmpfs tmpfs rw\n"
    "36 32 8:49 / /mnt/data rw shared:9 - xfs /dev/sdd1 rw\n"
    "37 22 8:65 / /media rw shared:10 - ext4 /dev/sde1 rw\n"
    "38 22 0:42 / /run/user/1000/gvfs rw shared:11 - fuse.gvfsd-fuse gvfsd-fuse rw\n";

// Listings that wait until the test lets them finish, except for folders
// that pass at once. A call is named after its folder and how many times that
// folder was listed ("F1#1"), and gives one subfolder of that name.
class GatedLister {
public:
    // The lister captures this object, so a gate must be declared before the model that uses it
    // and thus outlive it.
    ~GatedLister() { releaseAll(); }

    FolderTreeModel::Lister lister()
    {
        return [this](const fs::path& folder) {
            // Held through the bookkeeping; the wait below gives the mutex up while it blocks, so
            // other listings and release() can proceed.
            std::unique_lock lock(mutex_);
            // Counted by folder name, not by path: two folders with the same name would share one
            // count.
            const std::string call =
                folder.filename().string() + "#" + std::to_string(++calls_[folder.filename().string()]);
            // Recorded before the wait, so started() also shows listings that are still blocked.
            started_.push_back(call);
            // A passing folder is counted too, which is why "home#1" appears among the started
            // calls.
            if (passing_.contains(folder.string()))
                return FolderTreeModel::directories(folder);
            // The condition reads stored state, so a release that comes before its listing starts
            // is not lost, and a spurious wake-up goes back to waiting.
            changed_.wait(lock, [&] { return all_ || released_.contains(call); });
            // The child is named after the call, so a row such as "Cards#2" shows which listing
            // supplied it.
            return std::vector<FolderTreeNode>{{folder / call, call, true}};
        };
    }

    // Takes a full path, unlike release(), which takes a call name. Call it before the folder is
    // expanded.
    void pass(const fs::path& folder)
    {
        std::lock_guard lock(mutex_);
        passing_.insert(folder.string());
    }
    void release(const std::string& call)
    {
        std::lock_guard lock(mutex_);
        released_.insert(call);
        changed_.notify_all();
    }
    void releaseAll()
    {
        std::lock_guard lock(mutex_);
        // Stays set, so listings that start later do not block either.
        all_ = true;
        changed_.notify_all();
    }
    std::vector<std::string> started()
    {
        // Pool threads append to the list, so callers get a copy made under the lock.
        std::lock_guard lock(mutex_);
        return started_;
    }
    // Declared after the model: lets every listing end before the model
    // waits for its pool, also when a test stops early.
    struct ReleaseOnExit {
        GatedLister& gate;
        ~ReleaseOnExit() { gate.releaseAll(); }
    };

    // For checks where two listings may start in either order.
    std::set<std::string> startedSet()
    {
        // The copy is kept in a variable because both iterators must come from the same vector.
        const auto calls = started();
        return {calls.begin(), calls.end()};
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> started_;
    std::map<std::string, int> calls_;
    std::set<std::string> released_;
    std::set<std::string> passing_;
    bool all_ = false;
};

struct FolderTreeTest : testing::Test {
    FolderTreeTest()
    {
        // The application object must exist before a model is made, as the model's results arrive
        // through its event loop.
        orvel::test::coreApplication();
        fs::create_directories(home);
        writeFile(table, mountTable);
    }

    // Without a lister the model reads the real folders. The last value is the watcher's clock,
    // which one test replaces.
    FolderTreeModel::Options options(FolderTreeModel::Lister lister = {})
    {
        return FolderTreeModel::Options{home, table, 100ms, std::move(lister), nullptr};
    }

    // Waits for the first volume scan, so that later rows are settled.
    void waitForVolumes(const FolderTreeModel& model, std::size_t count = 3)
    {
        // Home and Computer are there from the start, hence 2 + count. A failed ASSERT here leaves
        // only this helper; the calling test runs on.
        ASSERT_TRUE(waitFor([&] { return model.roots().size() == 2 + count; }));
    }

    // Declared first, because home and table are paths inside it.
    TempDir dir;
    fs::path home = dir / "home";
    fs::path table = dir / "mountinfo";
};

TEST_F(FolderTreeTest, HomeAndComputerComeFirstThenTheVolumesOfTheMountTable)
{
    FolderTreeModel model(options());
    // No event has been processed yet, so only the two fixed roots are there.
    EXPECT_EQ(rowsOf(model), (Rows{"Home +", "Computer +"}));
    EXPECT_EQ(model.roots()[0].url, home);
    EXPECT_EQ(model.roots()[1].url, "/");

    waitForVolumes(model);
    // Of eleven mounts three count. /mnt/data is mounted twice but shown once; the proc, btrfs
    // snapshot, squashfs, tmpfs and gvfs mounts and /media itself are left out. Sorting ignores
    // case: "data" comes before "USB Stick".
    EXPECT_EQ(rowsOf(model), (Rows{"Home +", "Computer +", "Card +", "data +", "USB Stick +"}));
    // The table writes a space as the octal escape \040, which must be decoded in the path too.
    EXPECT_EQ(model.roots()[4].url, "/media/user/USB Stick");

    // A volume mounted later: the mount table is scanned again.
    int notices = 0;
    // Set after the first scan, so only the later change is counted.
    model.onVolumesChanged = [&] { ++notices; };
    // An escape has exactly three octal digits: "\04010" is a space followed by "10", and "\0402"
    // a space followed by "2".
    writeFile(table, std::string(mountTable) +
                         "40 22 8:81 / /media/user/Clip\\04010 rw - ext4 /dev/sdf1 rw\n" +
                         "41 22 8:97 / /media/user/Clip\\0402 rw - ext4 /dev/sdg1 rw\n");
    // Two fixed roots, three earlier volumes and two new ones.
    ASSERT_TRUE(waitFor([&] { return model.roots().size() == 7 && notices > 0; }));
    EXPECT_EQ(rowsOf(model),
              (Rows{"Home +", "Computer +", "Card +", "Clip 2 +", "Clip 10 +", "data +", "USB Stick +"}));
}

TEST_F(FolderTreeTest, ListsSubfoldersInFileBrowserOrderWithLinksThatCannotExpand)
{
    for (const char* folder : {"Clip 10", "Clip 2", ".hidden", "b-roll"})
        fs::create_directories(home / folder);
    writeFile(home / "notes.txt", "");
    fs::create_directory_symlink(home / "Clip 2", home / "Link");
    fs::create_directory_symlink(home / "gone", home / "Broken");
    fs::create_symlink(home / "notes.txt", home / "File link");

    FolderTreeModel model(options());
    waitForVolumes(model);
    model.toggle(model.roots()[0]);
    // toggle only queues the listing, so the row is open and loading before any event is
    // processed.
    EXPECT_EQ(rowsOf(model)[0], "Home + open ...");
    // The five roots are there already; a sixth row means that the listing has arrived.
    ASSERT_TRUE(waitFor([&] { return model.rows().size() > 5; }));
    // The hidden folder, the file, the dangling link and the link to a file are left out. "Clip 2"
    // precedes "Clip 10" because numbers are compared by value, and a link to a folder gets no
    // "+".
    EXPECT_EQ(rowsOf(model), (Rows{"Home + open", "  b-roll +", "  Clip 2 +", "  Clip 10 +", "  Link",
                                   "Computer +", "Card +", "data +", "USB Stick +"}));
    // The row keeps the link's own path, not that of its target.
    EXPECT_EQ(rowNamed(model, "Link")->node.url, home / "Link");
    EXPECT_TRUE(model.error().isEmpty());
}

TEST_F(FolderTreeTest, AnEmptyFolderGoesFromLoadingToNoDisclosureControl)
{
    fs::create_directories(home / "Empty");
    FolderTreeModel model(options());
    waitForVolumes(model);
    model.toggle(model.roots()[0]);
    ASSERT_TRUE(waitFor([&] { return rowNamed(model, "Empty") != nullptr; }));

    std::vector<Rows> published;
    // Connected once Home is settled, so only the changes caused by expanding "Empty" are
    // recorded.
    QObject::connect(&model, &FolderTreeModel::rowsChanged, [&] { published.push_back(rowsOf(model)); });
    model.toggle(nodeNamed(model, "Empty"));
    ASSERT_TRUE(waitFor([&] { return !rowNamed(model, "Empty")->loading; }));
    // Exactly two updates: one when loading starts and one with the result.
    ASSERT_EQ(published.size(), 2u);
    EXPECT_EQ(published[0][1], "  Empty + open ...");
    // The folder stays expanded but loses its "+", since it is now known to have nothing inside.
    EXPECT_EQ(published[1][1], "  Empty open");
}

TEST_F(FolderTreeTest, FiveExpansionsListTwoAtATimeOldestFirst)
{
    for (int i = 1; i <= 5; ++i)
        fs::create_directories(home / ("F" + std::to_string(i)));
    GatedLister gate;
    // Home lists at once, so F1 to F5 appear without a release.
    gate.pass(home);
    FolderTreeModel model(options(gate.lister()));
    const GatedLister::ReleaseOnExit release{gate};
    waitForVolumes(model);
    model.toggle(model.roots()[0]);
    ASSERT_TRUE(waitFor([&] { return rowNamed(model, "F5") != nullptr; }));

    for (int i = 1; i <= 5; ++i)
        model.toggle(nodeNamed(model, "F" + std::to_string(i)));
    // Checked before any event runs: two slots are taken and the other three expansions wait.
    EXPECT_EQ(model.activeListings(), 2);
    EXPECT_EQ(model.waitingListings(), 3u);
    // The three calls are home#1, F1#1 and F2#1.
    ASSERT_TRUE(waitFor([&] { return gate.started().size() == 3; }));
    // The first two run side by side, in either order; the model starts
    // listings on the GUI thread, so a third would already count.
    EXPECT_EQ(model.activeListings(), 2);
    EXPECT_EQ(gate.startedSet(), (std::set<std::string>{"home#1", "F1#1", "F2#1"}));

    // Each end starts the oldest waiting listing.
    gate.release("F2#1");
    // F2 ends first although F1 started earlier; whichever ends, F3 is next because it has waited
    // longest.
    ASSERT_TRUE(waitFor([&] { return gate.started().size() == 4; }));
    EXPECT_EQ(gate.started().back(), "F3#1");
    gate.release("F1#1");
    ASSERT_TRUE(waitFor([&] { return gate.started().size() == 5; }));
    EXPECT_EQ(gate.started().back(), "F4#1");
    gate.release("F3#1");
    ASSERT_TRUE(waitFor([&] { return gate.started().size() == 6; }));
    EXPECT_EQ(gate.started().back(), "F5#1");
    EXPECT_EQ(model.activeListings(), 2);
    gate.release("F4#1");
    gate.release("F5#1");
    ASSERT_TRUE(waitFor([&] { return model.activeListings() == 0; }));
    EXPECT_EQ(rowsOf(model)[1], "  F1 + open");
    EXPECT_EQ(rowsOf(model)[2], "    F1#1 +");
}

TEST_F(FolderTreeTest, AListingThatEndsAfterARefreshIsDropped)
{
    fs::create_directories(home / "Cards");
    GatedLister gate;
    gate.pass(home);
    FolderTreeModel model(options(gate.lister()));
    const GatedLister::ReleaseOnExit release{gate};
    waitForVolumes(model);
    model.toggle(model.roots()[0]);
    ASSERT_TRUE(waitFor([&] { return rowNamed(model, "Cards") != nullptr; }));
    model.toggle(nodeNamed(model, "Cards"));
    // home#1 and Cards#1, the second still blocked.
    ASSERT_TRUE(waitFor([&] { return gate.started().size() == 2; }));

    // Starts Cards#2 while Cards#1 is still running, so two listings of one folder overlap.
    model.refresh(home / "Cards");
    ASSERT_TRUE(waitFor([&] { return gate.started().size() == 3; }));
    gate.release("Cards#1");
    // The count falls from 2 to 1 once the old listing's end has been handled, so the next checks
    // see what became of its result.
    ASSERT_TRUE(waitFor([&] { return model.activeListings() == 1; }));
    EXPECT_EQ(rowNamed(model, "Cards#1"), nullptr);
    // Still loading, because Cards#2 is the listing that counts now.
    EXPECT_TRUE(rowNamed(model, "Cards")->loading);
    gate.release("Cards#2");
    ASSERT_TRUE(waitFor([&] { return rowNamed(model, "Cards#2") != nullptr; }));
    EXPECT_FALSE(rowNamed(model, "Cards")->loading);
}

// A folder that changes while it is expanded keeps showing its subfolders
// while it is listed again: the rows under it do not vanish and come back.
TEST_F(FolderTreeTest, ARefreshKeepsTheShownSubfoldersUntilTheNewListing)
{
    fs::create_directories(home / "Cards");
    GatedLister gate;
    gate.pass(home);
    FolderTreeModel model(options(gate.lister()));
    const GatedLister::ReleaseOnExit release{gate};
    waitForVolumes(model);
    model.toggle(model.roots()[0]);
    ASSERT_TRUE(waitFor([&] { return rowNamed(model, "Cards") != nullptr; }));
    model.toggle(nodeNamed(model, "Cards"));
    ASSERT_TRUE(waitFor([&] { return gate.started().size() == 2; }));
    gate.release("Cards#1");
    ASSERT_TRUE(waitFor([&] { return rowNamed(model, "Cards#1") != nullptr; }));

    model.refresh(home / "Cards");
    ASSERT_TRUE(waitFor([&] { return gate.started().size() == 3; }));
    // The old child stays visible although the folder is loading again.
    EXPECT_NE(rowNamed(model, "Cards#1"), nullptr);
    EXPECT_TRUE(rowNamed(model, "Cards")->loading);
    gate.release("Cards#2");
    ASSERT_TRUE(waitFor([&] { return rowNamed(model, "Cards#2") != nullptr; }));
    // The new listing replaces the old children; it does not add to them.
    EXPECT_EQ(rowNamed(model, "Cards#1"), nullptr);
    EXPECT_FALSE(rowNamed(model, "Cards")->loading);

    // A collapsed folder is forgotten: expanding it lists it afresh.
    model.toggle(nodeNamed(model, "Cards"));
    model.refresh(home / "Cards");
    // Refreshing a collapsed folder starts no listing, so the count stays at 3.
    EXPECT_EQ(gate.started().size(), 3u);
}

TEST_F(FolderTreeTest, CollapseKeepsTheListingAndExpandingListsAgain)
{
    fs::create_directories(home / "Shoot" / "Day 1");
    FolderTreeModel model(options());
    waitForVolumes(model);
    model.toggle(model.roots()[0]);
    ASSERT_TRUE(waitFor([&] { return rowNamed(model, "Shoot") != nullptr; }));
    model.toggle(nodeNamed(model, "Shoot"));
    ASSERT_TRUE(waitFor([&] { return rowNamed(model, "Day 1") != nullptr; }));

    model.toggle(nodeNamed(model, "Shoot"));
    EXPECT_EQ(rowsOf(model)[1], "  Shoot +");
    // Made while "Shoot" is collapsed: it can appear only if expanding lists the folder again.
    fs::create_directories(home / "Shoot" / "Day 2");
    model.toggle(nodeNamed(model, "Shoot"));
    EXPECT_EQ(rowsOf(model)[1], "  Shoot + open ...");
    ASSERT_TRUE(waitFor([&] { return rowNamed(model, "Day 2") != nullptr; }));
    // Index 3 follows Home, Shoot and Day 1.
    EXPECT_EQ(rowsOf(model)[3], "    Day 2 +");
}

// Kernel watches are identified by inode number, so the folder's own inode is looked up and
// compared. False if the folder does not exist.
bool isWatched(const fs::path& folder)
{
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && orvel::test::kernelWatches().contains(info.st_ino);
}

TEST_F(FolderTreeTest, ChangeNoticesListExpandedFoldersAgainAndOnlyForgetCollapsedOnes)
{
    fs::create_directories(home / "Empty");
    // The lister below runs on pool threads while the test thread reads the counts. Both variables
    // are declared before the model, which uses them through the lister.
    std::mutex mutex;
    std::map<std::string, int> listings;
    // The notices' quiet time passes when the test says.
    const auto clock = std::make_shared<orvel::test::SteppedQueueClock>();
    auto watching = options([&](const fs::path& folder) {
        {
            // The lock covers the counter only, so the listing itself runs without it.
            std::lock_guard lock(mutex);
            ++listings[folder.filename().string()];
        }
        return FolderTreeModel::directories(folder);
    });
    watching.watchClock = clock;
    FolderTreeModel model(std::move(watching));
    // Lets the watcher report what it has read, then waits until it has no
    // report left to make: its reports are then in the event queue.
    const auto passQuietTimes = [&] {
        // Waits until a file change has armed the quiet-time timer; advancing the clock earlier
        // would let no time pass for that change.
        clock->waitForTimerIn(DirectoryWatchService::quietTime);
        // Handling one report may arm the timer again, so the clock moves on until no timer is
        // left.
        while (clock->timerArmed()) {
            clock->advance(DirectoryWatchService::quietTime);
            clock->waitUntilIdle();
        }
    };
    const auto listingsOf = [&](const std::string& name) {
        std::lock_guard lock(mutex);
        return listings[name];
    };
    waitForVolumes(model);
    model.toggle(model.roots()[0]);
    // The change below must come after the watch is in place, or no notice would be sent for it.
    ASSERT_TRUE(waitFor([&] { return rowNamed(model, "Empty") != nullptr && isWatched(home); }));

    // An expanded folder: the change notice lists it again.
    fs::create_directories(home / "New Card");
    passQuietTimes();
    ASSERT_TRUE(waitFor([&] { return rowNamed(model, "New Card") != nullptr; }));
    // One listing for the expansion and one for the notice.
    EXPECT_EQ(listingsOf("home"), 2);

    // A notice that arrives once its folder is collapsed only forgets the
    // listing: the disclosure control comes back, nothing is listed.
    model.toggle(nodeNamed(model, "Empty"));
    ASSERT_TRUE(waitFor([&] { return rowsOf(model)[1] == "  Empty open" && isWatched(home / "Empty"); }));
    writeFile(home / "Empty" / "notes.txt", "");
    // The notice waits in the event queue, which only runs from waitFor.
    passQuietTimes();
    // The collapse comes between the queuing of the notice and its delivery.
    model.toggle(nodeNamed(model, "Empty"));
    // The notice has not been delivered: the folder is still remembered as empty and shows no "+".
    EXPECT_EQ(rowsOf(model)[1], "  Empty");
    // waitFor runs the event loop and so delivers the notice. With the listing forgotten, the
    // contents are unknown and "+" returns.
    ASSERT_TRUE(waitFor([&] { return rowsOf(model)[1] == "  Empty +"; }));
    EXPECT_EQ(listingsOf("Empty"), 1);
    EXPECT_EQ(model.activeListings(), 0);
    EXPECT_EQ(model.waitingListings(), 0u);
}

TEST_F(FolderTreeTest, RevealOpensBelowHomeAndOnAVolumeNotUnderComputer)
{
    fs::create_directories(home / "Footage" / "Day 1");
    // The volume's folders do not exist here: they are listed by script.
    const FolderTreeModel::Lister script = [this](const fs::path& folder) -> std::vector<FolderTreeNode> {
        if (folder == "/mnt/data")
            return {{"/mnt/data/Shoot", "Shoot", true}};
        if (folder == "/mnt/data/Shoot")
            return {{"/mnt/data/Shoot/Cards", "Cards", true}};
        if (folder == "/mnt/data/Shoot/Cards")
            return {};
        if (folder.string().starts_with(home.string()))
            return FolderTreeModel::directories(folder);
        // A listing of "/" would end here and set the model's error, so the last check also proves
        // that Computer was never listed.
        throw std::runtime_error("not listed: " + folder.string());
    };
    FolderTreeModel model(options(script));
    waitForVolumes(model);

    // The empty last part gives the path a trailing slash, and it must still match the "Day 1"
    // row.
    model.reveal(home / "Footage" / "Day 1" / "");
    // Each level can open only when its parent's listing has arrived, so the wait is for the last
    // one.
    ASSERT_TRUE(waitFor([&] { return rowNamed(model, "Day 1") && !rowNamed(model, "Day 1")->loading; }));
    EXPECT_EQ(rowsOf(model), (Rows{"Home + open", "  Footage + open", "    Day 1 open", "Computer +",
                                   "Card +", "data +", "USB Stick +"}));

    model.reveal("/mnt/data/Shoot/Cards");
    ASSERT_TRUE(waitFor([&] { return rowNamed(model, "Cards") && !rowNamed(model, "Cards")->loading; }));
    // The path lies below "/" as well as on the volume. The volume's row is opened, Computer stays
    // closed, and what was opened under Home remains open.
    EXPECT_EQ(rowsOf(model),
              (Rows{"Home + open", "  Footage + open", "    Day 1 open", "Computer +", "Card +",
                    "data + open", "  Shoot + open", "    Cards open", "USB Stick +"}));
    EXPECT_TRUE(model.error().isEmpty()) << model.error().toStdString();
}

TEST_F(FolderTreeTest, AFolderThatCannotBeListedGetsNoChildrenAndTheError)
{
    // Home lists a folder that is not there (as when it goes between two
    // listings) and one without permissions; the rest is listed for real.
    fs::create_directories(home / "Locked" / "inside");
    const FolderTreeModel::Lister lister = [this](const fs::path& folder) -> std::vector<FolderTreeNode> {
        if (folder == home)
            return {{home / "Locked", "Locked", true}, {home / "Removed", "Removed", true}};
        return FolderTreeModel::directories(folder);
    };
    FolderTreeModel model(options(lister));
    waitForVolumes(model);
    model.toggle(model.roots()[0]);
    ASSERT_TRUE(waitFor([&] { return rowNamed(model, "Removed") != nullptr; }));

    int errorSignals = 0;
    QObject::connect(&model, &FolderTreeModel::errorChanged, [&] { ++errorSignals; });
    model.toggle(nodeNamed(model, "Removed"));
    ASSERT_TRUE(waitFor([&] { return !rowNamed(model, "Removed")->loading; }));
    // The text after the colon is the system's own message for the failed listing.
    EXPECT_EQ(model.error().toStdString(),
              "The folder \u201cRemoved\u201d couldn\u2019t be listed: No such file or directory.");
    EXPECT_EQ(errorSignals, 1);
    // Shown like an empty folder: open, without "+" and no longer loading.
    EXPECT_EQ(describe(*rowNamed(model, "Removed")), "  Removed open");

    // Without permission to read (root may read anything).
    if (::geteuid() != 0) {
        ::chmod((home / "Locked").c_str(), 0);
        model.toggle(nodeNamed(model, "Locked"));
        // Waits for this particular text, because the error about "Removed" is still set from
        // before.
        ASSERT_TRUE(waitFor([&] { return model.error().contains("Permission denied"); }));
        ::chmod((home / "Locked").c_str(), 0755);
        // The permissions were restored first: without them a user other than root could not
        // delete "Locked/inside" afterwards.
        EXPECT_EQ(rowNamed(model, "inside"), nullptr);
        EXPECT_EQ(describe(*rowNamed(model, "Locked")), "  Locked open");
    }
}

} // namespace
