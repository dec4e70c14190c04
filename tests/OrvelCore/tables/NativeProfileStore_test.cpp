/*
 * Exercises NativeProfileStore against a catalog built in a temporary root. A test adds profiles,
 * may alter the catalog JSON or the member files, and then opens a store, which validates the
 * catalog at once but reads the table files only when a profile is loaded. Catalog faults
 * therefore appear in loadError(), and faults in table files as exceptions from load(). The later
 * tests depend on what the store keeps between loads: recently used tables and the digests it has
 * already verified.
 */
#include "OrvelCore/support/Sha256.h"
#include "OrvelCore/tables/NativeProfileStore.h"
#include "tests/support/NativeCatalogFixture.h"
#include "tests/support/PngFixture.h"
#include "tests/support/TempDir.h"

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

using nlohmann::json;
using orvel::FilmLUT;
using orvel::NativeProfileStore;
namespace test = orvel::test;
using orvel::test::haldBytes;
namespace fs = std::filesystem;

namespace {

const char* const invalidPath = "Invalid relative path in the native profile catalog.";
const char* const escapes = "A native profile path escapes its resource directory.";
const char* const badEntry = "The native profile catalog contains an invalid or duplicate entry.";
const char* const badMetadata = "The native profile catalog has invalid table metadata.";

class NativeCatalog : public ::testing::Test, protected test::NativeCatalogFixture {};

// Catches std::exception because load() can fail with the store's own errors as well as with those
// of the table decoder.
std::string loadFailure(NativeProfileStore& store, const std::string& id)
{
    try {
        store.load(id);
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(loaded)";
}

TEST_F(NativeCatalog, AnEmptyCatalogIsValidAndTheShippedOneIsToo)
{
    auto store = open();
    EXPECT_FALSE(store.loadError());
    EXPECT_TRUE(store.entries().empty());
    // Compared in canonical form, since the temporary directory may itself be reached through a
    // link.
    EXPECT_EQ(store.resourceDirectory(), fs::canonical(root.path()));

    auto& shared = NativeProfileStore::shared();
    // The streamed part is evaluated only when the check fails, so the optional is not
    // dereferenced while it is empty.
    EXPECT_FALSE(shared.loadError()) << *shared.loadError();
    EXPECT_EQ(shared.resourceDirectory().filename(), "NativeProfiles");
    EXPECT_EQ(&shared, &NativeProfileStore::shared());
}

TEST_F(NativeCatalog, ListsEntriesByKindAndId)
{
    addProfile("stock-a");
    addProfile("paper-b", "print");
    addProfile("stock-c");
    auto store = open();
    ASSERT_FALSE(store.loadError()) << *store.loadError();
    ASSERT_EQ(store.entries().size(), 3u);
    ASSERT_EQ(store.filmEntries().size(), 2u);
    // The print profile added between the two films is skipped and catalog order is kept.
    EXPECT_EQ(store.filmEntries()[1].id, "stock-c");
    ASSERT_EQ(store.printEntries().size(), 1u);
    EXPECT_TRUE(store.contains("paper-b"));
    // A prefix of an existing id must not match.
    EXPECT_FALSE(store.contains("paper"));
    ASSERT_NE(store.entry("stock-a"), nullptr);
    EXPECT_EQ(store.entry("stock-a")->metadata.at("stock"), "test");
    EXPECT_FALSE(store.entry("stock-a")->colorType);
    EXPECT_EQ(store.entry("stock-a")->members.size(), 3u);
}

TEST_F(NativeCatalog, OneBadEntryDisablesTheWholeCatalog)
{
    // The link sits inside the root but points out of it. Its name is a valid relative path, so
    // only resolving it on disk can reveal the escape.
    fs::create_symlink(outside.path(), root.path() / "profiles-link");
    struct Case {
        const char* name;
        std::function<void(json&)> edit;
        std::string message; // empty: any message
    };
    // Edits hit the second profile and leave the first valid, so finding no "a" afterwards shows
    // that a single fault drops the good entries too.
    const auto entry = [](json& c) -> json& { return c[1]; };
    const auto member = [&](json& c) -> json& { return entry(c)["members"][0]; };
    // Each edit breaks one rule and keeps the others. The dot-dot path would still resolve to the
    // right folder, so the refusal concerns its spelling. Cube sizes 1 and 129 lie just outside
    // the range 2 to 128. Width 0 comes with height 0 so that the image stays square and only the
    // zero is at fault.
    const Case cases[] = {
        {"double slash", [&](json& c) { entry(c)["directory"] = "profiles//b"; }, invalidPath},
        {"dot part", [&](json& c) { entry(c)["directory"] = "./profiles/b"; }, invalidPath},
        {"dot-dot part", [&](json& c) { entry(c)["directory"] = "profiles/../profiles/b"; }, invalidPath},
        {"leading slash", [&](json& c) { entry(c)["directory"] = "/tmp"; }, invalidPath},
        {"backslash", [&](json& c) { entry(c)["directory"] = "profiles\\b"; }, invalidPath},
        {"empty path", [&](json& c) { member(c)["file"] = ""; }, invalidPath},
        {"member leaving its folder", [&](json& c) { member(c)["file"] = "../a/over.png"; }, invalidPath},
        {"link out of the root", [&](json& c) { entry(c)["directory"] = "profiles-link"; }, escapes},
        {"duplicate id", [&](json& c) { entry(c)["id"] = "a"; }, badEntry},
        {"other kind", [&](json& c) { entry(c)["kind"] = "video"; }, badEntry},
        {"empty title", [&](json& c) { entry(c)["title"] = ""; }, badEntry},
        {"empty id", [&](json& c) { entry(c)["id"] = ""; }, badEntry},
        {"two under tables", [&](json& c) { member(c)["exposure"] = "under"; },
         "Native profile Title of b must contain under, normal, and over tables."},
        {"two members", [&](json& c) { entry(c)["members"].erase(0); },
         "Native profile Title of b must contain under, normal, and over tables."},
        {"short digest", [&](json& c) { member(c)["sha256"] = std::string(63, 'a'); }, badMetadata},
        {"digest not hexadecimal", [&](json& c) { member(c)["sha256"] = std::string(64, 'g'); }, badMetadata},
        {"cube size 1", [&](json& c) { member(c)["inferredCubeSize"] = 1; }, badMetadata},
        {"cube size 129", [&](json& c) { member(c)["inferredCubeSize"] = 129; }, badMetadata},
        {"width 0", [&](json& c) { member(c)["width"] = 0, member(c)["height"] = 0; }, badMetadata},
        {"not square", [&](json& c) { member(c)["height"] = 9; }, badMetadata},
        {"12 bits", [&](json& c) { member(c)["bitsPerComponent"] = 12; }, badMetadata},
        {"width as text", [&](json& c) { member(c)["width"] = "8"; }, ""},
        {"metadata missing", [&](json& c) { entry(c).erase("metadata"); }, ""},
        {"not an array", [&](json& c) { c = json::object(); }, ""},
    };
    addProfile("a");
    addProfile("b");
    const json valid = catalog;
    for (const auto& c : cases) {
        // Restores the valid catalog before each edit; otherwise faults would pile up and an
        // earlier one could supply the message.
        catalog = valid;
        c.edit(catalog);
        auto store = open();
        // Stops the test when there is no error, because the optional is dereferenced next.
        ASSERT_TRUE(store.loadError()) << c.name;
        if (!c.message.empty()) {
            EXPECT_EQ(*store.loadError(), c.message) << c.name;
        }
        EXPECT_TRUE(store.entries().empty()) << c.name;
        EXPECT_TRUE(store.filmEntries().empty()) << c.name;
        EXPECT_FALSE(store.contains("a")) << c.name;
    }

    // The stores below are constructed directly, because open() would write the catalog again. A
    // missing or cut-off file must be reported through loadError() and not thrown by the
    // constructor.
    fs::remove(root.path() / "catalog.json");
    EXPECT_TRUE(NativeProfileStore(root.path()).loadError());
    test::writeFile(root.path() / "catalog.json", "[{\"id\":");
    EXPECT_TRUE(NativeProfileStore(root.path()).loadError());
}

TEST_F(NativeCatalog, LoadsUnderNormalOverForNativeSampling)
{
    addProfile("stock");
    // Digests verify whatever the case of their digits.
    for (auto& member : catalog[0]["members"])
        member["sha256"] = [](std::string text) {
            // std::toupper is undefined for negative values other than EOF, which a plain char can
            // hold, hence the cast.
            for (char& ch : text)
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            return text;
        }(member["sha256"].get<std::string>());
    auto store = open();
    ASSERT_FALSE(store.loadError()) << *store.loadError();
    const auto tables = store.load("stock");
    ASSERT_EQ(tables.size(), 3u);
    // Red steps of the under, normal and over images, in the order load() must return them.
    const float steps[] = {10, 20, 30};
    for (int t = 0; t < 3; ++t) {
        EXPECT_EQ(tables[t].title(), "Title of stock");
        EXPECT_EQ(tables[t].size(), 4);
        // The decoder leaves native sampling off, so the store has to switch it on for each table.
        EXPECT_TRUE(tables[t].nativeSampling());
        // Entry (1, 0, 0) holds red = step / 255.
        EXPECT_FLOAT_EQ(tables[t].rgba()[1][0], steps[t] / 255) << t;
    }
}

TEST_F(NativeCatalog, RefusesTablesThatDoNotMatchTheCatalog)
{
    addProfile("stock");
    addProfile("sized");
    addProfile("garbled");
    // A size of 9 is legal in a catalog, so the store opens; the mismatch appears only when the
    // image is decoded and turns out to have size 4.
    catalog[1]["members"][0]["inferredCubeSize"] = 9;
    test::writeFile(memberFile("garbled", "normal"), "not a png");
    // Records the digest of the garbled bytes, so that the integrity check passes and the failure
    // comes from the decoder.
    for (auto& member : catalog[2]["members"])
        if (member["exposure"] == "normal")
            member["sha256"] = orvel::hexString(orvel::sha256("not a png"));
    auto store = open();
    ASSERT_FALSE(store.loadError()) << *store.loadError();

    EXPECT_EQ(loadFailure(store, "missing"), "Native profile not found: missing");
    EXPECT_EQ(loadFailure(store, "sized"), "Native profile table size does not match its catalog.");
    EXPECT_EQ(loadFailure(store, "garbled"), "Hald LUT должен быть квадратным PNG-изображением.");

    // A changed file fails its digest and is not cached; once repaired it loads.
    const std::string original = test::readFile(memberFile("stock", "normal"));
    // A well-formed image with one step changed from 20 to 21: it would decode, so only the digest
    // can tell.
    test::writeFile(memberFile("stock", "normal"), haldBytes(21));
    EXPECT_EQ(loadFailure(store, "stock"), "Native profile integrity check failed: Title of stock / normal");
    test::writeFile(memberFile("stock", "normal"), original);
    EXPECT_EQ(store.load("stock").size(), 3u);

    // A member replaced by a link out of the root after the catalog was read.
    fs::remove(memberFile("stock", "over"));
    // Same samples as the member it replaces, so the digest would match and the path check alone
    // can refuse it.
    test::writeFile(outside / "over.png", haldBytes(30));
    fs::create_symlink(outside / "over.png", memberFile("stock", "over"));
    // The successful load above left the tables in the cache. Without this, load() would return
    // them and not look at the path again.
    store.evictCachedTables();
    EXPECT_EQ(loadFailure(store, "stock"), escapes);
}

TEST_F(NativeCatalog, CachesRecentProfilesAndHashesEachFileOnce)
{
    for (const char* id : {"p1", "p2", "p3", "p4", "p5"})
        addProfile(id);
    auto store = open();
    // Does two things the rest relies on: it caches the tables of p1 and marks its files as
    // verified.
    const auto first = store.load("p1");
    EXPECT_EQ(store.load("p1")[1].textureIdentity(), first[1].textureIdentity());

    // Changed after verification: not hashed again in this process, so the
    // reload after eviction decodes the new samples.
    test::writeFile(memberFile("p1", "normal"), haldBytes(40));
    for (const char* id : {"p2", "p3", "p4", "p5"})
        store.load(id); // the fifth profile pushes out the least recently used, p1
    // By now p1 has left the cache, which holds four profiles, so its files are read again. Step
    // 40 in place of 20 shows the new content was decoded, and the absence of an error that the
    // old digest was not checked against it.
    const auto reloaded = store.load("p1");
    EXPECT_NE(reloaded[1].textureIdentity(), first[1].textureIdentity());
    EXPECT_FLOAT_EQ(reloaded[1].rgba()[1][0], 40.0f / 255);
    // A new store (a new process) checks the digest again.
    auto fresh = NativeProfileStore(root.path());
    EXPECT_EQ(loadFailure(fresh, "p1"), "Native profile integrity check failed: Title of p1 / normal");
}

TEST_F(NativeCatalog, ConcurrentLoadsOfOneProfileShareOneResult)
{
    for (const char* id : {"p1", "p2", "p3"})
        addProfile(id);
    auto store = open();
    // Sized before the threads start and not resized afterwards; each thread writes only its own
    // element, so the results need no lock.
    std::vector<std::vector<FilmLUT>> results(12);
    std::vector<std::thread> threads;
    // Twelve threads share three ids, four threads to each. The index is captured by copy because
    // the loop goes on changing it while threads run.
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = store.load("p" + std::to_string(i % 3 + 1)); });
    // All threads must have finished before the results are read.
    for (auto& thread : threads)
        thread.join();
    // The first three results are one per profile and serve as references: i = 7 loaded p2 and is
    // compared with result 1. Three profiles fit in the cache together, so none is evicted and
    // decoded anew.
    for (std::size_t i = 3; i < results.size(); ++i)
        for (int t = 0; t < 3; ++t)
            EXPECT_EQ(results[i][t].textureIdentity(), results[i % 3][t].textureIdentity()) << i;
}

} // namespace
