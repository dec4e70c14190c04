/*
 * Checks the disk cache of contact-sheet frames. Each key has one file, a binary property list
 * with a "frames" array of PNG images. A store may carry an epoch, which lets work begun before a
 * clear() be dropped, and some stores trim the folder oldest first. A load refuses records that
 * break the limits on count or size, and a hit renews the file's date. Several tests write records
 * by hand, to reach states that store() does not produce.
 */
#include "OrvelCore/app/AppIdentity.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/Png.h"
#include "OrvelVideo/media/BinaryPlist.h"
#include "OrvelVideo/media/VideoThumbnailCache.h"
#include "tests/support/PngFixture.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using orvel::PlistValue;
using orvel::Rgba8Image;
using orvel::Thumbnail;
using orvel::VideoThumbnailCache;
using orvel::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Every byte takes the shade, alpha included, since these tests compare bytes and not looks.
Thumbnail image(std::uint32_t width, std::uint32_t height, std::uint8_t shade)
{
    auto made = std::make_shared<Rgba8Image>();
    made->width = width;
    made->height = height;
    made->pixels.assign(std::size_t{4} * width * height, shade);
    return made;
}

// Shades are 10, 20, 30 and so on, so frames in the wrong order would be noticed. The byte wraps
// from the 26th image on.
std::vector<Thumbnail> images(std::size_t count, std::uint32_t width = 16, std::uint32_t height = 10)
{
    std::vector<Thumbnail> out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(image(width, height, static_cast<std::uint8_t>(10 * (i + 1))));
    return out;
}

// A cache file written by hand, frames as PNG bytes.
void writeRecord(const fs::path& path, const std::vector<std::string>& frames)
{
    std::vector<PlistValue> items;
    for (const std::string& frame : frames)
        items.push_back(PlistValue::data(frame));
    PlistValue root;
    // A dictionary keeps its keys and values in two parallel lists: keys[0] names items[0].
    root.kind = PlistValue::Kind::dictionary;
    root.keys = {"frames"};
    root.items.push_back(PlistValue::array(std::move(items)));
    orvel::test::writeFile(path, orvel::encodeBinaryPlist(root));
}

std::string png(std::uint32_t width, std::uint32_t height)
{
    std::vector<std::uint8_t> samples(std::size_t{4} * width * height, 99);
    return orvel::encodePng8(width, height, 4, samples.data());
}

void setModified(const fs::path& path, std::time_t seconds)
{
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::time_t modified(const fs::path& path)
{
    // lstat looks at the path itself, so a link would report its own date.
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0);
    return status.st_mtim.tv_sec;
}

// A file of `size` bytes that takes no room on disk.
void sparse(const fs::path& path, off_t size, std::time_t seconds)
{
    orvel::test::writeFile(path, "");
    // Extends the empty file with a hole. The date is set afterwards because this call changes it.
    ASSERT_EQ(::truncate(path.c_str(), size), 0);
    setModified(path, seconds);
}

constexpr off_t mib = 1 << 20;

// Gives each test its own folder and cache. The members depend on each other in the order
// declared: dir, then folder, then cache. The folder is only a path at this point and does not
// exist yet, so tests that place files by hand create it first.
class ContactCache : public ::testing::Test {
protected:
    TempDir dir;
    fs::path folder = dir / "ContactPreviews-v1";
    VideoThumbnailCache cache{folder};

    // Where the cache keeps a key, for tests that look at or plant files directly.
    fs::path file(const std::string& key) const { return folder / (key + ".orvelthumbs"); }
};

} // namespace

TEST_F(ContactCache, StoresAndLoadsFramesAndRefreshesTheirDate)
{
    // A miss is nullopt, which is different from the empty list that a hit with limit 0 gives
    // below.
    EXPECT_EQ(cache.load("k", 8), std::nullopt);
    const auto frames = images(8);
    cache.store(frames, "k", cache.epoch());
    ASSERT_TRUE(fs::is_regular_file(file("k")));

    const auto all = cache.load("k", 8);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 8u);
    // PNG is lossless, so the pixels must match exactly.
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ((*all)[i]->pixels, frames[i]->pixels) << i;
    // The second argument is a maximum: 1 gives one of the eight frames, and 20 gives the eight
    // there are.
    ASSERT_EQ(cache.load("k", 1)->size(), 1u);
    EXPECT_EQ(cache.load("k", 20)->size(), 8u);

    // Limit 0: a hit with no frames, and still a use.
    setModified(file("k"), 1000);
    const auto none = cache.load("k", 0);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_GT(modified(file("k")), 1000);

    // Set back again, because the load with limit 0 has just renewed the date.
    setModified(file("k"), 1000);
    ASSERT_TRUE(cache.load("k", 3));
    EXPECT_GT(modified(file("k")), 1000);
    EXPECT_EQ(cache.load("../k", 8), std::nullopt);
}

