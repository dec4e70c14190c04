#include "OrvelVideo/media/MovieWriter.h"
#include "OrvelVideo/media/VideoExportPlan.h"

#include <gtest/gtest.h>

using namespace orvel;

namespace {

constexpr std::uint64_t mib = 1ull << 20;

VideoExportNeeds needs(std::uint64_t budget, VideoExportCodec codec, std::int64_t width, std::int64_t height,
                       std::int64_t largestSource, int sampleBytes = 1)
{
    VideoExportNeeds made;
    made.budgetBytes = budget;
    made.codec = codec;
    made.canvasWidth = width;
    made.canvasHeight = height;
    made.largestSourcePixels = largestSource;
    made.largestSampleBytes = sampleBytes;
    made.anyRendered = true;
    made.processors = 15;
    return made;
}

} // namespace

// The encoder and the decoder keep their own choices while those fit their
// shares, and give up look-ahead, then threads, when they do not; what is
// left goes to frames in flight, at least one and at most four.
TEST(VideoExportPlan, SharesTheBudgetOutForTheLargestPicture)
{
    const std::int64_t hd = 1920 * 1080, uhd = 3840 * 2160;
    struct Case {
        const char* name;
        VideoExportNeeds needs;
        bool encoderAsItChooses;
        bool decoderAsItChooses;
        int framesInFlight;
    } cases[] = {
        {"1080p roll, 3 GiB", needs(3072 * mib, VideoExportCodec::h264, 1920, 1080, hd), true, true, 4},
        {"4K HEVC into 1080p, 3 GiB", needs(3072 * mib, VideoExportCodec::h264, 1920, 1080, uhd, 2), true, false, 4},
        {"4K H.264, 3 GiB", needs(3072 * mib, VideoExportCodec::h264, 3840, 2160, uhd, 2), false, false, 4},
        {"4K ProRes, 1 GiB", needs(1024 * mib, VideoExportCodec::proResHQ, 3840, 2160, uhd, 2), false, false, 1},
        {"small roll, 40 MiB", needs(40 * mib, VideoExportCodec::h264, 320, 180, 640 * 360, 2), false, false, 3},
    };
    for (const auto& c : cases) {
        const auto plan = VideoExportPlan::make(c.needs);
        EXPECT_EQ(plan.encoderThreads == 0 && plan.lookahead == 0, c.encoderAsItChooses) << c.name;
        EXPECT_EQ(plan.decoderThreads == 0, c.decoderAsItChooses) << c.name;
        EXPECT_EQ(plan.framesInFlight, c.framesInFlight) << c.name;
        if (!c.encoderAsItChooses && plan.encoderThreads > 1) {
            EXPECT_LE(plan.encoderBytes, c.needs.budgetBytes * 2 / 5) << c.name << ": within its share";
        }
        // The share of the encoder is what the writer estimates for the
        // settings the plan gives it.
        MovieWriter::Settings writer;
        writer.codec = c.needs.codec;
        writer.width = c.needs.canvasWidth;
        writer.height = c.needs.canvasHeight;
        writer.encoderThreads =
            plan.encoderThreads ? plan.encoderThreads : (c.needs.codec == VideoExportCodec::h264 ? 22 : 16);
        writer.lookahead = plan.lookahead;
        EXPECT_EQ(plan.encoderBytes, MovieWriter::estimatedBytes(writer)) << c.name;
    }
}

// More budget never means fewer frames in flight, and the next clip's
// decoder opens ahead only when two decoders leave room for as many frames.
TEST(VideoExportPlan, MoreBudgetNeverHoldsLessAndOpensAheadOnlyWithRoom)
{
    int last = 0;
    for (std::uint64_t budget = 64 * mib; budget <= 4096 * mib; budget *= 2) {
        const auto plan = VideoExportPlan::make(needs(budget, VideoExportCodec::h264, 1920, 1080, 3840 * 2160, 2));
        EXPECT_GE(plan.framesInFlight, last) << budget / mib << " MiB";
        last = plan.framesInFlight;
        // The frames in flight, and the one being decoded, the one ready and
        // the conversion's buffer of the largest source.
        const std::uint64_t two = plan.encoderBytes + 2 * plan.decoderBytes +
                                  std::uint64_t(plan.framesInFlight) * plan.frameBytes + 3 * 3840 * 2160 * 8;
        if (plan.openAhead) {
            EXPECT_LE(two, budget) << budget / mib << " MiB";
        }
    }
    EXPECT_TRUE(VideoExportPlan::make(needs(4096 * mib, VideoExportCodec::h264, 1920, 1080, 1920 * 1080)).openAhead);
    EXPECT_FALSE(VideoExportPlan::make(needs(40 * mib, VideoExportCodec::h264, 320, 180, 640 * 360, 2)).openAhead);
}
