/*
 * Drives ImageEditStore and the series reader and writer in temporary directories, comparing what
 * they answer with the files they leave behind. Saving is asynchronous, so a helper turns the
 * completion callback into a blocking call, after which a test may inspect the directory. Opening
 * a second store on the same directory separates what is on disk from what a session remembers.
 * Other helpers reach beneath the store's interface, through file numbers and timestamps, to tell
 * a cached read or a skipped write from a real one. The photograph paths are only text here; no
 * such photographs are created.
 */
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/Sha256.h"
#include "OrvelVideo/photomodel/ImageEditStore.h"
#include "PhotoModelFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <future>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

using nlohmann::json;
using orvel::EditRecipe;
using orvel::FilmProfilePackage;
using orvel::ImageEditStore;
using orvel::SavedImageSeries;
using orvel::StoredImageEdit;
using orvel::ToolID;
using orvel::Uuid;
using orvel::test::package;
using orvel::test::readFile;
using orvel::test::recipeUsing;
using orvel::test::TempDir;
using orvel::test::writeFile;
namespace fs = std::filesystem;

namespace {

// Saves and waits; answers the completion's error text, "" for success.
std::string save(ImageEditStore& store, const fs::path& url, const EditRecipe& recipe,
                 std::vector<FilmProfilePackage> profiles = {}, std::optional<bool> edited = std::nullopt)
{
    std::promise<std::string> outcome;
    // The callback holds references to locals of this function, which stays valid only because the
    // function does not return before the promise is fulfilled.
    store.save(url, recipe, std::move(profiles), edited, [&](std::exception_ptr error) {
        try {
            if (error)
                std::rethrow_exception(error);
            outcome.set_value("");
        } catch (const std::exception& failure) {
            outcome.set_value(failure.what());
        }
    });
    // Taking the future after the save has started loses nothing: the promise keeps a value that
    // was set earlier. A completion that never ran would block here for good.
    return outcome.get_future().get();
}

// Enabling one tool is enough to differ from the initial recipe, so a save without a flag marks
// the photograph as edited.
EditRecipe edited()
{
    auto recipe = EditRecipe::initial();
    recipe.state(ToolID::grain)->enabled = true;
    return recipe;
}

fs::path profileFile(const TempDir& dir, const Uuid& id)
{
    return dir / "Profiles" / (id.text() + ".orvelprofile");
}

// Answers "" whenever load does not throw, which covers a photograph without a record as well as
// one that loaded.
std::string loadError(ImageEditStore& store, const fs::path& url)
{
    try {
        store.load(url);
    } catch (const std::exception& failure) {
        return failure.what();
    }
    return "";
}

// A file replaced by a new one gets another inode, while a file written in place keeps its own.
// The zeroed struct makes a missing file answer 0.
ino_t inodeOf(const fs::path& path)
{
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_ino;
}

// Overwrites the file in place with as many spaces, keeping its size and
// modification time, so only a store that reads it again notices.
void spoilKeepingStamp(const fs::path& path)
{
    // The times must be taken before the write, which moves the modification time; futimens puts
    // them back afterwards.
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // Without O_TRUNC or a rename the file keeps its inode and length, so those parts of a stamp
    // stay equal too.
    const int fd = ::open(path.c_str(), O_WRONLY);
    const std::string spaces(static_cast<std::size_t>(info.st_size), ' ');
    ASSERT_EQ(::write(fd, spaces.data(), spaces.size()), static_cast<ssize_t>(spaces.size()));
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ::futimens(fd, times);
    ::close(fd);
}

// Looks only at the top level of the directory, where the index and the records live, and answers
// in no particular order.
std::vector<fs::path> setAside(const TempDir& dir)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        if (entry.path().extension() == ".bad")
            found.push_back(entry.path());
    return found;
}

} // namespace

