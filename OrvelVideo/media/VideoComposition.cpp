/*
 * Turns a list of clips into a timeline of clip files, a render size and one instruction made of
 * per-clip segments. make() moves a cursor along the roll and gives each clip a timeline entry and
 * a drawing segment with the same start, so the two lists match index by index. updating() later
 * puts new recipes and input settings into copies of those segments without opening a file. Both
 * wrap a copy of the segments in a new shared instruction, so whoever still holds an earlier
 * instruction keeps seeing its old values.
 */
#include "OrvelVideo/media/VideoComposition.h"

#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/media/MovieFile.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cmath>
#include <limits>
#include <map>

namespace orvel {

namespace {

// A stream time in its own time base as a media time.
MediaTime streamTime(std::int64_t value, AVRational base)
{
    // An unusable time base gives a default MediaTime, the same value that audioEnd holds while
    // the end is unknown.
    if (base.num <= 0 || base.den <= 0)
        return {};
    MediaTime time{value, base.den};
    // A value of 10 in base 1001/30000 starts as 10/30000 and becomes 10010/30000.
    return base.num == 1 ? time : multiplied(time, base.num);
}

// What the composition needs of a movie file: its picture track and the
// range of its first sound track.
struct MovieTracks {
    int videoStream = -1;
    int audioStream = -1;
    MediaTime audioStart;
    MediaTime audioEnd; // not numeric when the file does not say
};

MovieTracks readTracks(const VideoClip& clip, std::stop_token stop)
{
    // The movie is open only during this call; the result holds plain numbers and times, so
    // nothing points into it afterwards.
    const auto movie = MovieFile::open(clip.url, stop);
    const AVFormatContext* format = movie.format();
    MovieTracks tracks;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const auto type = format->streams[i]->codecpar->codec_type;
        // Cover art shows up as a video stream too, so attached pictures are passed over. The
        // index test keeps the first match of each type.
        if (type == AVMEDIA_TYPE_VIDEO && tracks.videoStream < 0
            && (format->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0)
            tracks.videoStream = static_cast<int>(i);
        else if (type == AVMEDIA_TYPE_AUDIO && tracks.audioStream < 0)
            tracks.audioStream = static_cast<int>(i);
    }
    if (tracks.videoStream < 0)
        throw RenderError("Cannot read " + clip.name());
    if (tracks.audioStream >= 0) {
        const AVStream* stream = format->streams[tracks.audioStream];
        // A stream without a stated start counts as starting at zero.
        const std::int64_t first = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
        tracks.audioStart = streamTime(first, stream->time_base);
        // The stream's own duration is preferred and counts from its start. The container's
        // duration, in AV_TIME_BASE units, is used only when the stream gives none.
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            tracks.audioEnd = add(tracks.audioStart, streamTime(stream->duration, stream->time_base));
        else if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
            tracks.audioEnd = MediaTime{format->duration, AV_TIME_BASE};
    }
    return tracks;
}

RollTimelineSegment placeClip(const VideoClip& clip, const MovieTracks& tracks, MediaTime start)
{
    RollTimelineSegment placed;
    placed.clipPath = clip.url;
    placed.start = start;
    placed.duration = clip.duration;
    placed.videoStream = tracks.videoStream;
    if (tracks.audioStream >= 0) {
        const MediaTime rangeStart = tracks.audioStart;
        const MediaTime rangeEnd = tracks.audioEnd;
        const MediaTime zero{0, clip.duration.timescale > 0 ? clip.duration.timescale : 600};
        // A stream may start before zero; that part has no picture and is cut off.
        const MediaTime audioStart = compare(rangeStart, zero) > 0 ? rangeStart : zero;
        const MediaTime audioEnd =
            rangeEnd.isNumeric() && compare(rangeEnd, clip.duration) < 0 ? rangeEnd : clip.duration;
        if (rangeEnd.isNumeric() && audioStart.isNumeric() && compare(audioEnd, audioStart) > 0)
            placed.audio = RollTimelineSegment::Audio{tracks.audioStream, audioStart, audioEnd};
    }
    return placed;
}

// Takes the segments by value: callers pass their own list and keep it, while the instruction gets
// a separate copy that later becomes const.
std::shared_ptr<const VideoInstruction> instructionOf(std::vector<VideoSegment> segments, MediaTime duration,
                                                      bool displayOutput)
{
    auto instruction = std::make_shared<VideoInstruction>();
    instruction->duration = duration;
    instruction->segments = std::move(segments);
    instruction->displayOutput = displayOutput;
    return instruction;
}

} // namespace

const VideoSegment* VideoInstruction::segment(MediaTime time) const
{
    // Ranges are half open, so with clips at 0 to 5 s and 5 to 8 s, a time of exactly 5 s picks
    // the second. The returned pointer lives only as long as this instruction.
    for (const auto& segment : segments)
        if (compare(segment.start, time) <= 0 && compare(time, add(segment.start, segment.duration)) < 0)
            return &segment;
    return segments.empty() ? nullptr : &segments.back();
}

namespace VideoCompositionBuilder {

std::int64_t renderSide(double side, double scale)
{
    const double product = side * scale;
    // Catches NaN, infinity and products too large for a 64-bit integer before the cast below.
    if (!std::isfinite(product) || product >= 9.0e18)
        return 2;
    const auto whole = static_cast<std::int64_t>(product); // toward zero
    if (whole < 2)
        return 2;
    // 1081 becomes 1080; 1920 at scale 0.33 is 633.6, cut to 633, then 632.
    return whole - whole % 2;
}

std::uint32_t seed(const std::filesystem::path& path)
{
    std::uint32_t hash = 2166136261u;
    // The xor comes before the multiplication, and the product wraps at 32 bits. Clips of the same
    // path share a seed, so it must not serve as a clip's identity.
    for (const unsigned char byte : path.native()) {
        hash ^= byte;
        hash *= 16777619u;
    }
    return hash;
}

PreparedVideoRoll make(const std::vector<VideoClip>& clips, double scale, std::optional<SizeD> outputSize,
                       bool displayOutput, std::stop_token stop)
{
    if (clips.empty())
        throw RenderError("Add a clip to the Film Roll first");
    PreparedVideoRoll roll;
    // The cursor begins in the first clip's timescale, with 600 standing in when that is not
    // positive.
    MediaTime cursor{0, clips.front().duration.timescale > 0 ? clips.front().duration.timescale : 600};
    // Each file is opened once, however often the roll holds it.
    std::map<std::filesystem::path, MovieTracks> files;
    for (const auto& clip : clips) {
        if (stop.stop_requested())
            throw CancellationError();
        // Bad settings throw before this clip's file is opened.
        clip.recipe.validate();
        clip.input.validate();
        auto file = files.find(clip.url);
        if (file == files.end())
            file = files.emplace(clip.url, readTracks(clip, stop)).first;
        roll.asset.segments.push_back(placeClip(clip, file->second, cursor));
        VideoSegment segment;
        segment.id = clip.id;
        segment.start = cursor;
        segment.duration = clip.duration;
        segment.frameDuration = clip.frameDuration;
        segment.transform = clip.transform;
        segment.recipe = clip.recipe;
        segment.input = clip.input;
        segment.seed = seed(clip.url);
        roll.segments.push_back(std::move(segment));
        cursor = add(cursor, clip.duration);
    }
    roll.asset.duration = cursor;
    // Without an explicit output size the first clip decides the canvas, and its frame duration
    // sets the cadence either way.
    const SizeD canvas = outputSize.value_or(clips.front().size);
    roll.composition.renderWidth = renderSide(canvas.width, scale);
    roll.composition.renderHeight = renderSide(canvas.height, scale);
    roll.composition.frameDuration = clips.front().frameDuration;
    roll.composition.colorTags.transfer = displayOutput ? ColorTransfer::srgb : ColorTransfer::bt709;
    roll.composition.instruction = instructionOf(roll.segments, cursor, displayOutput);
    return roll;
}

PreparedVideoRoll updating(const PreparedVideoRoll& roll, const std::vector<VideoClip>& clips, double scale)
{
    PreparedVideoRoll updated;
    updated.asset = roll.asset;
    updated.composition = roll.composition;
    if (!clips.empty()) {
        updated.composition.renderWidth = renderSide(clips.front().size.width, scale);
        updated.composition.renderHeight = renderSide(clips.front().size.height, scale);
    }
    // Stopping at the shorter list keeps both indexes in range.
    const auto pairs = std::min(roll.segments.size(), clips.size());
    for (std::size_t i = 0; i < pairs; ++i) {
        auto segment = roll.segments[i];
        segment.recipe = clips[i].recipe;
        segment.input = clips[i].input;
        updated.segments.push_back(std::move(segment));
    }
    // Starts and durations are unchanged, so the last segment's end is the whole length; without
    // segments it is zero.
    MediaTime end{0, 600};
    if (!updated.segments.empty())
        end = add(updated.segments.back().start, updated.segments.back().duration);
    updated.composition.colorTags.transfer = ColorTransfer::srgb;
    updated.composition.instruction = instructionOf(updated.segments, end, true);
    return updated;
}

} // namespace VideoCompositionBuilder

} // namespace orvel
