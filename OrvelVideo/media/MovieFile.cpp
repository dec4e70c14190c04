/*
 * Opens a QuickTime or MPEG-4 container with libavformat over a file descriptor opened here,
 * instead of letting the library open a path. The heap-allocated State holds the descriptor, I/O
 * context and format context, and libavformat's callbacks receive its address, so it must stay in
 * place while MovieFile objects move. open() fills State step by step, and its destructor releases
 * what exists when a later step fails.
 */
#include "OrvelVideo/media/MovieFile.h"

#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/media/RegularFile.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <atomic>
#include <cerrno>
#include <unistd.h>

namespace orvel {

struct MovieFile::State {
    std::filesystem::path path;
    FileDescriptor fd;
    std::uint64_t size = 0;
    std::stop_token stop;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;

    ~State()
    {
        // The format context goes first because it still points at the I/O context. The buffer is
        // freed through `io->buffer`, since libavformat may have replaced the one allocated in
        // open().
        avformat_close_input(&format);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    static int read(void* opaque, std::uint8_t* buffer, int size)
    {
        auto* state = static_cast<State*>(opaque);
        for (;;) {
            const ssize_t got = ::read(state->fd.get(), buffer, static_cast<std::size_t>(size));
            if (got > 0)
                return static_cast<int>(got);
            if (got == 0)
                return AVERROR_EOF;
            // A read interrupted by a signal is tried again; other errors go back as FFmpeg's
            // negative codes.
            if (errno != EINTR)
                return AVERROR(errno);
        }
    }

    static std::int64_t seek(void* opaque, std::int64_t offset, int whence)
    {
        auto* state = static_cast<State*>(opaque);
        // AVSEEK_SIZE asks for the length and must not move the position. AVSEEK_FORCE is an
        // FFmpeg flag that lseek does not know, so it is masked out below.
        if (whence & AVSEEK_SIZE)
            return static_cast<std::int64_t>(state->size);
        const off_t result = ::lseek(state->fd.get(), offset, whence & ~AVSEEK_FORCE);
        return result < 0 ? AVERROR(errno) : result;
    }

    static int interrupted(void* opaque)
    {
        return static_cast<State*>(opaque)->stop.stop_requested() ? 1 : 0;
    }

    // Nested opens (external references, playlists) are never allowed.
    static int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
    {
        return AVERROR(EPERM);
    }
};

MovieFile::MovieFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
// A moved-from object holds no State, so its accessors must not be called.
MovieFile::MovieFile(MovieFile&&) noexcept = default;
MovieFile& MovieFile::operator=(MovieFile&&) noexcept = default;
MovieFile::~MovieFile() = default;

namespace {
std::atomic<std::uint64_t> opens{0};
} // namespace

std::uint64_t MovieFile::openCount()
{
    return opens.load(std::memory_order_relaxed);
}

MovieFile MovieFile::open(const std::filesystem::path& path, std::stop_token stop)
{
    // Counted before any check, so refused opens are included.
    opens.fetch_add(1, std::memory_order_relaxed);
    const RenderError refusal("Cannot read " + path.filename().string());
    if (!path.is_absolute())
        throw refusal;
    auto state = std::make_unique<State>();
    state->path = path;
    state->stop = std::move(stop);
    struct stat status {};
    state->fd = openRegularDescriptor(path, &status);
    if (!state->fd)
        throw refusal;
    state->size = static_cast<std::uint64_t>(status.st_size);

    constexpr int bufferSize = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av_malloc(bufferSize));
    if (!buffer)
        throw refusal;
    state->io = avio_alloc_context(buffer, bufferSize, 0, state.get(), &State::read, nullptr, &State::seek);
    if (!state->io) {
        // Without an I/O context nothing else owns the buffer, so it is freed by hand; later
        // failures leave it to ~State.
        av_free(buffer);
        throw refusal;
    }
    state->format = avformat_alloc_context();
    if (!state->format)
        throw refusal;
    state->format->pb = state->io;
    state->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    state->format->interrupt_callback = {&State::interrupted, state.get()};
    state->format->io_open = &State::refuseNestedOpen;
    // The context frees these strings itself, hence heap copies and not literals.
    state->format->format_whitelist = av_strdup("mov,mp4,m4a,3gp,3g2,mj2");
    state->format->protocol_whitelist = av_strdup("file");
    AVDictionary* options = nullptr;
    av_dict_set(&options, "enable_drefs", "0", 0);
    const AVInputFormat* demuxer = av_find_input_format("mov");
    // On failure avformat_open_input frees the context (not our I/O).
    const int opened = avformat_open_input(&state->format, "", demuxer, &options);
    // The call leaves the options it did not use in the dictionary, so it is freed on success and
    // failure alike.
    av_dict_free(&options);
    if (opened < 0)
        throw refusal;
    return MovieFile(std::move(state));
}

AVFormatContext* MovieFile::format() const
{
    return state_->format;
}

int MovieFile::descriptor() const
{
    // The demuxer reads at this descriptor's own position, so a read or lseek through it shifts
    // where State::read goes on; pread does not.
    return state_->fd.get();
}

std::uint64_t MovieFile::size() const
{
    return state_->size;
}

const std::filesystem::path& MovieFile::path() const
{
    return state_->path;
}

} // namespace orvel