TEST(ImageEditStore, SavedRecordsAndIndexReadBackAsStoredJson)
{
    TempDir dir;
    const auto film = package(0.25f);
    const auto unused = package(0.5f);
    const fs::path photo = "/photos/roll/one.jpg";
    {
        ImageEditStore store(dir.path());
        // Opening a store writes no index; the first successful save does.
        ASSERT_FALSE(fs::exists(dir.path() / "index.json"));
        // Both packages are offered but the recipe names only film, so only that one may reach the
        // Profiles directory.
        ASSERT_EQ(save(store, photo, recipeUsing(film), {unused, film}), "");
        EXPECT_EQ(store.editedPaths(), std::set<std::string>{photo.string()});
    }
    const auto record =
        json::parse(readFile(dir / (orvel::hexString(orvel::sha256(photo.string())) + ".json")));
    EXPECT_EQ(record["version"], 1);
    EXPECT_EQ(record["sourcePath"], photo.string());
    EXPECT_EQ(record["profileIDs"], json::array({film.identifier.text()}));
    EXPECT_EQ(record["recipe"].get<EditRecipe>(), recipeUsing(film));
    EXPECT_EQ(json::parse(readFile(dir / "index.json")), json::array({photo.string()}));
    EXPECT_TRUE(fs::exists(profileFile(dir, film.identifier)));
    EXPECT_FALSE(fs::exists(profileFile(dir, unused.identifier)));

    ImageEditStore reopened(dir.path());
    EXPECT_EQ(reopened.editedPaths(), std::set<std::string>{photo.string()});
    // The path is normalised before it is hashed: this spelling reduces to /photos/roll/one.jpg
    // and so finds the same record.
    const auto loaded = reopened.load("/photos/elsewhere/../roll/./one.jpg");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->first.profileIDs, std::vector<Uuid>{film.identifier});
    ASSERT_EQ(loaded->second.size(), 1u);
    EXPECT_EQ(loaded->second[0].normal.rgba(), film.normal.rgba());
    // A photograph without a record is an empty answer, not an error.
    EXPECT_FALSE(reopened.load("/photos/roll/two.jpg"));
}

