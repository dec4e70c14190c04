#include "LibraryTestSupport.h"

#include "OrvelVideo/library/LibraryRecords.h"
#include "tests/support/ManualModelClock.h"

#include <sys/stat.h>

using namespace orvel;
using namespace orvel::test;
namespace fs = std::filesystem;

namespace {

const std::string validFile =
    R"({"version":1,"favorites":["/f/a","","/f/./b"],"recent":["/r/1"],"ratings":{"/p/x.jpg":3},)"
    R"("sort":"Highest Rated","fileFilter":"RAW","ratingFilter":2,"lastFolder":"/l/./m"})";

// A model reading `text` as its preferences file (none: no file), timing
// its writes on `clock` (none: the system clock).
std::unique_ptr<LibraryModel> modelReading(const TempDir& folder, const std::optional<std::string>& text,
                                           std::shared_ptr<ModelClock> clock = nullptr)
{
    application();
    fs::create_directories(folder / "prefs" / "Library");
    if (text)
        writeFile(folder / "prefs" / "Library" / "preferences.json", *text);
    auto services = testServices(folder);
    services.clock = std::move(clock);
    return std::make_unique<LibraryModel>(folder / "prefs", std::move(services));
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    text.replace(text.find(from), from.size(), to);
    return text;
}

} // namespace

TEST(LibraryRecords, MenusAndDimensions)
{
    EXPECT_EQ(rawValue(LibrarySortOrder::nameAscending), "Name A\u2013Z");
    EXPECT_EQ(librarySortOrder("Largest First"), LibrarySortOrder::largest);
    EXPECT_EQ(librarySortOrder("Name A-Z"), std::nullopt);
    EXPECT_EQ(libraryFileFilter("Other Formats"), LibraryFileFilter::other);
    EXPECT_EQ(libraryFileFilter("raw"), std::nullopt);
    for (const auto order : allLibrarySortOrders)
        EXPECT_EQ(librarySortOrder(rawValue(order)), order);
    for (const auto filter : allLibraryFileFilters)
        EXPECT_EQ(libraryFileFilter(rawValue(filter)), filter);

    LibraryItem item;
    item.pixelWidth = 6000;
    EXPECT_EQ(item.dimensionsText(), "Dimensions pending");
    item.pixelHeight = 4000;
    EXPECT_EQ(item.dimensionsText(), "6000 \u00D7 4000");
}

TEST(LibraryPreferences, FilesThatAreNotReadLeaveTheFreshValues)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"version 2", replaced(validFile, R"("version":1)", R"("version":2)")},
        {"hyphen in the sort", replaced(validFile, "Highest Rated", "Name A-Z")},
        {"missing key", replaced(validFile, R"("recent":["/r/1"],)", "")},
        {"wrong type", replaced(validFile, R"("ratingFilter":2)", R"("ratingFilter":"2")")},
        {"fractional rating", replaced(validFile, R"(":3})", R"(":3.5})")},
        {"not JSON", "{\"version\":1,"},
        {"array", "[]"},
    };
    for (const auto& [name, text] : cases) {
        TempDir folder;
        const auto model = modelReading(folder, text);
        EXPECT_TRUE(model->favoriteFolders().empty()) << name;
        EXPECT_TRUE(model->ratings().empty()) << name;
        EXPECT_EQ(model->sortOrder(), LibrarySortOrder::nameAscending) << name;
        EXPECT_EQ(model->ratingFilter(), -1) << name;
        EXPECT_FALSE(model->lastFolderURL()) << name;
    }
}

