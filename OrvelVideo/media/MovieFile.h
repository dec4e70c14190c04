#pragma once

#include <filesystem>
#include <memory>
#include <stop_token>

struct AVFormatContext;

namespace orvel {

// A movie opened for reading the only way this program opens one: an
// absolute path to a local regular file (symbolic links are followed), opened
// by us and handed to FFmpeg as a descriptor, demuxed by the QuickTime/MPEG-4
// reader alone, with no protocol of its own and no external data references.
// Paths FFmpeg would read as protocols ("concat:", "http://", "pipe:"),
// relative paths, FIFOs, devices and folders never reach it.
class MovieFile {
public:
    // Throws RenderError "Cannot read " + the file name when the path is
    // refused or the file is not a movie FFmpeg can read. `stop` aborts
    // blocking reads of the demuxer (they then fail) while the file is open.
    static MovieFile open(const std::filesystem::path& path, std::stop_token stop = {});
    // How many movies this process has opened (tests count the readings).
    static std::uint64_t openCount();

    MovieFile(MovieFile&&) noexcept;
    MovieFile& operator=(MovieFile&&) noexcept;
    ~MovieFile();

    AVFormatContext* format() const;
    // The open descriptor (blocking, read-only), for reads of our own with
    // pread; never moves FFmpeg's position.
    int descriptor() const;
    // The file's size when it was opened.
    std::uint64_t size() const;
    const std::filesystem::path& path() const;

private:
    struct State;
    explicit MovieFile(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace orvel
