// Sorting, filtering, searching and selecting what the grid shows.
#include "LibraryTestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>

using namespace orvel;
using namespace orvel::test;
namespace fs = std::filesystem;

namespace {

// Files given only a name share one size and one date, so they tie in every order except by name.
struct FileSpec {
    std::string name;
    std::size_t bytes = 1;
    time_t modified = 1'000'000;
};

// Creates real files in a temporary folder and opens them in a model of its own. The model is
// declared after the folder and is therefore destroyed first, while the files still exist.
struct Browsing {
    TempDir folder;
    std::unique_ptr<LibraryModel> model;

    // `adjust` changes what the listing found, for what files on disk
    // cannot show (a file without a date).
    explicit Browsing(const std::vector<FileSpec>& files,
                      std::function<void(std::vector<LibraryItem>&)> adjust = nullptr)
    {
        application();
        fs::create_directories(folder / "photos");
        for (const auto& file : files) {
            touchFile(folder / "photos" / file.name, file.bytes);
            // The first entry is the access time and the second the modification time. They must
            // be set before the folder is opened, or the listing would find the time of creation.
            const timespec times[2] = {{file.modified, 0}, {file.modified, 0}};
            utimensat(AT_FDCWD, (folder / "photos" / file.name).c_str(), times, 0);
        }
        auto services = testServices(folder);
        // Wraps the real listing and edits its result. The function is captured by value because
        // the model keeps the lister beyond this constructor.
        if (adjust)
            services.lister = [adjust](const fs::path& path, const std::atomic<bool>& cancelled) {
                auto items = LibraryModel::listImages(path, cancelled);
                adjust(items);
                return items;
            };
        // The preferences live inside the temporary folder too, so ratings, favourites and recents
        // start empty for each instance.
        model = std::make_unique<LibraryModel>(folder / "prefs", std::move(services));
        model->openFolder(folder / "photos");
        // Waits until the listing has arrived, so a test can look at the visible items at once.
        EXPECT_TRUE(waitFor([&] { return model->hasListedFolder(); }));
    }
    // An item's ID is its full path as a string, which is why selection takes id() while rating
    // takes url().
    std::string id(const std::string& name) const { return (folder / "photos" / name).string(); }
    fs::path url(const std::string& name) const { return folder / "photos" / name; }
    std::vector<std::string> visible() const { return names(model->visibleItems()); }
    std::set<std::string> selected(std::initializer_list<const char*> list) const
    {
        std::set<std::string> out;
        for (const auto* name : list)
            out.insert(id(name));
        return out;
    }
};

using Names = std::vector<std::string>;

} // namespace

TEST(LibraryBrowsing, SortOrders)
{
    Browsing b({{"IMG_10.jpg", 5, 300}, {"IMG_2.jpg", 9, 100}, {"img_1.jpg", 5, 200}, {"undated.jpg", 1}},
               [](std::vector<LibraryItem>& items) {
                   for (auto& item : items)
                       if (item.name == "undated.jpg")
                           item.modifiedDate.reset();
               });
    // Names compare without case and digits as numbers, so 2 comes before 10. A missing date
    // counts as the oldest, which puts undated.jpg last under newest and first under oldest. Under
    // largest, the two files of 5 bytes fall back to ascending name.
    struct Case {
        LibrarySortOrder order;
        Names expected;
    } cases[] = {
        {LibrarySortOrder::nameAscending, {"img_1.jpg", "IMG_2.jpg", "IMG_10.jpg", "undated.jpg"}},
        {LibrarySortOrder::nameDescending, {"undated.jpg", "IMG_10.jpg", "IMG_2.jpg", "img_1.jpg"}},
        {LibrarySortOrder::newest, {"IMG_10.jpg", "img_1.jpg", "IMG_2.jpg", "undated.jpg"}},
        {LibrarySortOrder::oldest, {"undated.jpg", "IMG_2.jpg", "img_1.jpg", "IMG_10.jpg"}},
        {LibrarySortOrder::largest, {"IMG_2.jpg", "img_1.jpg", "IMG_10.jpg", "undated.jpg"}},
    };
    for (const auto& c : cases) {
        b.model->setSortOrder(c.order);
        EXPECT_EQ(b.visible(), c.expected) << rawValue(c.order);
    }
    // Two files without dates sort by name.
    Browsing twoUndated({{"b.jpg"}, {"a.jpg"}, {"c.jpg", 1, 50}}, [](std::vector<LibraryItem>& items) {
        for (auto& item : items)
            if (item.name != "c.jpg")
                item.modifiedDate.reset();
    });
    twoUndated.model->setSortOrder(LibrarySortOrder::oldest);
    EXPECT_EQ(twoUndated.visible(), (Names{"a.jpg", "b.jpg", "c.jpg"}));

    b.model->setRating(5, {b.url("undated.jpg")});
    // Equal ratings of 3 fall back to name order, so IMG_2 precedes IMG_10. The unrated img_1
    // comes last although its name would sort first.
    b.model->setRating(3, {b.url("IMG_2.jpg"), b.url("IMG_10.jpg")});
    b.model->setSortOrder(LibrarySortOrder::rating);
    EXPECT_EQ(b.visible(), (Names{"undated.jpg", "IMG_2.jpg", "IMG_10.jpg", "img_1.jpg"}));
    // The rating order is already active here, so changing a rating must sort again without
    // another call to setSortOrder.
    b.model->setRating(4, {b.url("IMG_10.jpg")});
    EXPECT_EQ(b.visible(), (Names{"undated.jpg", "IMG_10.jpg", "IMG_2.jpg", "img_1.jpg"})) << "moves up at once";
}