TEST(LibraryPreferences, ReadingRepairsPathsRatingsAndFilters)
{
    std::string many = R"({"version":1,"favorites":[)";
    for (int i = 0; i < 20; ++i)
        many += (i ? "," : "") + std::string("\"/fav/") + std::to_string(i) + "\"";
    many += R"(],"recent":[)";
    for (int i = 0; i < 20; ++i)
        many += (i ? "," : "") + std::string("\"/recent/") + std::to_string(i) + "\"";
    many += R"(],"ratings":{"/a.jpg":3,"/b.jpg":0,"/c.jpg":7,"":4},"sort":"Name A–Z",)"
            R"("fileFilter":"All Images","ratingFilter":9,"extra":true})";
    {
        TempDir folder;
        const auto model = modelReading(folder, many);
        EXPECT_EQ(model->favoriteFolders().size(), 20u);
        ASSERT_EQ(model->recentFolders().size(), 12u);
        EXPECT_EQ(model->recentFolders().back(), "/recent/11");
        EXPECT_EQ(model->ratings(), (std::map<std::string, std::int64_t>{{"/a.jpg", 3}}));
        EXPECT_EQ(model->ratingFilter(), -1);
        EXPECT_FALSE(model->lastFolderURL()) << "no lastFolder key";
    }
    {
        TempDir folder;
        const auto model = modelReading(folder, validFile);
        EXPECT_EQ(model->favoriteFolders(), (std::vector<fs::path>{"/f/a", "/f/b"}));
        EXPECT_EQ(model->sortOrder(), LibrarySortOrder::rating);
        EXPECT_EQ(model->fileFilter(), LibraryFileFilter::raw);
        EXPECT_EQ(model->ratingFilter(), 2);
        EXPECT_EQ(model->lastFolderURL(), fs::path("/l/m"));
        model->flushPreferences();
        // Applying the file scheduled no write.
        EXPECT_EQ(readFile(folder / "prefs" / "Library" / "preferences.json"), validFile);
    }
}

TEST(LibraryPreferences, WritesCompactInFieldOrderOnceAfterABurst)
{
    TempDir folder;
    const auto clock = std::make_shared<ManualClock>();
    const auto model = modelReading(folder, std::nullopt, clock);
    const auto file = folder / "prefs" / "Library" / "preferences.json";
    fs::remove_all(folder / "prefs");
    model->setRating(2, {"/p/a.jpg"});
    clock->advance(std::chrono::milliseconds(80));
    model->setRating(7, {"/p/./b.jpg"});
    clock->advance(std::chrono::milliseconds(80));
    model->toggleFavorite("/fav/one/");
    clock->advance(std::chrono::milliseconds(LibraryModel::preferenceWriteDelayMs - 1));
    EXPECT_EQ(clock->fired, 0) << "written before 0.2 s of quiet";
    EXPECT_FALSE(fs::exists(file));
    clock->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(clock->fired, 1) << "one write for the burst";
    ASSERT_TRUE(waitFor([&] { return fs::exists(file); }));
    EXPECT_EQ(readFile(file), R"({"version":1,"favorites":["/fav/one"],"recent":[],)"
                              R"("ratings":{"/p/a.jpg":2,"/p/b.jpg":5},"sort":"Name A–Z",)"
                              R"("fileFilter":"All Images","ratingFilter":-1})");
    EXPECT_EQ(model->rating("/p/b.jpg"), 5);
    model->setRating(-2, {"/p/a.jpg"});
    model->setFileFilter(LibraryFileFilter::png);
    model->flushPreferences();
    EXPECT_NE(readFile(file).find(R"("ratings":{"/p/b.jpg":5},"sort":"Name A–Z","fileFilter":"PNG")"),
              std::string::npos);
}

TEST(LibraryPreferences, AnUnreadableFileIsSetAsideBeforeTheFirstSave)
{
    TempDir folder;
    const std::string damaged = replaced(validFile, "}", "}\x01");
    const auto model = modelReading(folder, damaged);
    model->setRating(4, {"/p/new.jpg"});
    model->flushPreferences();
    const auto library = folder / "prefs" / "Library";
    std::vector<std::string> aside;
    for (const auto& entry : fs::directory_iterator(library))
        if (entry.path().extension() == ".bad")
            aside.push_back(readFile(entry.path()));
    EXPECT_EQ(aside, std::vector<std::string>{damaged});
    EXPECT_NE(readFile(library / "preferences.json").find("/p/new.jpg"), std::string::npos);
}

TEST(LibraryPreferences, AFailedWriteSaysSoAndTheDestructorFlushes)
{
    TempDir folder;
    {
        const auto model = modelReading(folder, std::nullopt);
        fs::remove_all(folder / "prefs" / "Library");
        // A file where the settings folder must be.
        writeFile(folder / "prefs" / "Library", "in the way");
        model->setRating(3, {"/p/a.jpg"});
        ASSERT_TRUE(waitFor([&] { return model->error().has_value(); }));
        EXPECT_EQ(model->error()->rfind("Library settings could not be saved. ", 0), 0u) << *model->error();
        fs::remove(folder / "prefs" / "Library");
        model->setRating(5, {"/p/last.jpg"});
    }
    // Set just before the model went, and still on disk.
    EXPECT_NE(readFile(folder / "prefs" / "Library" / "preferences.json").find(R"("/p/last.jpg":5)"),
              std::string::npos);
}
