#pragma once

#include "OrvelVideo/media/VideoComposition.h"
#include "OrvelVideo/media/VideoCompositor.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <stop_token>
#include <utility>
#include <vector>

struct AVFrame;

namespace orvel {

class ClipFrameDecoder;

// The roll times a source frame is shown: from `start` up to, not including,
// `end`, within its clip's segment.
struct SourceFrameSpan {
    MediaTime start;
    MediaTime end;
};

// The source frames of a roll for one client (a player, an export, an
// export preview): for any time in the roll, the frame of the clip that the
// roll shows then, decoded and converted to R'G'B' code values the way the
// frame compositor takes them.
//
// Within a clip a time shows the frame with the greatest presentation time
// at or before it: before the first frame, the first; past the last, the
// last. A time at or after the roll's end shows the last clip. Decoders for
// the clip being shown and for the clips that start within the next
// `lookahead` seconds (at least the next one; without opening ahead, the
// shown one alone) are kept open, each opened on a
// thread of its own while the clip before plays and holding its first two
// frames decoded and its first converted; the decoders of clips left behind
// are closed and their memory given back. A time behind the decoder, or more
// than a second ahead of it with a keyframe between, seeks to the keyframe at
// or before the time and decodes forward; libavcodec decodes on several
// threads.
//
// Conversion removes the stream's Y'CbCr matrix (BT.709, BT.601 or BT.2020
// as tagged; untagged, BT.709 for high definition and BT.601 below) and its
// range (limited unless flagged full), at 16 bits, leaves the transfer
// function alone and stores half floats, as the file has the picture, before
// its orientation. With a maximum dimension a larger picture is scaled down
// in the same pass, to the size the render engine works at for that longer
// side (the frame keeps the file's size in fileWidth and fileHeight). Frames
// given out are never changed; their buffers are used again once nobody
// holds them.
//
// One client calls it from one thread at a time; heldBytes may be read from
// any thread.
class SegmentFrameSource {
public:
    static constexpr double defaultLookahead = 1.5;

    struct Options {
        // Open the clips that start within `lookahead` seconds (at least the
        // next one) while this one plays (playback); an export that must
        // stay within a budget opens one clip at a time.
        bool openAhead = true;
        double lookahead = defaultLookahead;
        // Decoding threads of each clip; 0: FFmpeg's choice, one a core.
        int decoderThreads = 0;
        // Convert a clip's first frame as soon as its decoder opens, so a
        // player switches clips without waiting; off, it is converted when
        // first asked for (never, for a client of decoded pictures only).
        bool convertFirstFrame = true;
    };

    explicit SegmentFrameSource(RollTimeline timeline);
    SegmentFrameSource(RollTimeline timeline, Options options);
    ~SegmentFrameSource();
    SegmentFrameSource(const SegmentFrameSource&) = delete;
    SegmentFrameSource& operator=(const SegmentFrameSource&) = delete;

    // The frame shown at `rollTime`, and in `span` the times it is shown.
    // Throws RenderError ("Cannot read " + the file name, "There is no
    // decoder for the video of " + name, "Cannot read a frame of " + name,
    // or "A video frame is unavailable" for a roll without segments), or
    // CancellationError once `stop` is requested.
    std::shared_ptr<const SourceVideoFrame> frame(MediaTime rollTime, std::stop_token stop = {},
                                                  SourceFrameSpan* span = nullptr);
    // The same picture as the decoder made it, before any conversion: a new
    // reference to the decoder's buffers (its colour tags and cropping
    // applied). Throws as frame does.
    std::shared_ptr<const AVFrame> decodedFrame(MediaTime rollTime, std::stop_token stop = {});

    // The memory this source holds: the picture buffers of its open
    // decoders, their conversion buffers, and every converted frame it gave
    // out that somebody still holds.
    std::uint64_t heldBytes() const;

    // Pictures whose longer side is above `pixels` come scaled down to the
    // engine's working size for it; 0 (the default) keeps the file's size.
    void setMaximumDimension(std::int64_t pixels) { maximumDimension_ = pixels; }

    const RollTimeline& timeline() const { return timeline_; }

    // The segments whose decoders are open or being opened, in roll order;
    // waits for those being opened when `settled` is set.
    std::vector<int> openSegments(bool settled = false);

    // The segment showing `rollTime`, by the rule of
    // VideoInstruction::segment; -1 only for a roll without segments.
    static int segmentIndex(const RollTimeline& timeline, MediaTime rollTime);

    // The size the engine works at for a picture of width x height with a
    // longer side of at most `maximumDimension` (0: the picture's own).
    static std::pair<std::int64_t, std::int64_t> scaledSize(std::int64_t width, std::int64_t height,
                                                            std::int64_t maximumDimension);

private:
    struct Opening;
    ClipFrameDecoder& decoder(int index, const std::stop_token& stop);
    void warm(int index);
    void keepOnly(int index, MediaTime rollTime);

    RollTimeline timeline_;
    Options options_;
    // Counted where the memory is allocated and freed, also by frames and
    // buffers that outlive their decoder.
    std::shared_ptr<std::atomic<std::int64_t>> held_;
    std::int64_t maximumDimension_ = 0;
    std::map<int, std::unique_ptr<Opening>> decoders_;
};

} // namespace orvel
