/*
 * Checks which opened photographs the session cache keeps, when it decodes a file again and when
 * it refuses one. The tests hand the cache an opener that counts decodes per file and can alter
 * the file in the middle of one. Results are read from those counts, from the order of the cache's
 * entries and from the identities of the returned sources, which stay equal on a cache hit.
 */
#include "OrvelVideo/render/sources/SourceSessionCache.h"
#include "PhotoFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace orvel;
using orvel::test::TempDir;

namespace {

// Opens sources like RenderSource::open, counting the decodes per file and
// running `during` (if set) inside each decode, after the first stamp.
struct CountingOpener {
    // Keyed by file name without its directory, so two files of the same name would share a count.
    std::map<std::string, int> decodes;
    std::function<void(const std::filesystem::path&)> during;

    // The returned function holds a pointer to this object, which must therefore outlive the cache
    // and stay where it is. The count goes up before `during` runs, so `during` sees 1 in the
    // first decode.
    SourceSessionCache::Opener opener()
    {
        return [this](const std::filesystem::path& path) {
            ++decodes[path.filename().string()];
            if (during)
                during(path);
            return RenderSource::open(path);
        };
    }
};

// Lists file names in the order of the entries, which runs from least to most recently used.
std::vector<std::string> cachedNames(const SourceSessionCache& cache)
{
    std::vector<std::string> names;
    for (const auto& entry : cache.entries())
        names.push_back(std::filesystem::path(entry.path).filename().string());
    return names;
}

void writePhoto(const std::filesystem::path& path, int side = 8)
{
    test::writePng(path, side, side, test::gradientPattern(side, side));
}

} // namespace

TEST(SourceSessionCache, KeepsTheMostRecentlyUsedSources)
{
    TempDir dir;
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"})
        writePhoto(dir / name);
    CountingOpener counter;
    SourceSessionCache cache(3, counter.opener());

    const RenderSource first = cache.load(dir / "a.png");
    cache.load(dir / "b.png");
    cache.load(dir / "c.png");
    const RenderSource again = cache.load(dir / "." / "a.png"); // the same file, spelled differently
    cache.load(dir / "d.png");
    EXPECT_EQ(again.identity, first.identity);
    EXPECT_EQ(counter.decodes["a.png"], 1);
    // After a, b and c, the second load of a makes the order b, c, a; loading d then drops b.
    EXPECT_EQ(cachedNames(cache), (std::vector<std::string>{"c.png", "a.png", "d.png"}));

    SourceSessionCache single(0, counter.opener());
    // A capacity of 0 is raised to 1, so the latest source is still kept.
    EXPECT_EQ(single.capacity(), 1);
    single.load(dir / "a.png");
    single.load(dir / "b.png");
    EXPECT_EQ(cachedNames(single), (std::vector<std::string>{"b.png"}));
    EXPECT_EQ(SourceSessionCache().capacity(), 3);
}

TEST(SourceSessionCache, ChangedFilesAreDecodedAgain)
{
    TempDir dir;
    writePhoto(dir / "a.png");
    CountingOpener counter;
    SourceSessionCache cache(3, counter.opener());
    const RenderSource before = cache.load(dir / "a.png");
    writePhoto(dir / "a.png", 12); // rewritten: another size
    const RenderSource after = cache.load(dir / "a.png");
    EXPECT_NE(after.identity, before.identity);
    EXPECT_EQ(after.width, 12);
    EXPECT_EQ(counter.decodes["a.png"], 2);
    // The new decode replaced the old entry instead of standing beside it.
    EXPECT_EQ(cache.entries().size(), 1u);

    // A file that can no longer be examined loses its entry.
    std::filesystem::remove(dir / "a.png");
    EXPECT_THROW(cache.load(dir / "a.png"), std::filesystem::filesystem_error);
    EXPECT_TRUE(cache.entries().empty());
}

TEST(SourceSessionCache, FileChangingWhileOpeningIsDecodedAgainOrRefused)
{
    TempDir dir;
    writePhoto(dir / "once.png");
    writePhoto(dir / "always.png");
    CountingOpener counter;
    int side = 8;
    // Replaced during the first decode only: the second attempt is stable.
    counter.during = [&](const std::filesystem::path& path) {
        // Growing the side at each write gives 9 for once.png, then 10 and 11 for always.png, so
        // that no rewrite repeats an earlier picture.
        if (path.filename() == "always.png" || counter.decodes["once.png"] == 1)
            writePhoto(path, ++side);
    };
    SourceSessionCache cache(3, counter.opener());
    const RenderSource once = cache.load(dir / "once.png");
    EXPECT_EQ(counter.decodes["once.png"], 2);
    EXPECT_EQ(cachedNames(cache), (std::vector<std::string>{"once.png"}));
    // The entry carries the stamp of the file as replaced, not the one taken before the first
    // decode.
    EXPECT_EQ(cache.entries().front().stamp, SourceSessionCache::FileStamp::of(dir / "once.png"));

    try {
        cache.load(dir / "always.png");
        ADD_FAILURE() << "a file that never settles was cached";
    } catch (const SourceSessionCacheError& error) {
        EXPECT_STREQ(error.what(), "The photograph changed while it was being opened. Try opening it again.");
    }
    // The cache gives up after two attempts, and the refused file leaves the existing entry alone.
    EXPECT_EQ(counter.decodes["always.png"], 2);
    EXPECT_EQ(cachedNames(cache), (std::vector<std::string>{"once.png"}));
}

TEST(SourceSessionCache, StampsCompareSizeTimeAndFileNumber)
{
    using Stamp = SourceSessionCache::FileStamp;
    const Stamp base{100, 5, 7};
    EXPECT_EQ(base, (Stamp{100, 5, 7}));
    EXPECT_NE(base, (Stamp{101, 5, 7}));
    EXPECT_NE(base, (Stamp{100, 6, 7}));
    // A missing time differs from a known one, yet two stamps that both lack it can still be
    // equal, as the last line shows.
    EXPECT_NE(base, (Stamp{100, std::nullopt, 7}));
    EXPECT_NE(base, (Stamp{100, 5, 8}));
    EXPECT_EQ((Stamp{1, std::nullopt, 2}), (Stamp{1, std::nullopt, 2}));
}
