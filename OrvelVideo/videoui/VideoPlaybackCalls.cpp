#include "OrvelVideo/videoui/VideoPlaybackCalls.h"

#include "OrvelVideo/videomodel/VideoModel.h"

#include <QPointer>
#include <cmath>

namespace orvel {
namespace {

// The operations only some builds of the model offer.
template <class M = VideoModel> constexpr bool hasSkim = requires(M& m)
{
    m.skim(std::optional<double>());
};
template <class M = VideoModel> constexpr bool hasRequestContactFrames = requires(M& m, std::vector<Uuid> ids)
{
    m.requestContactFrames(ids);
};
template <class M = VideoModel> constexpr bool hasDuration = requires(const M& m)
{
    {
        m.duration()
        } -> std::convertible_to<double>;
};

template <class M> void skimOn(M& model, std::optional<double> seconds)
{
    if constexpr (hasSkim<M>) {
        model.skim(seconds);
    } else {
        // Without the player's skim the time alone is noted, under the same
        // rule: ignored while playing or with skimming off; an end always
        // ends it.
        if (seconds && (model.isPlaying() || !model.skimming()))
            return;
        model.setSkimTime(seconds);
    }
}
template <class M> void requestContactFramesOn(M& model, const std::vector<Uuid>& ids)
{
    if constexpr (hasRequestContactFrames<M>)
        model.requestContactFrames(ids);
}
template <class M> double durationOf(const M& model)
{
    if constexpr (hasDuration<M>) {
        return model.duration();
    } else {
        double seconds = 0;
        for (const VideoClip& clip : model.roll())
            if (clip.duration.isNumeric())
                seconds += clip.seconds();
        return seconds;
    }
}

} // namespace

VideoPlaybackCalls VideoPlaybackCalls::of(VideoModel& model)
{
    QPointer<VideoModel> weak(&model);
    VideoPlaybackCalls calls;
    calls.seek = [weak](double seconds) {
        if (weak)
            weak->seek(seconds);
    };
    calls.skim = [weak](std::optional<double> seconds) {
        if (weak)
            skimOn(*weak, seconds);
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
            requestContactFramesOn(*weak, ids);
    };
    return calls;
}

double rollDuration(const VideoModel& model)
{
    return durationOf(model);
}

double timelinePixelsPerSecond(double zoom)
{
    return std::exp2(zoom * 16 - 6);
}

double timelinePixelsPerSecond(const VideoModel& model)
{
    return timelinePixelsPerSecond(model.zoom());
}

} // namespace orvel
