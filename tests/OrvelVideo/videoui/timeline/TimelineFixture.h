/*
 * Common ground for the view tests: a model with made-up clips, a log of the playback calls and a
 * frame source driven by hand. A test fills the roll with setRoll(), builds a view on
 * log.calls(*model) and gives it to show(), which puts it in the fixture's window. A call made by
 * the view is noted in the log and still reaches the model, so a test can check both ends. The
 * views refer to the model and the log, so they have to be gone before either of these.
 */
#pragma once

#include "OrvelCore/support/Png.h"
#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/videoui/VideoPlaybackCalls.h"
#include "OrvelVideo/videoui/VideoPlayerSurface.h"
#include "tests/OrvelVideo/videomodel/workspace/ModelFixture.h"
#include "tests/support/window/WindowTest.h"

#include <QTest>
#include <memory>
#include <optional>
#include <vector>

namespace orvel::test {

// The playback calls of the views, noted and then passed to the model.
struct CallLog {
    std::vector<double> seeks;
    std::vector<std::optional<double>> skims;
    int toggles = 0;
    std::vector<int> steps;
    std::vector<std::vector<Uuid>> contactRequests;

    VideoPlaybackCalls calls(VideoModel& model)
    {
        // The real calls are captured by value, so they outlive this function. The log itself is
        // captured as a pointer: it has to stay at its address for as long as a view holds the
        // calls.
        const VideoPlaybackCalls real = VideoPlaybackCalls::of(model);
        VideoPlaybackCalls calls;
        // The note is written before the model is called, so a call that changes nothing in the
        // model is still counted.
        calls.seek = [this, real](double seconds) {
            seeks.push_back(seconds);
            real.seek(seconds);
        };
        calls.skim = [this, real](std::optional<double> seconds) {
            skims.push_back(seconds);
            real.skim(seconds);
        };
        calls.togglePlayback = [this, real] {
            ++toggles;
            real.togglePlayback();
        };
        calls.step = [this, real](int frames) {
            steps.push_back(frames);
            real.step(frames);
        };
        calls.requestContactFrames = [this, real](const std::vector<Uuid>& ids) {
            contactRequests.push_back(ids);
            real.requestContactFrames(ids);
        };
        return calls;
    }
};

// A frame source the test scripts: its frame, its readiness.
class ScriptedFrameSource final : public VideoFrameSource {
public:
    VideoSurfaceFrame shownFrame() const override { return frame; }
    bool readyForDisplay() const override { return ready; }

    void show(const QImage& image)
    {
        // The new number is read from the old frame before the assignment, so the same image shown
        // twice still counts as two frames. Readiness is not touched here: a test sets `ready` and
        // emits readyChanged itself.
        frame = {image.convertToFormat(QImage::Format_RGB32), frame.sequence + 1};
        emit frameShown();
    }

    VideoSurfaceFrame frame;
    bool ready = false;
};

// A contact frame of one colour.
inline std::shared_ptr<const Rgba8Image> flatFrame(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    auto frame = std::make_shared<Rgba8Image>();
    frame->width = 160;
    frame->height = 90;
    // Four bytes a pixel and no padding between rows: 160 * 90 * 4 = 57600 bytes, which the loop
    // fills as 14400 opaque pixels.
    frame->pixels.resize(160 * 90 * 4);
    for (std::size_t index = 0; index < frame->pixels.size(); index += 4) {
        frame->pixels[index] = red;
        frame->pixels[index + 1] = green;
        frame->pixels[index + 2] = blue;
        frame->pixels[index + 3] = 255;
    }
    return frame;
}

// The model started on no footage, with the editor's theme; clips are made
// up, with a length and contact frames of their own.
struct TimelineFixture : ModelFixture {
    TimelineFixture()
    {
        // A local static is initialised once in a process, so the first fixture applies the theme
        // and later ones find it in place.
        static const bool themed = [] {
            EditorTheme::apply(application());
            return true;
        }();
        (void)themed;
        started();
    }

    // The views are children of the window and go with it here, while the model held by the base
    // class still exists.
    ~TimelineFixture() override { window.reset(); }

    static VideoClip clip(const std::string& name, double seconds, int frames = 0)
    {
        VideoClip made = fakeClip("/footage/" + name, 0);
        made.duration = MediaTime::fromSeconds(seconds, 600);
        made.frameDuration = MediaTime::fromSeconds(1.0 / 25, 600);
        made.size = {1920, 1080};
        // Red climbs by 50 a frame, which tells the frames apart: 40, 90, 140, 190, 240. A sixth
        // would be 290 and wrap to 34 in eight bits.
        for (int index = 0; index < frames; ++index)
            made.thumbnails.push_back(flatFrame(std::uint8_t(40 + 50 * index), 90, 200));
        return made;
    }

    void setRoll(std::vector<VideoClip> clips)
    {
        // The id is copied out before the move, after which `clips` can't be relied on. An empty
        // roll gives no active clip.
        const std::optional<Uuid> first =
            clips.empty() ? std::nullopt : std::optional<Uuid>(clips.front().id);
        model->setRoll(std::move(clips));
        model->setActiveID(first);
    }

    // A window of `size` holding `content` alone.
    QWidget& show(QWidget* content, QSize size)
    {
        // A second call destroys the earlier window together with its content. The new window
        // takes over `content` as its child but has no layout, so a test that resizes the window
        // must resize the content too.
        window = std::make_unique<QWidget>();
        content->setParent(window.get());
        content->setGeometry(QRect(QPoint(0, 0), size));
        window->resize(size);
        window->setWindowTitle("Orvel Video");
        EXPECT_TRUE(showAndActivate(window.get()));
        return *window;
    }

    CallLog log;
    std::unique_ptr<QWidget> window;
};

} // namespace orvel::test
