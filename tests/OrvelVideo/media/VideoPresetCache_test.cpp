/*
 * Checks the two-level cache of preset thumbnails: images held in memory, backed by JPEG files
 * named after their key. A key is derived from the movie's file, the input's profile and
 * conversion, and the recipe. A store writes the file and on some calls trims the folder, oldest
 * modification date first, down to a limit in MiB that a callback supplies. The tests set file
 * dates by hand and use sparse files, so large folders cost almost no disk space. They also place
 * foreign files in the folder to show that neither trimming nor clearing touches them.
 */
#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelVideo/media/VideoPresetCache.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvel;
using orvel::test::TempDir;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t mebibyte = 1048576;

// Makes a grey, opaque RGBA picture. The alpha bytes are at 3, 7, 11 and so on, which is why the
// loop starts at 3 and steps by 4.
VideoPresetCache::Image picture(std::uint32_t width, std::uint32_t height, std::uint8_t shade)
{
    auto made = std::make_shared<Rgba8Image>();
    made->width = width;
    made->height = height;
    // Starting with a size_t makes the whole product size_t; width * height alone would be
    // computed in 32 bits.
    made->pixels.assign(std::size_t{4} * width * height, shade);
    for (std::size_t i = 3; i < made->pixels.size(); i += 4)
        made->pixels[i] = 255;
    return made;
}

void setModified(const fs::path& path, std::int64_t seconds)
{
    // The first entry is the access time and the second the modification time. With
    // AT_SYMLINK_NOFOLLOW a link's own dates change, not those of its target.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// A file of `bytes` apparent size that takes no disk space, last used at
// `seconds`.
void sparse(const fs::path& path, std::int64_t bytes, std::int64_t seconds)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // Growing an empty file this way leaves a hole that reads as zeros and takes no data blocks.
    ASSERT_EQ(::ftruncate(fd, bytes), 0);
    ::close(fd);
    // Has to come last, because changing the size also sets the modification time to now.
    setModified(path, seconds);
}

// Members are initialised in the order they are declared, so temp must come before directory and
// directory before cache. The callback holds this, so a Folder must stay where it was built. It
// reads limit on each call, so a test can change limit after construction.
struct Folder {
    TempDir temp;
    fs::path directory = temp / "PresetPreviews-v1";
    std::int64_t limit = 128;
    VideoPresetCache cache{directory, [this] { return limit; }};
};

} // namespace

TEST(VideoPresetCache, KeysFollowWhatDecidesThePixels)
{
    TempDir temp;
    const fs::path movie = temp / "clip.mov";
    orvel::test::writeFile(movie, "movie");
    const EditRecipe recipe = EditRecipe::initial();
    VideoInputSettings input;
    input.profile = VideoInput::appleLog2;
    const std::string base = VideoPresetCache::key(movie, input, recipe);
    // 64 lowercase hex digits, which can serve as a file name without escaping.
    EXPECT_EQ(base.size(), 64u);
    EXPECT_EQ(base.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(VideoPresetCache::key(movie, input, recipe), base);

    // A clip's own adjustments never reach the thumbnail.
    VideoInputSettings adjusted = input;
    adjusted.exposure = 1.5;
    adjusted.temperature = 20;
    adjusted.tint = -10;
    adjusted.rolloff = 0.5;
    adjusted.saturation = 0.4;
    EXPECT_EQ(VideoPresetCache::key(movie, adjusted, recipe), base);
    // referenceInput puts the adjustments back to their defaults and keeps the profile and
    // conversion, which is why both inputs share one key.
    EXPECT_EQ(VideoPresetCache::referenceInput(adjusted), input);

    VideoInputSettings otherProfile = input;
    otherProfile.profile = VideoInput::slog3;
    EXPECT_NE(VideoPresetCache::key(movie, otherProfile, recipe), base);
    VideoInputSettings otherConversion = input;
    otherConversion.log2Conversion = VideoLog2Conversion::arriDaylight;
    EXPECT_NE(VideoPresetCache::key(movie, otherConversion, recipe), base);
    EditRecipe otherRecipe = recipe;
    otherRecipe.state(ToolID::film)->options["profileID"] = "another";
    EXPECT_NE(VideoPresetCache::key(movie, input, otherRecipe), base);

    // The contents stay the same; the new date alone gives a new key.
    setModified(movie, 1000000);
    EXPECT_NE(VideoPresetCache::key(movie, input, recipe), base);

    // The key depends on the file's state on disk, so it cannot be made for a missing movie, and
    // callers must expect the exception.
    fs::remove(movie);
    EXPECT_THROW(VideoPresetCache::key(movie, input, recipe), fs::filesystem_error);
}

TEST(VideoPresetCache, StoresAndReadsBackAcrossInstances)
{
    Folder folder;
    EXPECT_EQ(folder.cache.image("a"), nullptr);
    EXPECT_FALSE(fs::exists(folder.directory)); // nothing made before a store
    const auto stored = picture(48, 30, 120);
    folder.cache.store(stored, "a");
    EXPECT_EQ(folder.cache.image("a"), stored); // from memory

    // A new instance reads the JPEG and refreshes its date.
    setModified(folder.directory / "a.jpg", 1000);
    // Starts with nothing in memory, so the image can come only from the file.
    VideoPresetCache later(folder.directory, [] { return std::int64_t{128}; });
    const auto read = later.image("a");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->width, 48u);
    EXPECT_EQ(read->height, 30u);
    // JPEG is lossy, so the shade may be off by a little. It has no alpha channel, so the 255
    // below is filled in on reading.
    EXPECT_NEAR(read->pixels[0], 120, 2);
    EXPECT_EQ(read->pixels[3], 255);
    struct stat status {};
    ASSERT_EQ(::stat((folder.directory / "a.jpg").c_str(), &status), 0);
    // The file was dated 1000; a date past 1000000 shows that reading counted as a use, which
    // keeps the file from being trimmed early.
    EXPECT_GT(status.st_mtim.tv_sec, 1000000);

    // Damaged and empty files read as misses and stay.
    orvel::test::writeFile(folder.directory / "bad.jpg", "not a jpeg");
    orvel::test::writeFile(folder.directory / "empty.jpg", "");
    EXPECT_EQ(later.image("bad"), nullptr);
    EXPECT_EQ(later.image("empty"), nullptr);
    EXPECT_TRUE(fs::exists(folder.directory / "bad.jpg"));

    // An empty picture is skipped without a write.
    folder.cache.store(std::make_shared<const Rgba8Image>(), "none");
    EXPECT_FALSE(fs::exists(folder.directory / "none.jpg"));
    // Only "a" was written through this instance; the skipped picture does not count.
    EXPECT_EQ(folder.cache.writes(), 1);
}