TEST(LibraryBrowsing, NamesThatCompareTheSameKeepPathOrderBothWays)
{
    // The two spellings differ only in case and tie by name. The path then decides, and "A"
    // precedes "a" by character code. Descending order reverses the names but not this tie-break,
    // so A.jpg stays ahead of a.jpg.
    Browsing b({{"a.jpg"}, {"A.jpg"}, {"b.jpg"}});
    EXPECT_EQ(b.visible(), (Names{"A.jpg", "a.jpg", "b.jpg"}));
    b.model->setSortOrder(LibrarySortOrder::nameDescending);
    EXPECT_EQ(b.visible(), (Names{"b.jpg", "A.jpg", "a.jpg"}));
}

TEST(LibraryBrowsing, FiltersAndSearch)
{
    Browsing b({{"a.bmp"}, {"b.jpg"}, {"c.DNG"}, {"x.JPEG"}, {"IMG_0001.JPG"}, {"Café.png"}, {"with blank.tif"},
                {"e.heif"}});
    // Filters go by extension without regard to case, so .jpg, .JPG and .JPEG are one kind. The
    // bitmap has no filter of its own and lands under other.
    struct FilterCase {
        LibraryFileFilter filter;
        Names expected;
    } filters[] = {
        {LibraryFileFilter::other, {"a.bmp"}},
        {LibraryFileFilter::jpeg, {"b.jpg", "IMG_0001.JPG", "x.JPEG"}},
        {LibraryFileFilter::raw, {"c.DNG"}},
        {LibraryFileFilter::heic, {"e.heif"}},
        {LibraryFileFilter::tiff, {"with blank.tif"}},
        {LibraryFileFilter::png, {"Café.png"}},
    };
    for (const auto& c : filters) {
        b.model->setFileFilter(c.filter);
        EXPECT_EQ(b.visible(), c.expected) << rawValue(c.filter);
    }
    // The loop above leaves its last filter set, which would hide everything but the PNG from the
    // searches.
    b.model->setFileFilter(LibraryFileFilter::all);
    // A search ignores case, also for É, but keeps accents apart, so "cafe" finds nothing. A
    // single blank is not trimmed away: it matches the one name that contains a blank.
    struct SearchCase {
        std::string text;
        Names expected;
    } searches[] = {
        {"img", {"IMG_0001.JPG"}},
        {" ", {"with blank.tif"}},
        {"cafe", {}},
        {"CAFÉ", {"Café.png"}},
        {"Cafe\u0301", {"Café.png"}}, // the same text, decomposed
        {"photos", {}},               // never the folder's path
    };
    for (const auto& c : searches) {
        b.model->setSearch(c.text);
        EXPECT_EQ(b.visible(), c.expected) << c.text;
    }
}

TEST(LibraryBrowsing, RatingFilter)
{
    Browsing b({{"a.jpg"}, {"b.jpg"}, {"c.jpg"}, {"d.jpg"}});
    b.model->setRating(3, {b.url("b.jpg")});
    b.model->setRating(5, {b.url("c.jpg")});
    b.model->setRating(2, {b.url("d.jpg")});
    // A filter of 0 shows only unrated files, a positive one is a minimum, so 3 lets in the
    // ratings 3 and 5 but not 2, and -1 shows everything.
    const std::pair<int, Names> cases[] = {
        {0, {"a.jpg"}}, {3, {"b.jpg", "c.jpg"}}, {-1, {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}}};
    for (const auto& [filter, expected] : cases) {
        b.model->setRatingFilter(filter);
        EXPECT_EQ(b.visible(), expected) << filter;
    }
    // Only c.jpg, rated 5, passes this filter, so selecting all selects just that file before its
    // rating drops to 2.
    b.model->setRatingFilter(4);
    b.model->selectAll();
    b.model->setRating(2, {b.url("c.jpg")});
    EXPECT_TRUE(b.visible().empty());
    EXPECT_TRUE(b.model->selectedIDs().empty()) << "lowered below the filter, it leaves the selection too";
}

