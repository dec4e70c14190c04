/*
 * Gives the player's views functions that forward to the model, and derives the roll's length and
 * the timeline's scale from model state.
 */
#include "OrvelVideo/videoui/VideoPlaybackCalls.h"

#include "OrvelVideo/videomodel/VideoModel.h"

#include <QPointer>
#include <cmath>

namespace orvel {

VideoPlaybackCalls VideoPlaybackCalls::of(VideoModel& model)
{
    // Each function holds this weak pointer, so a call after the model is destroyed does nothing.
    QPointer<VideoModel> weak(&model);
    VideoPlaybackCalls calls;
    calls.seek = [weak](double seconds) {
        if (weak)
            weak->seek(seconds);
    };
    calls.skim = [weak](std::optional<double> seconds) {
        if (weak)
            weak->skim(seconds);
    };
    calls.togglePlayback = [weak] {
        if (weak)
            weak->togglePlayback();
    };
    calls.step = [weak](int frames) {
        if (weak)
            weak->step(frames);
    };
    calls.requestContactFrames = [weak](const std::vector<Uuid>& ids) {
        if (weak)
            weak->requestContactFrames(ids);
    };
    return calls;
}

double rollDuration(const VideoModel& model)
{
    return model.duration();
}

double timelinePixelsPerSecond(double zoom)
{
    // Each 1/16 of zoom doubles the scale: zoom 0.5 gives 2 to the power 2, 4 pixels a second.
    return std::exp2(zoom * 16 - 6);
}

double timelinePixelsPerSecond(const VideoModel& model)
{
    return timelinePixelsPerSecond(model.zoom());
}

} // namespace orvel
