/*
 * Checks which paths MovieFile::open accepts. A temporary folder is filled with one real movie and
 * several things that merely carry a movie's extension; every refused path must give its exact
 * message, and a link to the real movie must open.
 */
#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/media/MovieFile.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestMovie.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <sys/stat.h>

using orvel::MovieFile;
using orvel::RenderError;
using orvel::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Turns the outcome into a string, so a path that is wrongly accepted shows up as "opened" in the
// comparison.
std::string refusal(const fs::path& path)
{
    try {
        MovieFile::open(path);
    } catch (const RenderError& error) {
        return error.message();
    }
    return "opened";
}

} // namespace

TEST(MovieFile, RefusesEverythingButAbsoluteRegularFiles)
{
    TempDir dir;
    const fs::path movie = dir / "clip.mov";
    orvel::test::writeTestMovie(movie, {.frameCount = 3});
    ::mkfifo((dir / "fifo.mov").c_str(), 0600);
    // Neither this directory nor the pipe beside it is a regular file, whatever the extension
    // says.
    fs::create_directory(dir / "x.mov");
    // A regular file that passes the file checks but holds no movie.
    orvel::test::writeFile(dir / "text.mov", "not a movie at all");

    // Each of these would mean something to FFmpeg, or block, or read a device.
    const std::pair<fs::path, const char*> refused[] = {
        {"clip.mov", "Cannot read clip.mov"},
        {"concat:a.mov|b.mov", "Cannot read concat:a.mov|b.mov"},
        {"http://h/a.mov", "Cannot read a.mov"},
        {"pipe:", "Cannot read pipe:"},
        {"file:" + movie.string(), "Cannot read clip.mov"},
        {dir / "fifo.mov", "Cannot read fifo.mov"},
        {"/dev/zero", "Cannot read zero"},
        {dir / "x.mov", "Cannot read x.mov"},
        {dir / "missing.mov", "Cannot read missing.mov"},
        {dir / "text.mov", "Cannot read text.mov"},
    };
    for (const auto& [path, message] : refused)
        EXPECT_EQ(refusal(path), message) << path;

    // A link to a regular file is the file.
    fs::create_symlink(movie, dir / "link.mov");
    const MovieFile opened = MovieFile::open(dir / "link.mov");
    EXPECT_EQ(opened.format()->nb_streams, 1u);
    // The size is that of the link's target.
    EXPECT_EQ(opened.size(), fs::file_size(movie));
    EXPECT_STREQ(opened.format()->iformat->name, "mov,mp4,m4a,3gp,3g2,mj2");
}
