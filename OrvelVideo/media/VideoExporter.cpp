#include "OrvelVideo/media/VideoExporter.h"

#include "OrvelCore/services/DirectoryPath.h"
#include "OrvelCore/support/AtomicFile.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/media/MovieFile.h"
#include "OrvelVideo/media/MovieWriter.h"
#include "OrvelVideo/media/RollAudioSource.h"
#include "OrvelVideo/media/SegmentFrameSource.h"
#include "OrvelVideo/render/engine/VideoResourceBudget.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <sys/stat.h>

#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace fs = std::filesystem;

namespace orvel {

namespace {

constexpr const char* newNameMessage = "Choose a new output filename";
// Frames asked of the compositor at once: its admission limit, so decoding,
// rendering and encoding overlap.
constexpr int framesInFlight = 4;

// The output names a file that exists, or one of the sources, by path or by
// identity (a link to a clip counts as the clip).
bool outputIsTaken(const fs::path& output, const std::vector<VideoClip>& clips)
{
    struct stat status {};
    if (lstat(output.c_str(), &status) == 0)
        return true;
    const auto target = DirectoryPath::standardized(fs::absolute(output));
    for (const auto& clip : clips)
        if (DirectoryPath::standardized(fs::absolute(clip.url)) == target)
            return true;
    return false;
}

// One frame asked of the compositor, waited for in order.
struct PendingFrame {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    FrameOutcome outcome;
};

void verify(const fs::path& file)
{
    const auto movie = MovieFile::open(file);
    const AVFormatContext* format = movie.format();
    bool video = false;
    for (unsigned i = 0; i < format->nb_streams; ++i)
        video = video || format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    if (!video || format->duration == AV_NOPTS_VALUE || format->duration <= 0)
        throw RenderError("The exported movie could not be verified");
}

} // namespace

void VideoExporter::exportMovie(const std::vector<VideoClip>& clips, const VideoExportSettings& settings,
                                const fs::path& output, const VideoExportCancellation& cancellation,
                                const std::function<void(double)>& progress, std::stop_token stop,
                                const Hooks& hooks, VideoCompositor* sharedCompositor)
{
    settings.validate();
    auto checkCancelled = [&] {
        if (stop.stop_requested() || cancellation.isCancelled())
            throw CancellationError();
    };
    checkCancelled();
    if (clips.empty())
        throw RenderError("The Film Roll is empty");
    if (outputIsTaken(output, clips))
        throw RenderError(newNameMessage);
    VideoResourceBudget::check();

    const SizeD canvas = settings.size(clips.front().size);
    const auto roll = VideoCompositionBuilder::make(clips, 1, canvas, false, stop);
    const MediaTime cadence = settings.cadence(clips.front().frameDuration);
    if (!cadence.isNumeric() || cadence.value <= 0)
        throw RenderError("Invalid video frame cadence");
    const bool prores = settings.codec == VideoExportCodec::proResHQ;
    const bool anyAudio = std::any_of(clips.begin(), clips.end(), [](const VideoClip& clip) { return clip.hasAudio; });
    RollAudioSource audio(roll.asset, stop);
    const bool writeAudio = settings.includeAudio && anyAudio && audio.hasAudio();

    MovieWriter::Settings writing;
    writing.codec = settings.codec;
    writing.width = roll.composition.renderWidth;
    writing.height = roll.composition.renderHeight;
    writing.cadence = cadence;
    writing.bitRate = static_cast<std::int64_t>(settings.bitrateMbps * 1'000'000);
    writing.gopSize = std::max(1, static_cast<int>(std::floor(settings.keyframeSeconds / cadence.seconds())));
    writing.audio = writeAudio;

    const fs::path temporary = temporaryPathBeside(output);
    // From here on every way out but success removes the temporary file;
    // nothing ever carries the output's name before it is complete.
    struct Cleanup {
        fs::path file;
        bool armed = true;
        ~Cleanup()
        {
            if (armed) {
                std::error_code ignored;
                fs::remove(file, ignored);
            }
        }
    } cleanup{temporary, false};

    // A writer that fails to start removes what it made itself.
    std::optional<MovieWriter> writer;
    writer.emplace(temporary, writing);
    cleanup.armed = true;

    std::optional<VideoCompositor> ownCompositor;
    VideoCompositor* compositor = sharedCompositor;
    if (!compositor)
        compositor = &ownCompositor.emplace();
    SegmentFrameSource frames(roll.asset);

    const auto instruction = roll.composition.instruction;
    const double totalSeconds = roll.asset.duration.seconds();
    const MediaTime zero{0, cadence.timescale};
    std::int64_t nextRequest = 0;
    double lastProgress = 0;
    std::deque<std::shared_ptr<PendingFrame>> pending;
    std::vector<std::int16_t> sound;

    auto timeOf = [&](std::int64_t index) { return add(zero, multiplied(cadence, index)); };
    auto more = [&](std::int64_t index) { return compare(timeOf(index), roll.asset.duration) < 0; };

    try {
        while (more(nextRequest) || !pending.empty()) {
            checkCancelled();
            VideoResourceBudget::check();
            // Keep the compositor busy while the oldest frame is encoded.
            while (more(nextRequest) && pending.size() < framesInFlight) {
                if (hooks.beforeFrame)
                    hooks.beforeFrame(nextRequest);
                FrameRequest request;
                request.compositionTime = timeOf(nextRequest);
                request.instruction = instruction;
                request.source = frames.frame(request.compositionTime, stop);
                request.outputWidth = static_cast<std::size_t>(writing.width);
                request.outputHeight = static_cast<std::size_t>(writing.height);
                request.outputFormat = prores ? VideoFrameFormat::rgba16Float : VideoFrameFormat::bgra8Unorm;
                request.frameDuration = cadence;
                auto slot = std::make_shared<PendingFrame>();
                request.finish = [slot](FrameOutcome outcome) {
                    std::lock_guard lock(slot->lock);
                    slot->outcome = std::move(outcome);
                    slot->finished = true;
                    slot->done.notify_all();
                };
                pending.push_back(slot);
                compositor->startRequest(std::move(request));
                ++nextRequest;
            }
            auto slot = pending.front();
            {
                std::unique_lock lock(slot->lock);
                slot->done.wait(lock, [&] { return slot->finished; });
            }
            pending.pop_front();
            if (slot->outcome.kind == FrameOutcome::Kind::cancelled)
                throw CancellationError();
            if (slot->outcome.kind == FrameOutcome::Kind::failed)
                throw RenderError(slot->outcome.error);
            writer->writeVideo(*slot->outcome.frame);
            const std::int64_t written = writer->framesWritten();
            if (writeAudio) {
                // Sound up to the end of the frame just written.
                const MediaTime until = timeOf(written);
                const auto wanted = std::min(audio.totalSamples(),
                                             static_cast<std::int64_t>(std::llround(until.seconds() * RollAudioSource::sampleRate)));
                if (wanted > audio.position()) {
                    sound.clear();
                    audio.read(wanted - audio.position(), sound);
                    writer->writeAudio(sound);
                }
            }
            const double seconds = timeOf(written - 1).seconds();
            const double reached = std::min(totalSeconds > 0 ? seconds / totalSeconds : 0.0, 0.999);
            if (reached >= lastProgress + 0.005 && progress) {
                lastProgress = reached;
                progress(reached);
            }
        }
        if (writeAudio && audio.position() < audio.totalSamples()) {
            sound.clear();
            audio.read(audio.totalSamples() - audio.position(), sound);
            writer->writeAudio(sound);
        }
        writer->finish();
        writer.reset();
    } catch (...) {
        // Frames still on their way finish cancelled; wait for them so no
        // completion outlives what it writes into.
        compositor->cancelAllPendingRequests();
        for (auto& slot : pending) {
            std::unique_lock lock(slot->lock);
            slot->done.wait(lock, [&] { return slot->finished; });
        }
        throw;
    }

    if (hooks.afterFinishing)
        hooks.afterFinishing();
    checkCancelled();
    verify(temporary);
    try {
        commitTemporaryFile(temporary, output, ReplacePolicy::neverReplace);
    } catch (const FileWriteError&) {
        struct stat status {};
        if (lstat(output.c_str(), &status) == 0)
            throw RenderError(newNameMessage);
        throw;
    }
    cleanup.armed = false;
    if (progress)
        progress(1.0);
}

} // namespace orvel