TEST(LibraryBrowsing, Selection)
{
    Browsing b({{"A.jpg", 10}, {"B.jpg", 20}, {"C.jpg", 30}, {"D.jpg", 40}, {"E.jpg", 50}});
    auto& m = *b.model;
    const auto shift = SelectionModifier::shift, command = SelectionModifier::command;

    m.select(b.id("B.jpg"));
    m.select(b.id("D.jpg"), shift);
    EXPECT_EQ(m.selectedIDs(), b.selected({"B.jpg", "C.jpg", "D.jpg"}));
    // A Shift click replaces the previous range instead of extending it: from the anchor B up to
    // A, so C and D drop out.
    m.select(b.id("A.jpg"), shift);
    EXPECT_EQ(m.selectedIDs(), b.selected({"A.jpg", "B.jpg"})) << "the anchor stays on B";

    m.select(b.id("B.jpg"));
    // A Command click adds D and also moves the anchor there. Shift with Command then adds the
    // range D to E and keeps B, which Shift alone would have dropped.
    m.select(b.id("D.jpg"), command);
    m.select(b.id("E.jpg"), shift | command);
    EXPECT_EQ(m.selectedIDs(), b.selected({"B.jpg", "D.jpg", "E.jpg"}));
    EXPECT_EQ(m.selectedURLs(), (std::vector<fs::path>{b.url("B.jpg"), b.url("D.jpg"), b.url("E.jpg")}));
    EXPECT_EQ(m.selectedByteCount(), 20 + 40 + 50);

    m.select(b.id("C.jpg"));
    // Deselecting with Command leaves the focus and the anchor on C, so the Shift click that
    // follows selects C to E.
    m.select(b.id("C.jpg"), command);
    EXPECT_TRUE(m.selectedIDs().empty());
    EXPECT_EQ(m.focusedID(), b.id("C.jpg"));
    m.select(b.id("E.jpg"), shift);
    EXPECT_EQ(m.selectedIDs(), b.selected({"C.jpg", "D.jpg", "E.jpg"}));
    EXPECT_EQ(m.selectedByteCount(), 30 + 40 + 50);

    m.clearSelection();
    m.select(b.id("C.jpg"), shift);
    EXPECT_EQ(m.selectedIDs(), b.selected({"C.jpg"})) << "Shift without an anchor is a plain click";
    // An ID that is not shown is ignored, and the focus stays where it was.
    m.select("/not/visible.jpg");
    EXPECT_EQ(m.focusedID(), b.id("C.jpg"));

    m.clearSelection();
    // With nothing selected, a step forward starts at the first item and a step backward at the
    // last.
    m.moveSelection(1);
    EXPECT_EQ(m.selectedIDs(), b.selected({"A.jpg"}));
    m.clearSelection();
    m.moveSelection(-1);
    EXPECT_EQ(m.selectedIDs(), b.selected({"E.jpg"}));
    m.select(b.id("D.jpg"));
    // Five steps from D would run past the end, so the move stops at E.
    m.moveSelection(5);
    EXPECT_EQ(m.selectedIDs(), b.selected({"E.jpg"}));
    m.select(b.id("B.jpg"));
    // The last argument extends the selection: the anchor stays on B while the focus steps to C
    // and then D. The plain move afterwards starts from the focus and leaves only E selected.
    m.moveSelection(1, std::nullopt, true);
    m.moveSelection(1, std::nullopt, true);
    EXPECT_EQ(m.selectedIDs(), b.selected({"B.jpg", "C.jpg", "D.jpg"}));
    EXPECT_EQ(m.focusedID(), b.id("D.jpg"));
    m.moveSelection(1);
    EXPECT_EQ(m.selectedIDs(), b.selected({"E.jpg"}));

    m.selectAll();
    EXPECT_EQ(m.selectedIDs().size(), 5u);
    EXPECT_EQ(m.focusedID(), b.id("E.jpg"));
    m.select(b.id("B.jpg"));
    m.select(b.id("D.jpg"), command);
    // Inverting {B, D} among five files gives {A, C, E}, and the focus goes to the first of them.
    m.invertSelection();
    EXPECT_EQ(m.selectedIDs(), b.selected({"A.jpg", "C.jpg", "E.jpg"}));
    EXPECT_EQ(m.focusedID(), b.id("A.jpg"));

    // Filtering away the anchor and focus moves both to the first selected
    // item still shown; relaxing the filter brings nothing back.
    m.setSearch("E");
    EXPECT_EQ(m.selectedIDs(), b.selected({"E.jpg"}));
    EXPECT_EQ(m.focusedID(), b.id("E.jpg"));
    m.setSearch("");
    EXPECT_EQ(m.selectedIDs(), b.selected({"E.jpg"}));
}

TEST(LibraryBrowsing, FavouritesAndRecents)
{
    Browsing b({});
    auto& m = *b.model;
    // Folders are compared in normalised form, so "/a/./b", "/a/b/" and "/a/b" are one favourite,
    // and toggling it again under another spelling removes it.
    m.toggleFavorite("/a/./b");
    m.toggleFavorite("/c");
    EXPECT_TRUE(m.isFavorite("/a/b/"));
    EXPECT_EQ(m.favoriteFolders(), (std::vector<fs::path>{"/a/b", "/c"}));
    m.toggleFavorite("/a/b");
    EXPECT_EQ(m.favoriteFolders(), std::vector<fs::path>{"/c"});
    // The single recent folder is the one that the constructor opened. It is removed through a
    // path ending in ".", so recents are matched in normalised form as well.
    ASSERT_EQ(m.recentFolders().size(), 1u);
    m.removeRecent(b.folder / "photos" / ".");
    EXPECT_TRUE(m.recentFolders().empty());
}
