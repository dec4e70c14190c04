#pragma once

#include "OrvelVideo/media/VideoComposition.h"
#include "OrvelVideo/media/VideoCompositor.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <stop_token>

struct AVFrame;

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
// its first frame ready. A time behind the decoder, or more than a second
// ahead of it with a keyframe between, seeks to the keyframe at or before
// the time and decodes forward; libavcodec decodes on several threads.
//
// Conversion removes the stream's Y'CbCr matrix (BT.709, BT.601 or BT.2020
// as tagged; untagged, BT.709 for high definition and BT.601 below) and its
// range (limited unless flagged full), at 16 bits, leaves the transfer
// function alone and stores half floats, as the file has the picture, before
// its orientation. Frames given out are never changed; their buffers are
// used again once nobody holds them.
//
// One client calls it from one thread at a time; heldBytes may be read from
// any thread.
class SegmentFrameSource {
public:
    struct Options {
        // Open the next clip's decoder while this one plays (playback); an
        // export that must stay within a budget opens one clip at a time.
        bool openAhead = true;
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

    // The frame shown at `rollTime`. Throws RenderError ("Cannot read " +
    // the file name, "There is no decoder for the video of " + name, "Cannot
    // read a frame of " + name, or "A video frame is unavailable" for a roll
    // without segments), or CancellationError once `stop` is requested.
    std::shared_ptr<const SourceVideoFrame> frame(MediaTime rollTime, std::stop_token stop = {});
    // The same picture as the decoder made it, before any conversion: a new
    // reference to the decoder's buffers (its colour tags and cropping
    // applied). Throws as frame does.
    std::shared_ptr<const AVFrame> decodedFrame(MediaTime rollTime, std::stop_token stop = {});

    // The memory this source holds: the picture buffers of its open
    // decoders, their conversion buffers, and every converted frame it gave
    // out that somebody still holds.
    std::uint64_t heldBytes() const;

    const RollTimeline& timeline() const { return timeline_; }

    // The segment showing `rollTime`, by the rule of
    // VideoInstruction::segment; -1 only for a roll without segments.
    static int segmentIndex(const RollTimeline& timeline, MediaTime rollTime);

private:
    struct Opening;
    ClipFrameDecoder& decoder(int index, const std::stop_token& stop);
    void warm(int index);

    RollTimeline timeline_;
    Options options_;
    // Counted where the memory is allocated and freed, also by frames and
    // buffers that outlive their decoder.
    std::shared_ptr<std::atomic<std::int64_t>> held_;
    std::map<int, std::unique_ptr<Opening>> decoders_;
};

} // namespace orvel
