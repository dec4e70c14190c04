#pragma once

#include "OrvelVideo/media/MediaTime.h"
#include "OrvelVideo/media/VideoCompositor.h"
#include "OrvelVideo/media/VideoExportSettings.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace orvel {

// Writes one movie with FFmpeg's libraries: H.264 (libx264, profile high)
// with AAC in an MPEG-4 file, or ProRes 422 HQ (prores_ks, "apch") with
// 24-bit PCM in a QuickTime movie; BT.709 primaries, transfer and matrix,
// limited range: R'G'B' 0 and 1 become the codes 16 and 235 (8 bits) or 64
// and 940 (10 bits). Frame k is stamped at k × the cadence with the cadence
// as its duration. Audio is 48 kHz stereo.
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
        // The video encoder's threads (0: its own choice, one and a half
        // per core for x264) and, for H.264, the frames x264 looks ahead
        // (0: defaultLookahead). Both cost memory at every frame size.
        int encoderThreads = 0;
        int lookahead = 0;
    };
    // The frames x264 looks ahead unless told: half its own 40. Every frame
    // it looks ahead is one more it holds before it gives out the first and
    // still has to code after the last, at the end of an export when the
    // drawing is over; past 20 frames the gain in picture quality at the
    // export's bitrates is below what can be measured.
    static constexpr int defaultLookahead = 20;
    static constexpr int audioSampleRate = 48000;
    // The largest side either encoder takes here: x264's own limit, and
    // that of the device textures every rendered frame passes through.
    static constexpr std::int64_t largestSide = 16384;

    // Empty when the codec can write pictures of this size, else the
    // user's message naming the size. Checked before anything is made.
    static std::string sizeProblem(VideoExportCodec codec, std::int64_t width, std::int64_t height);
    // The pixel format the video encoder takes: 4:2:0 8-bit for H.264,
    // 4:2:2 10-bit for ProRes.
    static AVPixelFormat encoderPixelFormat(VideoExportCodec codec);
    // What the video encoder holds with these settings on this machine,
    // measured with x264 and prores_ks (they keep a few frames per thread
    // and, x264, the frames it looks ahead), plus the writer's own
    // conversion buffers.
    static std::uint64_t estimatedBytes(const Settings& settings);
    // The threads the encoder takes for encoderThreads 0.
    static int automaticEncoderThreads(VideoExportCodec codec);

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
    // The next frame already in the encoder's pixel format and the writer's
    // size (BT.709 limited range), as a decoder or a conversion left it.
    // Throws as writeVideo does.
    void writeVideo(const AVFrame& frame);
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
