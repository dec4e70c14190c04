#pragma once

// moc cannot read <compare>, which Uuid needs.
#ifndef Q_MOC_RUN
#include "OrvelCore/support/Uuid.h"
#endif

#include <functional>
#include <optional>
#include <vector>

namespace orvel {

class VideoModel;

// The playback operations that the player's views (timeline, transport bar,
// keyboard) ask of the workspace model, one function each. `of` gives the
// model's own; an operation the model does not offer does nothing, except
// the skim, which then sets the model's skim time itself. A test may wrap
// them to watch the calls.
struct VideoPlaybackCalls {
    std::function<void(double seconds)> seek;
    // A time under the pointer, or none when the pointer leaves.
    std::function<void(std::optional<double> seconds)> skim;
    std::function<void()> togglePlayback;
    std::function<void(int frames)> step;
    // The clips on screen, in roll order, want their contact frames.
    std::function<void(const std::vector<Uuid>& ids)> requestContactFrames;

    static VideoPlaybackCalls of(VideoModel& model);
};

// The Film Roll's length in seconds: the sum of its clips' lengths, a clip
// of unknown length counting none.
double rollDuration(const VideoModel& model);

// The timeline's scale: 2 to the power (16 zoom - 6), 1/64 to 1024 pixels a
// second over zoom 0 ... 1.
double timelinePixelsPerSecond(double zoom);
double timelinePixelsPerSecond(const VideoModel& model);

} // namespace orvel
