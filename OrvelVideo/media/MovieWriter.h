#pragma once

#include "OrvelVideo/media/MediaTime.h"
#include "OrvelVideo/media/VideoCompositor.h"
#include "OrvelVideo/media/VideoExportSettings.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>

namespace orvel {

// Writes one movie with FFmpeg's libraries: H.264 (libx264, profile high)
// with AAC in an MPEG-4 file, or ProRes 422 HQ (prores_ks, "apch") with
// 24-bit PCM in a QuickTime movie; BT.709 primaries, transfer and matrix,
// limited range. Frame k is stamped at k × the cadence with the cadence as
// its duration. Audio is 48 kHz stereo.
//
// The file is created exclusively: a name that exists already fails, and
// nothing is ever replaced. Destroying a writer that was not finished leaves
// whatever was written; the caller removes it.
class MovieWriter {
public:
    struct Settings {
        VideoExportCodec codec = VideoExportCodec::h264;
        std::int64_t width = 0;
        std::int64_t height = 0;
        MediaTime cadence;
        std::int64_t bitRate = 50'000'000; // H.264 only
        int gopSize = 50;                  // H.264 only
        bool audio = false;
    };
    static constexpr int audioSampleRate = 48000;

    // Throws RenderError: "The selected video encoder is unavailable",
    // "Cannot prepare the audio track", FFmpeg's text (else "Cannot start
    // video export") when the container does not start, or the file
    // system's reason when the file cannot be created. A file it created
    // before failing is removed again.
    MovieWriter(const std::filesystem::path& file, const Settings& settings);
    ~MovieWriter();
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    // The next frame, in the format the codec takes (8-bit BGRA for H.264,
    // half-float RGBA for ProRes), of the writer's size. Throws RenderError
    // with FFmpeg's text, else "The video encoder rejected a frame".
    void writeVideo(const ComposedVideoFrame& frame);
    // Interleaved 16-bit stereo samples that follow the ones written before.
    // Throws RenderError with FFmpeg's text, else "The audio encoder
    // rejected a sample".
    void writeAudio(std::span<const std::int16_t> interleaved);
    // Flushes the encoders and writes the container's index. Throws
    // RenderError with FFmpeg's text, else "The encoder did not finish the
    // movie".
    void finish();

    std::int64_t framesWritten() const;

private:
    struct State;
    void start(const std::filesystem::path& file, const Settings& settings);
    std::unique_ptr<State> state_;
};

} // namespace orvel