TEST(ImageEditStore, EditedMarkFollowsTheFlagOrTheInitialRecipe)
{
    const struct {
        // An explicit flag wins over the recipe; when it is empty, the mark depends on whether the
        // recipe differs from the initial one. In the third case an edited recipe saved with false
        // stays unmarked.
        std::optional<bool> flag;
        bool initialRecipe;
        bool marked;
    } cases[] = {
        {std::nullopt, true, false},
        {std::nullopt, false, true},
        {false, false, false},
        {true, true, true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        ImageEditStore store(dir.path());
        // Marks the path first, so the unmarked cases prove that a later save removes the mark
        // rather than merely not adding it.
        ASSERT_EQ(save(store, "/p/a.jpg", edited(), {}, true), "");
        ASSERT_EQ(save(store, "/p/a.jpg", c.initialRecipe ? EditRecipe::initial() : edited(), {}, c.flag),
                  "");
        EXPECT_EQ(store.editedPaths().count("/p/a.jpg"), c.marked ? 1u : 0u);
        const auto loaded = store.load("/p/a.jpg");
        ASSERT_TRUE(loaded) << "the record stays either way";
        EXPECT_EQ(loaded->first.recipe, c.initialRecipe ? EditRecipe::initial() : edited());
    }
}

TEST(ImageEditStore, RefusedSavesAndLoadsNameTheirReason)
{
    TempDir dir;
    ImageEditStore store(dir.path());
    auto invalid = edited();
    invalid.state(ToolID::grain)->values["amount"] = 1000;
    EXPECT_EQ(save(store, "/p/a.jpg", invalid), "Film Grain: Amount is outside its supported range");
    // Validation comes before any write, so a refused recipe leaves neither an index nor a mark.
    EXPECT_FALSE(fs::exists(dir.path() / "index.json"));
    EXPECT_TRUE(store.editedPaths().empty());

    // A record copied under another photograph's name.
    ASSERT_EQ(save(store, "/p/a.jpg", edited()), "");
    // The copied record still names /p/a.jpg as its source, which does not match the path it is
    // now looked up by.
    fs::copy_file(dir / ImageEditStore::recordName("/p/a.jpg"), dir / ImageEditStore::recordName("/p/b.jpg"));
    EXPECT_EQ(loadError(store, "/p/b.jpg"), "Unsupported saved image settings");

    // Another version, and a FIFO in place of a record, which is refused
    // without waiting for a writer.
    auto record = json::parse(readFile(dir / ImageEditStore::recordName("/p/a.jpg")));
    record["version"] = 2;
    writeFile(dir / ImageEditStore::recordName("/p/c.jpg"), record.dump());
    record["version"] = 1;
    record["sourcePath"] = "/p/c.jpg";
    record["profileIDs"] = json::array({"../../x"});
    writeFile(dir / ImageEditStore::recordName("/p/d.jpg"), record.dump());
    EXPECT_EQ(loadError(store, "/p/c.jpg"), "Unsupported saved image settings");
    EXPECT_NE(loadError(store, "/p/d.jpg"), "");
    ASSERT_EQ(::mkfifo((dir / ImageEditStore::recordName("/p/e.jpg")).c_str(), 0600), 0);
    EXPECT_NE(loadError(store, "/p/e.jpg").find("not a regular file"), std::string::npos);

    // The store refuses to wait on itself.
    std::promise<std::string> fromWorker;
    store.save("/p/a.jpg", edited(), {}, std::nullopt, [&](std::exception_ptr) {
        try {
            // Completions run on the store's own worker, and editedPaths waits for that worker.
            // Waiting here could never finish, so the store throws logic_error instead.
            store.editedPaths();
            fromWorker.set_value("");
        } catch (const std::logic_error& error) {
            fromWorker.set_value(error.what());
        }
    });
    EXPECT_NE(fromWorker.get_future().get(), "");
}

TEST(ImageEditStore, PackagesAreWrittenOnceAndReadThroughAStampedCache)
{
    TempDir dir;
    ImageEditStore store(dir.path());
    std::vector<FilmProfilePackage> films;
    for (int i = 0; i < 5; ++i) {
        // Levels 0.1 to 0.5 give five packages with different content, each under its own random
        // identifier.
        films.push_back(package(0.1f * static_cast<float>(i + 1)));
        ASSERT_EQ(save(store, "/p/" + std::to_string(i) + ".jpg", recipeUsing(films.back()), {films.back()}),
                  "");
    }
    // The same unchanged package for a second photograph is not rewritten.
    const auto inode = inodeOf(profileFile(dir, films[0].identifier));
    ASSERT_EQ(save(store, "/p/again.jpg", recipeUsing(films[0]), {films[0]}), "");
    EXPECT_EQ(inodeOf(profileFile(dir, films[0].identifier)), inode);

    // Four packages stay cached, least recently used out first: load 0..3,
    // touch 0, load 4, which evicts 1.
    for (int i : {0, 1, 2, 3, 0, 4})
        ASSERT_TRUE(store.load("/p/" + std::to_string(i) + ".jpg"));
    spoilKeepingStamp(profileFile(dir, films[0].identifier));
    spoilKeepingStamp(profileFile(dir, films[1].identifier));
    // Package 0 is now only spaces on disk, yet it loads because its stamp still matches the
    // cached copy. Package 1 has left the cache, so its spoiled file is read and fails to parse.
    EXPECT_EQ(loadError(store, "/p/0.jpg"), "");
    EXPECT_NE(loadError(store, "/p/1.jpg"), "");

    // A replaced file (new file number) is read again; a deleted one fails.
    auto changed = films[2];
    changed.normal = package(0.9f).normal;
    changed.save(profileFile(dir, films[2].identifier));
    const auto reloaded = store.load("/p/2.jpg");
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->second[0].normal.rgba(), changed.normal.rgba());
    // Package 3 is still cached, but a cached copy counts only while its file exists to be
    // compared with.
    fs::remove(profileFile(dir, films[3].identifier));
    EXPECT_NE(loadError(store, "/p/3.jpg"), "");
    // Saving that photograph again writes its package again.
    ASSERT_EQ(save(store, "/p/3.jpg", recipeUsing(films[3]), {films[3]}), "");
    EXPECT_EQ(loadError(store, "/p/3.jpg"), "");
    // A package of another format version is refused with its reader's words.
    auto newer = json::parse(readFile(profileFile(dir, films[4].identifier)));
    // Package 4 is cached as well, so the refusal also shows that a rewritten file is read again.
    newer["formatVersion"] = 2;
    writeFile(profileFile(dir, films[4].identifier), newer.dump());
    EXPECT_EQ(loadError(store, "/p/4.jpg"), "Эта версия пакета профиля пока не поддерживается.");
}