TEST_F(ContactCache, FilesArePlainBinaryPropertyListsBothWays)
{
    // Python's plistlib reads what we store, and writes a record we load.
    cache.store(images(3), "ours", std::nullopt);
    orvel::test::writeFile(dir / "frame.png", png(32, 20));
    // The script checks that "frames" is the only key and that each of its three entries starts
    // with the PNG signature. It then writes its own record, with the same frame twice, for the
    // cache to read.
    const std::string script = R"(
import plistlib, sys
folder = sys.argv[1]
with open(folder + '/ContactPreviews-v1/ours.orvelthumbs', 'rb') as f:
    record = plistlib.load(f, fmt=plistlib.FMT_BINARY)
assert list(record) == ['frames']
assert len(record['frames']) == 3
assert all(frame.startswith(b'\x89PNG\r\n\x1a\n') for frame in record['frames'])
with open(folder + '/frame.png', 'rb') as f:
    frame = f.read()
with open(folder + '/ContactPreviews-v1/theirs.orvelthumbs', 'wb') as f:
    plistlib.dump({'frames': [frame, frame]}, f, fmt=plistlib.FMT_BINARY)
)";
    orvel::test::writeFile(dir / "check.py", script);
    // The quotes keep paths with spaces in one piece. A failed assert makes Python exit with a
    // non-zero status, which fails the check below.
    const std::string command = "python3 '" + (dir / "check.py").string() + "' '" + dir.path().string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto theirs = cache.load("theirs", 8);
    ASSERT_TRUE(theirs);
    ASSERT_EQ(theirs->size(), 2u);
    EXPECT_EQ((*theirs)[1]->width, 32u);
    EXPECT_EQ((*theirs)[1]->height, 20u);
}

TEST_F(ContactCache, DamagedOrOutOfLimitFilesReadAsMisses)
{
    fs::create_directories(folder);
    // Exactly 640 by 400 is still allowed; "wide" and "high" each go one pixel over on one side.
    const std::string ok = png(640, 400);
    // One frame more than the eight that were read back above. The whole record is refused, not
    // cut down to eight.
    writeRecord(file("nine"), std::vector<std::string>(9, png(4, 4)));
    writeRecord(file("none"), {});
    writeRecord(file("wide"), {ok, png(641, 400)});
    writeRecord(file("high"), {png(640, 401)});
    // The first frame is good and the second is cut in half, so with a limit of 8 the damage is
    // met and the record is a miss.
    writeRecord(file("broken"), {ok, ok.substr(0, ok.size() / 2)});
    writeRecord(file("header-only"), {orvel::test::pngHeaderOnly(64, 40)});
    orvel::test::writeFile(file("not-a-plist"), "bplist00 and then nothing useful");
    sparse(file("huge"), 32 * mib, 5000);
    ::mkfifo(file("fifo").c_str(), 0600);
    // The FIFO has no writer, so an ordinary blocking open for reading would hang here instead of
    // failing.
    for (const char* key :
         {"nine", "none", "wide", "high", "broken", "header-only", "not-a-plist", "huge", "fifo"})
        EXPECT_EQ(cache.load(key, 8), std::nullopt) << key;

    // A frame beyond the limit is not looked at.
    const auto first = cache.load("wide", 1);
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)[0]->width, 640u);
    // The damaged second frame is not reached with a limit of 1, so the record counts as a hit.
    EXPECT_EQ(cache.load("broken", 1)->size(), 1u);
}

TEST_F(ContactCache, StoresThatMustNotWrite)
{
    // An epoch from before a clear.
    const auto epoch = cache.epoch();
    // Clearing moves the epoch on even though nothing has been stored yet, so the value taken
    // above is out of date.
    cache.clear();
    cache.store(images(2), "stale", epoch);
    EXPECT_FALSE(fs::exists(file("stale")));
    cache.store(images(2), "fresh", cache.epoch());
    // With nullopt there is no epoch to compare, and the store goes ahead.
    cache.store(images(2), "unchecked", std::nullopt);
    EXPECT_TRUE(fs::exists(file("fresh")));
    EXPECT_TRUE(fs::exists(file("unchecked")));

    // One image without pixels among three, or none at all.
    auto three = images(3);
    // A default image has no pixels. One bad frame stops the whole store, so a record never comes
    // out with fewer frames than were given.
    three[1] = std::make_shared<Rgba8Image>();
    cache.store(three, "holey", std::nullopt);
    three[1] = nullptr;
    cache.store(three, "missing", std::nullopt);
    cache.store({}, "empty", std::nullopt);
    for (const char* key : {"holey", "missing", "empty"})
        EXPECT_FALSE(fs::exists(file(key))) << key;

    // Frames beyond the limits are written but never read back.
    cache.store(images(1, 641, 400), "big", std::nullopt);
    EXPECT_TRUE(fs::exists(file("big")));
    EXPECT_EQ(cache.load("big", 1), std::nullopt);
}

