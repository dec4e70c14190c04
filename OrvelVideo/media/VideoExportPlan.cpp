#include "OrvelVideo/media/VideoExportPlan.h"

#include "OrvelVideo/media/MovieWriter.h"

#include <algorithm>

namespace orvel {

namespace {

// Shares of the budget: the encoder, one decoder; the rest is frames.
constexpr double encoderShare = 0.4;
constexpr double decoderShare = 0.25;
// Pictures a decoder keeps besides one per thread: references and the
// frames on their way out (measured with H.264 and HEVC).
constexpr int decoderReferences = 12;

std::uint64_t share(std::uint64_t budget, double part)
{
    return static_cast<std::uint64_t>(static_cast<double>(budget) * part);
}

} // namespace

std::uint64_t VideoExportPlan::decodedPictureBytes(std::int64_t pixels, int sampleBytes)
{
    return static_cast<std::uint64_t>(std::max<std::int64_t>(pixels, 1)) * 2 *
           static_cast<std::uint64_t>(std::clamp(sampleBytes, 1, 2));
}

std::uint64_t VideoExportPlan::decoderEstimate(std::int64_t pixels, int sampleBytes, int threads)
{
    return decodedPictureBytes(pixels, sampleBytes) * static_cast<std::uint64_t>(std::max(threads, 1) + decoderReferences);
}

int VideoExportPlan::automaticDecoderThreads(int processors)
{
    return std::min(std::max(processors, 1) + 1, 16);
}

VideoExportPlan VideoExportPlan::make(const VideoExportNeeds& needs)
{
    VideoExportPlan plan;
    const std::uint64_t budget = needs.budgetBytes;
    const std::int64_t canvas = needs.canvasWidth * needs.canvasHeight;
    const std::int64_t source = std::max<std::int64_t>(needs.largestSourcePixels, 1);

    // The encoder: its own choice while that fits its share, else fewer
    // frames looked ahead (20, 10), then fewer threads.
    MovieWriter::Settings encoder;
    encoder.codec = needs.codec;
    encoder.width = needs.canvasWidth;
    encoder.height = needs.canvasHeight;
    const int automaticEncoder = needs.codec == VideoExportCodec::h264
                                     ? std::max(needs.processors, 1) * 3 / 2
                                     : std::min(std::max(needs.processors, 1) + 1, 16);
    encoder.encoderThreads = std::max(automaticEncoder, 1);
    encoder.lookahead = needs.codec == VideoExportCodec::h264 ? MovieWriter::defaultLookahead : 0;
    const std::uint64_t encoderLimit = share(budget, encoderShare);
    while (MovieWriter::estimatedBytes(encoder) > encoderLimit) {
        if (encoder.lookahead > 10)
            encoder.lookahead /= 2;
        else if (encoder.encoderThreads > 1)
            --encoder.encoderThreads;
        else
            break;
    }
    plan.encoderBytes = MovieWriter::estimatedBytes(encoder);
    plan.encoderThreads = encoder.encoderThreads == automaticEncoder ? 0 : encoder.encoderThreads;
    plan.lookahead = encoder.lookahead == MovieWriter::defaultLookahead ? 0 : encoder.lookahead;

    // One decoder: FFmpeg's thread count while that fits its share.
    const int automaticDecoder = automaticDecoderThreads(needs.processors);
    int threads = automaticDecoder;
    while (threads > 1 && decoderEstimate(source, needs.largestSampleBytes, threads) > share(budget, decoderShare))
        --threads;
    plan.decoderThreads = threads == automaticDecoder ? 0 : threads;
    plan.decoderBytes = decoderEstimate(source, needs.largestSampleBytes, threads);

    // A frame in flight: the converted source frame and the composed one
    // (and the turned copy) through the compositor, or the encoder's own
    // picture on the direct road. Besides those in flight, the one being
    // decoded, the one ready and the conversion's buffer.
    const std::uint64_t sourceFrame = static_cast<std::uint64_t>(source) * 8;
    const std::uint64_t composed =
        static_cast<std::uint64_t>(canvas) * (needs.codec == VideoExportCodec::proResHQ ? 8 : 4);
    const std::uint64_t encoderPicture = static_cast<std::uint64_t>(canvas) * 4;
    plan.frameBytes = needs.anyRendered ? sourceFrame * (needs.anyTurned ? 2 : 1) + composed
                                        : std::max(encoderPicture, decodedPictureBytes(source, needs.largestSampleBytes));
    const std::uint64_t fixedFrames = (needs.anyRendered ? sourceFrame : encoderPicture) * 3;
    const auto framesWithin = [&](std::uint64_t decoders) {
        const std::uint64_t taken = plan.encoderBytes + decoders * plan.decoderBytes + fixedFrames;
        if (taken >= budget)
            return std::int64_t{0};
        return static_cast<std::int64_t>((budget - taken) / std::max<std::uint64_t>(plan.frameBytes, 1));
    };
    plan.framesInFlight = static_cast<int>(std::clamp<std::int64_t>(framesWithin(1), 1, 4));
    // The next clip's decoder opens ahead only when two decoders leave room
    // for as many frames in flight.
    plan.openAhead = framesWithin(2) >= plan.framesInFlight;
    return plan;
}

} // namespace orvel