TEST(ImageEditStore, AnotherPackageUnderAUsedIdentifierIsStoredUnderANewOne)
{
    TempDir dir;
    const auto original = package(0.2f, "Stock");
    // The copy keeps the identifier and title; only the normal table differs, so nothing but
    // content can tell the two apart.
    auto newcomer = original;
    newcomer.normal = package(0.7f, "Stock").normal;
    {
        ImageEditStore store(dir.path());
        ASSERT_EQ(save(store, "/p/a.jpg", recipeUsing(original), {original}), "");
    }
    const auto originalBytes = readFile(profileFile(dir, original.identifier));
    // A new session (nothing remembered) and the same session again.
    ImageEditStore store(dir.path());
    // This store did not write the original, so it can notice the clash only from the file on
    // disk. The second save must then arrive at the identifier chosen by the first.
    ASSERT_EQ(save(store, "/p/b.jpg", recipeUsing(newcomer), {newcomer}), "");
    ASSERT_EQ(save(store, "/p/c.jpg", recipeUsing(newcomer), {newcomer}), "");
    EXPECT_EQ(readFile(profileFile(dir, original.identifier)), originalBytes);

    const auto a = store.load("/p/a.jpg");
    const auto b = store.load("/p/b.jpg");
    const auto c = store.load("/p/c.jpg");
    EXPECT_EQ(a->second[0].normal.rgba(), original.normal.rgba());
    ASSERT_EQ(b->first.profileIDs.size(), 1u);
    // The new identifier has to appear in three places together: the record's profileIDs, the
    // recipe's film option and the package itself. If one kept the old identifier, the photograph
    // would point at the original film.
    const auto renamed = b->first.profileIDs[0];
    EXPECT_NE(renamed, original.identifier);
    EXPECT_EQ(b->first.recipe.option(ToolID::film, "profileID"), renamed.text());
    EXPECT_EQ(b->second[0].identifier, renamed);
    EXPECT_EQ(b->second[0].normal.rgba(), newcomer.normal.rgba());
    EXPECT_EQ(c->first.profileIDs, std::vector<Uuid>{renamed}) << "one new identifier for one newcomer";
}

TEST(ImageEditStore, FilesThatCouldNotBeReadAreSetAsideNotReplaced)
{
    TempDir dir;
    // Cut-off JSON, as is the record below, so neither file can be parsed.
    writeFile(dir / "index.json", "[\"/p/old.jpg\", 3");
    const std::string brokenRecord = "{\"version\": 1, \"sourcePath\": \"/p/a.jpg\"";
    writeFile(dir / ImageEditStore::recordName("/p/a.jpg"), brokenRecord);

    ImageEditStore store(dir.path());
    // An unreadable index counts as empty and does not stop the store from opening.
    EXPECT_TRUE(store.editedPaths().empty());
    EXPECT_NE(loadError(store, "/p/a.jpg"), "");
    ASSERT_EQ(save(store, "/p/a.jpg", edited()), "");

    std::vector<std::string> keptAside;
    for (const auto& file : setAside(dir))
        keptAside.push_back(readFile(file));
    // Directory order is unspecified, so the contents are sorted; '[' comes before '{', which puts
    // the index text first.
    std::sort(keptAside.begin(), keptAside.end());
    EXPECT_EQ(keptAside, (std::vector<std::string>{"[\"/p/old.jpg\", 3", brokenRecord}));
    // The new index starts from nothing: /p/old.jpg survives only in the file set aside.
    EXPECT_EQ(json::parse(readFile(dir / "index.json")), json::array({"/p/a.jpg"}));
    EXPECT_TRUE(store.load("/p/a.jpg"));

    // The next save finds its own files and sets nothing more aside.
    ASSERT_EQ(save(store, "/p/a.jpg", edited()), "");
    EXPECT_EQ(setAside(dir).size(), 2u);
}

