#pragma once

#include "OrvelVideo/media/VideoExportSettings.h"

#include <cstdint>

namespace orvel {

// What a movie export needs to know to share out its memory budget.
struct VideoExportNeeds {
    std::uint64_t budgetBytes = 0;
    VideoExportCodec codec = VideoExportCodec::h264;
    std::int64_t canvasWidth = 2;
    std::int64_t canvasHeight = 2;
    // The largest picture of the roll (width x height) and the bytes of its
    // samples (1 for 8-bit footage, 2 for deeper).
    std::int64_t largestSourcePixels = 4;
    int largestSampleBytes = 2;
    // Some clip goes through the frame compositor (a look, a camera input,
    // a turn or a size of its own); some clip is turned on the way.
    bool anyRendered = true;
    bool anyTurned = false;
    int processors = 1;
};

// How the export spends the budget: the encoder takes its settings' share
// (a few frames per thread and, x264, the frames it looks ahead), each open
// decoder its threads' pictures and references, and the frames in flight
// between decoding and encoding the rest. Encoder and decoder give up
// threads and look-ahead before the frames in flight go below one; what
// cannot be planned within the budget is still tried, and the export's
// check of what it holds decides.
struct VideoExportPlan {
    int framesInFlight = 4;  // 1 ... 4: frames between the decoder and the encoder
    int decoderThreads = 0;  // 0: FFmpeg's choice
    bool openAhead = false;  // the next clip's decoder opens while one plays
    int encoderThreads = 0;  // 0: the encoder's choice
    int lookahead = 0;       // x264 only; 0: the writer's default
    std::uint64_t encoderBytes = 0;  // the encoder's estimated share
    std::uint64_t decoderBytes = 0;  // one decoder's estimated share
    std::uint64_t frameBytes = 0;    // what one more frame in flight holds

    static VideoExportPlan make(const VideoExportNeeds& needs);

    // Bytes of one picture as the decoder holds it (4:2:2 at most), and the
    // pictures a decoder with `threads` threads keeps (each thread's and up
    // to 12 references).
    static std::uint64_t decodedPictureBytes(std::int64_t pixels, int sampleBytes);
    static std::uint64_t decoderEstimate(std::int64_t pixels, int sampleBytes, int threads);
    static int automaticDecoderThreads(int processors);
};

} // namespace orvel
