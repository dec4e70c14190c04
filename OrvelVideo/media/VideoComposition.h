#pragma once

#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/support/Uuid.h"
#include "OrvelVideo/media/MediaTime.h"
#include "OrvelVideo/media/VideoClip.h"
#include "OrvelVideo/media/VideoInputSettings.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace orvel {

// One clip's place in the roll and what the frame compositor needs to draw
// its frames.
struct VideoSegment {
    Uuid id;
    MediaTime start;
    MediaTime duration;
    MediaTime frameDuration;
    AffineTransform transform;
    EditRecipe recipe;
    VideoInputSettings input;
    std::uint32_t seed = 0;
};

// The one instruction that spans a roll: its segments in order and whether
// frames are for the screen (sRGB) or for files (BT.709). Immutable once
// made; the compositor reads it from its own queue.
struct VideoInstruction {
    MediaTime duration; // the range starts at zero
    std::vector<VideoSegment> segments;
    bool displayOutput = false;

    // The segment showing `time`: the first whose start <= time < start +
    // duration, exactly; at or after the end, the last; none only without
    // segments.
    const VideoSegment* segment(MediaTime time) const;
};

// The colour tags a composed frame carries.
enum class ColorTransfer { bt709, srgb };
struct VideoColorTags {
    // Primaries and Y'CbCr matrix are always ITU-R BT.709.
    ColorTransfer transfer = ColorTransfer::bt709;
    bool operator==(const VideoColorTags&) const = default;
};

// Where one clip's media sits in the roll. Nothing is muxed: players and
// readers decode each clip file themselves.
struct RollTimelineSegment {
    std::filesystem::path clipPath;
    int videoStream = -1;
    MediaTime start;
    MediaTime duration;
    // The first audio stream, cut to the clip's picture: clip-local start and
    // end. None when the clip has no audio or none of it lies under the
    // picture.
    struct Audio {
        int stream = -1;
        MediaTime start;
        MediaTime end;
    };
    std::optional<Audio> audio;
};

struct RollTimeline {
    std::vector<RollTimelineSegment> segments;
    MediaTime duration;
};

struct VideoComposition {
    std::int64_t renderWidth = 0;
    std::int64_t renderHeight = 0;
    MediaTime frameDuration;
    VideoColorTags colorTags;
    std::shared_ptr<const VideoInstruction> instruction;
};

struct PreparedVideoRoll {
    RollTimeline asset;
    VideoComposition composition;
    std::vector<VideoSegment> segments;
};

namespace VideoCompositionBuilder {

// Lays the clips end to end. Opens each file only to find its first video
// stream and the time range of its first audio stream; everything else comes
// from the clips as inspection left them. Throws RenderError "Add a clip to
// the Film Roll first", the recipe's or input's validation error, "Cannot
// read " + file name, or CancellationError when `stop` is requested before
// a clip.
PreparedVideoRoll make(const std::vector<VideoClip>& clips, double scale = 1,
                       std::optional<SizeD> outputSize = std::nullopt, bool displayOutput = false,
                       std::stop_token stop = {});

// The roll with the clips' new corrections (the same clips in the same
// order): keeps ids, starts, durations, transforms and seeds; opens nothing;
// always for the screen.
PreparedVideoRoll updating(const PreparedVideoRoll& roll, const std::vector<VideoClip>& clips, double scale);

// Each side times `scale`, cut toward zero, then 2 below 2, else the largest
// even number not above it.
std::int64_t renderSide(double side, double scale);

// 32-bit FNV-1a of the path's bytes.
std::uint32_t seed(const std::filesystem::path& path);

} // namespace VideoCompositionBuilder

} // namespace orvel
