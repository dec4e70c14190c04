/*
 * Checks the readers of named files on regular files and links, on things that are not regular
 * files, and on files that are too large, missing, empty or changed while in use. The readers sit
 * in one table as callables, so a test can demand the same error text from each of them. A helper
 * turns the thrown error into that text, and each test works in its own temporary directory.
 */
#include "OrvelCore/support/FileRead.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

using orvel::FileReadError;
using orvel::test::TempDir;
using orvel::test::writeFile;

namespace {

// Every way of reading a named file, each with a small limit.
const std::vector<std::pair<std::string, std::function<void(const std::filesystem::path&)>>> readers{
    {"readFileBytes", [](const auto& path) { orvel::readFileBytes(path, 1 << 20); }},
    {"openRegularFile", [](const auto& path) { orvel::openRegularFile(path); }},
    {"openRegularStdioFile", [](const auto& path) { orvel::openRegularStdioFile(path); }},
    {"mapRegularFile", [](const auto& path) { orvel::mapRegularFile(path, 1 << 20); }},
    {"loadRegularFile", [](const auto& path) { orvel::loadRegularFile(path, 1 << 20); }},
    {"BoundedFileStream", [](const auto& path) { orvel::BoundedFileStream stream(path, 1 << 20); }},
};

// Gives the error's message, or "(read)" when nothing was thrown, which equals none of the
// expected messages. Only FileReadError is caught, so an exception of another type escapes and
// fails the test.
std::string failureOf(const std::function<void(const std::filesystem::path&)>& read,
                      const std::filesystem::path& path)
{
    try {
        read(path);
    } catch (const FileReadError& error) {
        return error.what();
    }
    return "(read)";
}

} // namespace

TEST(FileRead, RefusesWhatIsNotARegularFileAtOnce)
{
    TempDir dir;
    for (const auto& file : orvel::test::hostileFiles(dir.path(), ".json")) {
        for (const auto& [name, read] : readers) {
            SCOPED_TRACE(name + " of a " + file.kind);
            // The message names the file without its directory and is the same for each reader in
            // the table.
            EXPECT_EQ(failureOf(read, file.path),
                      "The file \u201c" + file.path.filename().string() +
                          "\u201d couldn\u2019t be read: it is not a regular file.");
        }
    }
}

TEST(FileRead, ReadsRegularFilesAndLinksToThem)
{
    TempDir dir;
    writeFile(dir / "a.json", "{\"a\":1}");
    std::filesystem::create_symlink(dir / "a.json", dir / "link.json");
    for (const char* name : {"a.json", "link.json"}) {
        // The content is exactly 7 bytes long, so a limit of 7 also shows that the limit itself is
        // still allowed, for the file and for the link to it.
        EXPECT_EQ(orvel::readFileBytes(dir / name, 7), "{\"a\":1}");
        const auto mapped = orvel::mapRegularFile(dir / name, 7);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(mapped.data()), mapped.size()), "{\"a\":1}");
        const auto loaded = orvel::loadRegularFile(dir / name, 7);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(loaded.data()), loaded.size()), "{\"a\":1}");
        orvel::BoundedFileStream stream(dir / name, 7);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stream), {}), "{\"a\":1}");
        // Ending exactly at the limit does not count as exceeding it.
        EXPECT_FALSE(stream.exceededLimit());
    }
    // Entries of the table are also picked by position: 0 is readFileBytes here and 4 is
    // loadRegularFile further down, so reordering the table changes what these lines test.
    EXPECT_EQ(failureOf(readers[0].second, dir / "missing.json"),
              "The file \u201cmissing.json\u201d couldn\u2019t be read: No such file or directory");
}

TEST(FileRead, RefusesAFileOverTheLimitBeforeReadingIt)
{
    TempDir dir;
    // Sparse: reading it would take minutes and memory the test does not have.
    orvel::test::makeSparseFile(dir / "huge.cube", std::uint64_t(1) << 36);
    // The 1 MB in the text is the limit of 1 << 20 bytes that the table passes to its readers; the
    // file claims 1 << 36 bytes.
    const std::string expected = "The file \u201chuge.cube\u201d couldn\u2019t be read: it is larger than "
                                 "the 1 MB such a file may have.";
    for (const auto& [name, read] : readers) {
        // These two would open the huge file without an error, so failureOf would return "(read)".
        if (name == "openRegularFile" || name == "openRegularStdioFile")
            continue; // no limit of their own
        SCOPED_TRACE(name);
        EXPECT_EQ(failureOf(read, dir / "huge.cube"), expected);
    }
    writeFile(dir / "small.json", "12345678");
    // The boundary from both sides: 8 bytes are refused with a limit of 7 and read in full with a
    // limit of 8.
    EXPECT_THROW(orvel::readFileBytes(dir / "small.json", 7), FileReadError);
    EXPECT_EQ(orvel::readFileBytes(dir / "small.json", 8), "12345678");
}

TEST(FileRead, StreamEndsAtTheLimitWhenTheFileGrowsWhileRead)
{
    TempDir dir;
    writeFile(dir / "package.json", "1234");
    // At this point the file has 4 bytes and passes the limit of 6. It then grows to 8, so a check
    // made only on opening would let all 8 through; the stream has to count while reading, hand
    // out 6 and report the excess.
    orvel::BoundedFileStream stream(dir / "package.json", 6);
    // The temporary stream is destroyed at the end of this statement, which writes the added bytes
    // out before the read below begins.
    std::ofstream(dir / "package.json", std::ios::app) << "5678";
    const std::string got(std::istreambuf_iterator<char>(stream), {});
    EXPECT_EQ(got, "123456");
    EXPECT_TRUE(stream.exceededLimit());
}

// A decoder reads what it was given while another program shortens or
// rewrites the file: a mapping of the file would fault (SIGBUS) and end the
// process at the first page past the new end.
TEST(FileRead, LoadedContentOutlivesTheFileBeingShortened)
{
    TempDir dir;
    const std::string content(3 << 20, 'r');
    writeFile(dir / "photo.dng", content);
    const auto loaded = orvel::loadRegularFile(dir / "photo.dng", 4 << 20);
    // Shortens the existing file in place, rather than putting a new one under its name, so
    // anything still tied to the file's own pages would notice.
    std::filesystem::resize_file(dir / "photo.dng", 0);
    writeFile(dir / "photo.dng", "short");
    ASSERT_EQ(loaded.size(), content.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(loaded.data()), loaded.size()), content);

    EXPECT_EQ(failureOf(readers[4].second, dir / "missing.dng"),
              "The file \u201cmissing.dng\u201d couldn\u2019t be read: No such file or directory");
    writeFile(dir / "empty.dng", "");
    // An empty file is an error for this reader, with a message different from that for a missing
    // one.
    EXPECT_EQ(failureOf(readers[4].second, dir / "empty.dng"),
              "The file \u201cempty.dng\u201d couldn\u2019t be read: the file is empty.");
}