TEST(ImageEditStore, SeriesFilesRoundTripAndAreAcceptedOnlyWhole)
{
    TempDir dir;
    const auto film = package(0.3f);
    SavedImageSeries series;
    series.name = "Roll";
    // One image uses the film and the other uses none, so the check below sees both kinds.
    series.images = {StoredImageEdit{1, "/p/a.jpg", recipeUsing(film), {film.identifier}},
                     StoredImageEdit{1, "/p/b.jpg", EditRecipe::initial(), {}}};
    series.importedProfiles = {film};
    orvel::writeSavedImageSeries(series, dir / "Roll.orvelseries");

    const auto document = json::parse(readFile(dir / "Roll.orvelseries"));
    EXPECT_EQ(document["version"], 1);
    EXPECT_EQ(document["name"], "Roll");
    EXPECT_EQ(document["images"][0]["sourcePath"], "/p/a.jpg");
    EXPECT_EQ(document["importedProfiles"][0]["identifier"], film.identifier.text());

    int checks = 0;
    const auto read = orvel::readSavedImageSeries(
        dir / "Roll.orvelseries", [&](const EditRecipe&, const std::vector<FilmProfilePackage>& embedded) {
            // The check runs once for each image and gets the packages of the whole series, hence
            // a size of 1 even for the image without a film.
            ++checks;
            EXPECT_EQ(embedded.size(), 1u);
        });
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(read.images, series.images);
    EXPECT_EQ(read.importedProfiles[0].normal.rgba(), film.normal.rgba());

    // Takes the document by value, writes it out and answers the reader's error text, or "" if it
    // was accepted. An empty check accepts any recipe.
    const auto failure = [&](json changed, std::function<void(const EditRecipe&)> check = {}) -> std::string {
        writeFile(dir / "changed.orvelseries", changed.dump());
        try {
            orvel::readSavedImageSeries(
                dir / "changed.orvelseries",
                [&](const EditRecipe& recipe, const std::vector<FilmProfilePackage>&) {
                    if (check)
                        check(recipe);
                });
        } catch (const std::exception& error) {
            return error.what();
        }
        return "";
    };
    // Each variant changes one field of a document that was just read successfully, so its error
    // can come only from that field.
    auto version2 = document;
    version2["version"] = 2;
    auto empty = document;
    empty["images"] = json::array();
    auto unnamed = document;
    // Only the second entry is spoiled; one bad entry refuses the whole series.
    unnamed["images"][1]["sourcePath"] = "";
    auto entryVersion = document;
    entryVersion["images"][0]["version"] = 2;
    EXPECT_EQ(failure(version2), "Unsupported or empty image series");
    EXPECT_EQ(failure(empty), "Unsupported or empty image series");
    EXPECT_EQ(failure(unnamed), "Invalid image series entry");
    EXPECT_EQ(failure(entryVersion), "Invalid image series entry");
    // The document itself is valid here, so this shows that an exception from the caller's check
    // leaves the reader with its message unchanged.
    EXPECT_EQ(failure(document, [](const EditRecipe&) { throw orvel::RenderError("Missing film profile"); }),
              "Missing film profile");
}