TEST(VideoPresetCache, TrimsOldestFirstDownToTheLimit)
{
    struct Case {
        std::int64_t files;
        std::int64_t remaining;
    };
    // With a limit of 128 MiB and files of 1 MiB, 130 files lose t0 and t1, while 128 files are
    // exactly at the limit and lose none.
    for (const Case& c : {Case{130, 128}, Case{128, 128}}) {
        Folder folder;
        fs::create_directories(folder.directory);
        for (std::int64_t i = 0; i < c.files; ++i)
            sparse(folder.directory / ("t" + std::to_string(i) + ".jpg"), mebibyte, 1000 + i);
        folder.cache.configure();
        const PresetCacheUsage usage = VideoPresetCache::diskUsage(folder.directory);
        // Usage adds up the apparent sizes, so the sparse files count in full although they hold
        // no data.
        EXPECT_EQ(usage.bytes, c.remaining * mebibyte) << c.files;
        EXPECT_EQ(usage.count, c.remaining);
        // The oldest went first.
        EXPECT_EQ(fs::exists(folder.directory / "t0.jpg"), c.files == c.remaining);
        EXPECT_TRUE(fs::exists(folder.directory / ("t" + std::to_string(c.files - 1) + ".jpg")));
    }
}

TEST(VideoPresetCache, LeavesWhatIsNotItsOwn)
{
    Folder folder;
    folder.limit = 128;
    fs::create_directories(folder.directory);
    TempDir outside;
    sparse(outside / "target.jpg", 200 * mebibyte, 10);
    // Old and large, so trimming would take them first if it took them at all.
    sparse(folder.directory / "notes.txt", 200 * mebibyte, 10);
    fs::create_directory(folder.directory / "x.jpg");
    orvel::test::writeFile(folder.directory / "x.jpg" / "inside.jpg", "keep");
    fs::create_symlink(outside / "target.jpg", folder.directory / "link.jpg");
    // The extension is matched by case, so JPG.JPG is not a cache file.
    sparse(folder.directory / "JPG.JPG", 200 * mebibyte, 10);
    sparse(folder.directory / "big.jpg", 200 * mebibyte, 20);

    folder.cache.configure();
    // big.jpg has a later date than the foreign files but goes, as it is the one entry here that
    // belongs to the cache and 200 MiB is over the limit.
    EXPECT_FALSE(fs::exists(folder.directory / "big.jpg"));
    const auto survivors = [&] {
        EXPECT_TRUE(fs::exists(folder.directory / "notes.txt"));
        EXPECT_TRUE(fs::exists(folder.directory / "JPG.JPG"));
        EXPECT_TRUE(fs::exists(folder.directory / "x.jpg" / "inside.jpg"));
        EXPECT_TRUE(fs::is_symlink(folder.directory / "link.jpg"));
        EXPECT_TRUE(fs::exists(outside / "target.jpg"));
    };
    survivors();
    // A default usage is zero bytes and zero files, so none of the survivors is counted either.
    EXPECT_EQ(VideoPresetCache::diskUsage(folder.directory), PresetCacheUsage{});

    folder.cache.store(picture(8, 8, 50), "k");
    folder.cache.clear();
    EXPECT_FALSE(fs::exists(folder.directory / "k.jpg"));
    EXPECT_EQ(folder.cache.image("k"), nullptr);
    survivors();
}

TEST(VideoPresetCache, TrimsAfterTheFirstAndEverySixteenthStore)
{
    Folder folder;
    const auto overfull = folder.directory / "old.jpg";
    for (int store = 1; store <= 32; ++store) {
        if (store == 1 || store == 2 || store == 16 || store == 17 || store == 32) {
            fs::create_directories(folder.directory);
            // 129 MiB is over the limit by itself, and the date of 10 makes it the first to go. It
            // is put back before each store that is checked, since an earlier trim may have
            // removed it.
            sparse(overfull, 129 * mebibyte, 10);
        }
        folder.cache.store(picture(4, 4, 10), "k" + std::to_string(store));
        if (store == 1 || store == 2 || store == 16 || store == 17 || store == 32) {
            // Trims come at stores 1, 16 and 32; after 2 and 17 the old file is still there.
            EXPECT_EQ(fs::exists(overfull), store == 2 || store == 17) << store;
        }
    }
}

TEST(VideoPresetCache, ClearWithoutAFolderEmptiesMemory)
{
    Folder folder;
    folder.cache.store(picture(4, 4, 10), "k");
    fs::remove_all(folder.directory);
    // The image comes from memory, as its file is gone.
    EXPECT_NE(folder.cache.image("k"), nullptr);
    EXPECT_NO_THROW(folder.cache.clear());
    EXPECT_EQ(folder.cache.image("k"), nullptr);
}
