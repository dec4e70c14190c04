#pragma once

#include "OrvelVideo/media/VideoComposition.h"
#include "OrvelVideo/media/VideoCompositor.h"

#include <map>
#include <memory>
#include <stop_token>

namespace orvel {

class ClipFrameDecoder;

// The source frames of a roll for one client (a player, an export, an
// export preview): for any time in the roll, the frame of the clip that the
// roll shows then, decoded and converted to R'G'B' code values the way the
// frame compositor takes them.
//
// Within a clip a time shows the frame with the greatest presentation time
// at or before it: before the first frame, the first; past the last, the
// last. A time at or after the roll's end shows the last clip. Decoders for
// the clip being shown and the one after it are kept open, the next one
// opened on a thread of its own while the current one plays, and each holds
// its first frame ready. A time behind the decoder, or a keyframe or more
// ahead of it, seeks to the keyframe at or before the time and decodes
// forward; libavcodec decodes on several threads.
//
// Conversion removes the stream's Y'CbCr matrix (BT.709, BT.601 or BT.2020
// as tagged; untagged, BT.709 for high definition and BT.601 below) and its
// range (limited unless flagged full), at 16 bits, leaves the transfer
// function alone and stores half floats, as the file has the picture, before
// its orientation.
//
// One client calls it from one thread at a time.
class SegmentFrameSource {
public:
    explicit SegmentFrameSource(RollTimeline timeline);
    ~SegmentFrameSource();
    SegmentFrameSource(const SegmentFrameSource&) = delete;
    SegmentFrameSource& operator=(const SegmentFrameSource&) = delete;

    // The frame shown at `rollTime`. Throws RenderError ("Cannot read " +
    // the file name, "There is no decoder for the video of " + name, "Cannot
    // read a frame of " + name, or "A video frame is unavailable" for a roll
    // without segments), or CancellationError once `stop` is requested.
    std::shared_ptr<const SourceVideoFrame> frame(MediaTime rollTime, std::stop_token stop = {});

    const RollTimeline& timeline() const { return timeline_; }

    // The segment showing `rollTime`, by the rule of
    // VideoInstruction::segment; -1 only for a roll without segments.
    static int segmentIndex(const RollTimeline& timeline, MediaTime rollTime);

private:
    struct Opening;
    ClipFrameDecoder& decoder(int index, const std::stop_token& stop);
    void warm(int index);

    RollTimeline timeline_;
    std::map<int, std::unique_ptr<Opening>> decoders_;
};

} // namespace orvel