TEST_F(ContactCache, FirstEighthAndSixteenthStoresTrim)
{
    fs::create_directories(folder);
    // The old file is made anew before every store, so each round shows by itself whether that
    // store trimmed.
    for (int store = 1; store <= 16; ++store) {
        // An old file that alone breaks the limit: a trim removes it.
        sparse(file("old"), 129 * mib, 1000);
        cache.store(images(1), "frame" + std::to_string(store), std::nullopt);
        const bool trims = store == 1 || store == 8 || store == 16;
        // Still there after stores 2 to 7 and 9 to 15; gone after 1, 8 and 16.
        EXPECT_EQ(fs::exists(file("old")), !trims) << "store " << store;
    }
}

TEST_F(ContactCache, TrimRemovesTheOldestRegularFilesUntilTheLimit)
{
    fs::create_directories(folder);
    // 130 MiB in thirteen files of 10 MiB, dated in order; the oldest go.
    for (int i = 0; i < 13; ++i)
        sparse(file("f" + std::to_string(i)), 10 * mib, 1000 + i);
    // Not the cache's: a link with the extension (to a big file), another
    // extension, and a folder with the extension.
    sparse(dir / "outside", 100 * mib, 10);
    fs::create_symlink(dir / "outside", file("link"));
    // Dated 10 like the link's target, so it is older than f0 and would go first if age alone
    // decided.
    sparse(folder / "f.orvelthumbs.bak", 50 * mib, 10);
    fs::create_directory(file("folder"));

    cache.store(images(1), "new", std::nullopt); // the first store trims
    // 130 MiB and the new file: only the oldest goes, 120 MiB and a bit
    // remain (counting the link's 100 MiB would take eleven more).
    EXPECT_FALSE(fs::exists(file("f0")));
    // Trimming stops as soon as the total fits, so the next oldest file stays.
    EXPECT_TRUE(fs::exists(file("f1")));
    EXPECT_TRUE(fs::exists(file("new")));
    EXPECT_TRUE(fs::is_symlink(file("link")));
    EXPECT_TRUE(fs::exists(dir / "outside"));
    EXPECT_TRUE(fs::exists(folder / "f.orvelthumbs.bak"));

    // Clearing removes the cache's own files whatever their age or size, and leaves the link, its
    // target, the other extension and the folder alone.
    cache.clear();
    EXPECT_FALSE(fs::exists(file("f1")));
    EXPECT_FALSE(fs::exists(file("new")));
    EXPECT_TRUE(fs::is_symlink(file("link")));
    EXPECT_TRUE(fs::exists(dir / "outside"));
    EXPECT_TRUE(fs::exists(folder / "f.orvelthumbs.bak"));
    EXPECT_TRUE(fs::is_directory(file("folder")));
}

TEST(ContactCacheStamp, DigestOfTheFormatAndTheFileRevision)
{
    TempDir dir;
    const fs::path movie = dir / "clip.mov";
    orvel::test::writeFile(movie, "movie");
    // A fixed date, so the two stamps can differ only through the change made further down.
    setModified(movie, 1000);
    const std::string first = VideoThumbnailCache::stamp(movie);
    EXPECT_EQ(first.size(), 64u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(VideoThumbnailCache::stamp(movie), first);
    // The contents are untouched. The new date alone makes a new stamp, so frames stored under the
    // old one are no longer found.
    setModified(movie, 2000);
    EXPECT_NE(VideoThumbnailCache::stamp(movie), first);
    // A file that cannot be examined: inspection's message, naming it.
    try {
        VideoThumbnailCache::stamp(dir / "missing.mov");
        ADD_FAILURE() << "stamped a missing file";
    } catch (const orvel::RenderError& error) {
        // The message carries the file's name without its folder.
        EXPECT_STREQ(error.what(), "Cannot read missing.mov");
    }

    orvel::test::ScopedEnvironment environment;
    environment.set(orvel::AppIdentity::testDataVariable, dir.path().string());
    // A cache made without a folder takes it from the test data variable, so this must be set
    // before the cache is constructed.
    EXPECT_EQ(VideoThumbnailCache().folder(), dir / "ContactPreviews-v1");
}
