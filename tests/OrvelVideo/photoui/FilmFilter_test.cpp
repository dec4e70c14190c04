/*
 * Tests what the film browser lists and which listed items count as on screen. A fixed catalogue
 * goes through visiblePresets and categories with different filters, and results are compared by
 * id. The tracker tests then cover two separate steps: range turns a scroll position into item
 * indexes, and update turns successive sets of items into appear and disappear calls.
 */
#include "OrvelVideo/photoui/FilmFilter.h"
#include "OrvelVideo/photoui/VisibilityTracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvel {
namespace {

// Fills in the fields the filter tests do not vary, so a catalogue entry shows just its id, name
// and collection.
PresetItem preset(std::string id, std::string name, std::string category = "Color Negative")
{
    return {std::move(id), std::move(name), std::move(category), "", std::nullopt};
}

std::vector<std::string> ids(const std::vector<PresetItem>& items)
{
    std::vector<std::string> out;
    for (const auto& item : items)
        out.push_back(item.id);
    return out;
}

// The order of entries matters: p1 and p5 are both named "beta", and the expected lists rely on p1
// standing first. "original" sits in the middle, so its place at the top of a result must come
// from the sorting.
const std::vector<PresetItem> catalogue = {
    preset("p1", "beta"),
    preset("p2", "Zeta", "Black & White"),
    preset("original", "Original", "Color Negative"),
    preset("p3", "alpha"),
    preset("p4", "\u00c9toile"), // É as one code point
    preset("p5", "beta", "Color Positive"),
    preset("p6", "Kodak 400 Gold"),
    preset("p7", "E\u0301cran"), // É decomposed: sorts as É
    preset("p8", "Gold"),
};

TEST(VisiblePresetsTest, FiltersAndOrdersAsTheBrowserShows)
{
    struct Case {
        const char* what;
        FilmFilter filter;
        std::set<std::string> favourites;
        std::vector<std::string> expected;
    };
    auto filter = [](QString search, QString category, bool ascending, bool favourites) {
        FilmFilter f;
        f.search = std::move(search);
        f.category = std::move(category);
        f.sortAscending = ascending;
        f.favoritesOnly = favourites;
        return f;
    };
    // This category name switches the collection filter off; other names must match a preset's
    // collection exactly, including case.
    const QString all = QStringLiteral("All Films");
    // Descending is not the ascending list reversed: "original" stays first, and p1 still precedes
    // p5 because equal names keep the catalogue order. Search ignores case but not accents or
    // spaces, so "etoile" finds nothing and a single space finds just "Kodak 400 Gold".
    const Case cases[] = {
        // Upper case before lower case, accented after ASCII, equal names in
        // model order, "original" first.
        {"everything ascending", filter({}, all, true, false), {},
         {"original", "p8", "p6", "p2", "p3", "p1", "p5", "p7", "p4"}},
        {"everything descending", filter({}, all, false, false), {},
         {"original", "p4", "p7", "p1", "p5", "p3", "p2", "p6", "p8"}},
        {"lower-case search finds mixed case", filter(QStringLiteral("gold"), all, true, false), {},
         {"p8", "p6"}},
        {"a trailing space is part of the search", filter(QStringLiteral("kodak "), all, true, false), {},
         {"p6"}},
        {"spaces only keep names with spaces", filter(QStringLiteral(" "), all, true, false), {}, {"p6"}},
        {"diacritics count", filter(QStringLiteral("etoile"), all, true, false), {}, {}},
        {"collection compared exactly", filter({}, QStringLiteral("color positive"), true, false), {}, {}},
        {"collection", filter({}, QStringLiteral("Color Positive"), true, false), {}, {"p5"}},
        {"favourites without any", filter({}, all, true, true), {}, {}},
        {"favourites", filter({}, all, true, true), {"p5", "p3", "original"}, {"original", "p3", "p5"}},
        {"a collection no preset has", filter({}, QStringLiteral("Gone"), true, false), {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(filmbrowser::visiblePresets(catalogue, c.favourites, c.filter)), c.expected) << c.what;
}

TEST(VisiblePresetsTest, CategoriesListEachCollectionOnceAfterAllFilms)
{
    // The collections come out sorted, not in catalogue order, where "Color Negative" is met
    // before "Black & White".
    std::vector<QString> expected = {QStringLiteral("All Films"), QStringLiteral("Black & White"),
                                     QStringLiteral("Color Negative"), QStringLiteral("Color Positive")};
    EXPECT_EQ(filmbrowser::categories(catalogue), expected);
    EXPECT_EQ(filmbrowser::categories({}), std::vector<QString>{QStringLiteral("All Films")});
    // Only a preset's own "All Films" collection lists it a second time.
    std::vector<QString> twice = {QStringLiteral("All Films"), QStringLiteral("All Films"),
                                  QStringLiteral("Zed")};
    EXPECT_EQ(filmbrowser::categories({preset("a", "A", "Zed"), preset("b", "B", "All Films")}), twice);
}

TEST(VisibilityTrackerTest, AppearancesAndDisappearancesComeInPairs)
{
    std::vector<std::string> log;
    VisibilityTracker<int> tracker([&](const std::string& key, const int& v) { log.push_back("+" + key + std::to_string(v)); },
                                   [&](const std::string& key, const int& v) { log.push_back("-" + key + std::to_string(v)); });
    tracker.update({{"a", 1}, {"b", 2}});
    // Disappearances are reported before appearances: going from {a, b} to {b, c} logs -a1, then
    // +c3, and says nothing of b. The identical update that follows logs nothing, and clear()
    // reports what is still live.
    tracker.update({{"b", 2}, {"c", 3}});
    tracker.update({{"b", 2}, {"c", 3}});
    tracker.clear();
    EXPECT_EQ(log, (std::vector<std::string>{"+a1", "+b2", "-a1", "+c3", "-b2", "-c3"}));
    EXPECT_TRUE(tracker.live().empty());
}

TEST(VisibilityTrackerTest, RangeCoversWhatMeetsTheVisibleStretch)
{
    struct Case {
        double offset, length, margin;
        std::size_t count;
        std::pair<std::size_t, std::size_t> expected;
    };
    // Items at 6 + 96 i, 90 long.
    const Case cases[] = {
        {0, 300, 0, 100, {0, 4}},     // 0..3 meet [0, 300]; 4 starts at 390
        {96, 300, 0, 100, {1, 5}},    // item 0 ends at 96: not shown
        {96, 300, 96, 100, {0, 6}},   // one pitch of margin each side
        {0, 300, 0, 2, {0, 2}},       // fewer items than room
        {0, 0, 0, 10, {0, 0}},        // nothing visible
        {10000, 300, 0, 10, {0, 0}},  // scrolled past the end
        {0, 300, 0, 0, {0, 0}},
    };
    // The result is a half-open index pair. With offset 96 and length 300 the stretch ends at 396;
    // item 0 ends at 6 + 90 = 96 and merely touches it, while item 4 starts at 390, giving {1, 5}.
    // An empty result is {0, 0}, also past the end.
    for (const Case& c : cases)
        EXPECT_EQ(VisibilityTracker<int>::range(c.offset, c.length, 6, 96, 90, c.count, c.margin), c.expected)
            << c.offset << " " << c.length << " " << c.margin;
}

} // namespace
} // namespace orvel
