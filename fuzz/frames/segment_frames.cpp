// The segment frame source over a movie file: demuxing, decoding, seeking
// back and forth, the conversion to half-float R'G'B' and the decoded
// pictures themselves, one clip open at a time. Whatever comes out has the
// size it claims.
#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/media/SegmentFrameSource.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                              ("fuzz-segment-frames-" + std::to_string(::getpid()) + ".mov");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    orvel::RollTimeline timeline;
    orvel::RollTimelineSegment segment;
    segment.clipPath = path;
    segment.videoStream = 0;
    segment.start = {0, 1};
    segment.duration = {2, 1};
    timeline.segments.push_back(segment);
    timeline.duration = segment.duration;
    orvel::SegmentFrameSource source(timeline);
    for (const orvel::MediaTime time : {orvel::MediaTime{0, 1}, {3, 10}, {5, 1}, {1, 20}}) {
        try {
            const auto frame = source.frame(time);
            if (!frame || frame->pixels.size() != frame->width * frame->height * 8)
                std::abort();
        } catch (const orvel::RenderError&) {
        }
    }
    orvel::SegmentFrameSource::Options single;
    single.openAhead = false;
    single.convertFirstFrame = false;
    orvel::SegmentFrameSource decoded(timeline, single);
    for (const orvel::MediaTime time : {orvel::MediaTime{1, 2}, {0, 1}, {3, 1}}) {
        try {
            const auto picture = decoded.decodedFrame(time);
            if (!picture || picture->width <= 0 || picture->height <= 0 || !picture->data[0])
                std::abort();
        } catch (const orvel::RenderError&) {
        }
    }
    return 0;
}
