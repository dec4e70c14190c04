// The scopes: the analysis of reduced frames (the reduction on the OpenCL
// device), the monitor's generations and clock, the panel, and the scopes of
// a real player playing a movie.
#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/editorkit/RGBHistogram.h"
#include "OrvelVideo/media/VideoClip.h"
#include "OrvelVideo/media/VideoComposition.h"
#include "OrvelVideo/media/VideoThumbnailCache.h"
#include "OrvelVideo/player/RollPlayer.h"
#include "OrvelVideo/player/RollPlayerSources.h"
#include "OrvelVideo/player/VideoHistogramAnalyzer.h"
#include "OrvelVideo/player/VideoHistogramMonitor.h"
#include "OrvelVideo/videomodel/PreviewPlayer.h"
#include "OrvelVideo/videoui/VideoHistogramPanel.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestMovie.h"
#include "tests/support/window/WindowTest.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

using namespace orvel;
using namespace orvel::test;

namespace {

// Follows the scopes from raw frames up to a playing movie. The analyzer tests reduce BGRA frames
// to fit 256 pixels a side and measure the result as three channel lists and a waveform image. The
// monitor tests use a fake source and a queue of jobs, so the test decides when a frame appears
// and when its analysis finishes. The panel is then checked on the same rig, and the last tests
// attach the monitor to a real RollPlayer. A frame is measured when the monitor is polled, either
// by its timer or by the frame-shown signal while display-linked.
std::vector<std::byte> flatBGRA(std::size_t width, std::size_t height, int r, int g, int b)
{
    std::vector<std::byte> pixels(width * height * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = std::byte(b);
        pixels[i + 1] = std::byte(g);
        pixels[i + 2] = std::byte(r);
        pixels[i + 3] = std::byte(255);
    }
    return pixels;
}

// Built on first use and then shared by the tests, so the device is set up once for the process.
VideoHistogramAnalyzer& analyzer()
{
    static VideoHistogramAnalyzer shared;
    return shared;
}

TEST(VideoHistogramAnalyzer, ReducesOnTheDeviceToFitWithin256NeverEnlarging)
{
    struct Case {
        std::size_t width, height, reducedWidth, reducedHeight;
    };
    // The longer side becomes 256 and the other keeps the ratio: 1080 × 256/1920 = 144. The
    // portrait frame is the mirrored case, and 200×100 already fits and stays as it is.
    for (const Case& c : {Case{1920, 1080, 256, 144}, Case{720, 1280, 144, 256}, Case{200, 100, 200, 100}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const auto frame = flatBGRA(c.width, c.height, 200, 100, 50);
        const ScopeReduction reduced = analyzer().reduce(frame.data(), c.width, c.height);
        EXPECT_EQ(reduced.width, c.reducedWidth);
        EXPECT_EQ(reduced.height, c.reducedHeight);
        ASSERT_EQ(reduced.rgba.size(), c.reducedWidth * c.reducedHeight * 4);
        // Red, green and blue in that order, whatever the frame's byte order.
        const std::size_t middle = 4 * (reduced.rgba.size() / 8);
        EXPECT_NEAR(reduced.rgba[middle], 200, 1);
        EXPECT_NEAR(reduced.rgba[middle + 1], 100, 1);
        EXPECT_NEAR(reduced.rgba[middle + 2], 50, 1);
        // The counts go to the colour's bins.
        const VideoScopeResult result = VideoHistogramAnalyzer::measure(reduced);
        ASSERT_EQ(result.channels.size(), 3u);
        // The expected bin is the reduced value and not 200, since the reduction itself may be off
        // by one.
        EXPECT_EQ(std::max_element(result.channels[0].begin(), result.channels[0].end()) - result.channels[0].begin(),
                  reduced.rgba[middle]);
        // The waveform has one column per reduced column and a fixed 128 rows.
        EXPECT_EQ(result.waveform.width(), int(c.reducedWidth));
        EXPECT_EQ(result.waveform.height(), 128);
    }
}

TEST(VideoHistogramAnalyzer, ABlackFrameFillsTheFirstBinsAndTheBottomWaveformRow)
{
    const auto frame = flatBGRA(640, 360, 0, 0, 0);
    const VideoScopeResult result = VideoHistogramAnalyzer::measure(analyzer().reduce(frame.data(), 640, 360));
    ASSERT_EQ(result.channels.size(), 3u);
    for (const auto& channel : result.channels) {
        ASSERT_EQ(channel.size(), 256u);
        // Each list is scaled so that its fullest bin is 1.0; with only black pixels that is bin
        // 0.
        EXPECT_EQ(channel[0], 1.0);
        EXPECT_TRUE(std::all_of(channel.begin() + 1, channel.end(), [](double v) { return v == 0; }));
    }
    ASSERT_EQ(result.waveform.size(), QSize(256, 128));
    EXPECT_EQ(result.waveform.format(), QImage::Format_ARGB32_Premultiplied);
    // Row 127 is the bottom of the image and stands for level 0. The column step of 15 runs from 0
    // to exactly 255, so both edges are among the samples.
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 256; x += 15)
            ASSERT_EQ(qAlpha(result.waveform.pixel(x, y)), y == 127 ? 255 : 0) << x << "," << y;
}

TEST(VideoHistogramAnalyzer, WaveformGreysFollowTheLogarithmOfEachCellsCount)
{
    // Five columns, nine rows: column x has counts[x] black pixels, the rest
    // white; a pure red pixel lands at level 27 (row 100).
    const int counts[] = {1, 2, 4, 8, 9};
    ScopeReduction frame;
    frame.width = 5;
    frame.height = 10;
    // White everywhere, alpha included. The loops below change only the three colour bytes and
    // leave the pixels opaque.
    frame.rgba.assign(5 * 10 * 4, 255);
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < counts[x]; ++y) {
            std::uint8_t* p = frame.rgba.data() + 4 * (y * 5 + x);
            p[0] = p[1] = p[2] = 0;
        }
    // Row 9 lies below the black pixels of every column, so the red pixel replaces a white one and
    // leaves the counts of black untouched.
    std::uint8_t* red = frame.rgba.data() + 4 * (9 * 5 + 0);
    red[0] = 255;
    red[1] = red[2] = 0;
    const VideoScopeResult result = VideoHistogramAnalyzer::measure(frame);
    // These fit 70 + 60 × log2(count), capped at 255: a count of 4 gives 190 and 8 gives 250,
    // while 9 would give about 260 and is cut to 255.
    const int greys[] = {70, 130, 190, 250, 255};
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(result.waveform.pixel(x, 127), qRgba(greys[x], greys[x], greys[x], 255)) << x;
    // Red has a Rec.709 luma weight of 0.2126. Times 127 that is level 27, drawn at row 127 − 27 =
    // 100. A single pixel gets the grey for a count of one.
    EXPECT_EQ(result.waveform.pixel(0, 100), qRgba(70, 70, 70, 255));
    // The neighbouring row stays transparent, so a level marks one row and is not spread out.
    EXPECT_EQ(qAlpha(result.waveform.pixel(0, 101)), 0);
}

// --- The monitor on a source of the test's making ----------------------------

class FakePlayer final : public PreviewPlayer {
public:
    void replaceCurrentItem(std::shared_ptr<const RollTimeline>, VideoComposition) override {}
    bool hasCurrentItem() const override { return hasItem; }
    // The fake's own address serves as the identity, so it stays the same for as long as there is
    // an item.
    const void* currentItemIdentity() const override { return hasItem ? this : nullptr; }
    const RollTimeline* currentAsset() const override { return nullptr; }
    bool isReadyForDisplay() const override { return hasItem; }
    void setVideoComposition(VideoComposition) override {}
    void cancelPendingSeeks() override {}
    void play() override {}
    void pause() override {}
    double currentTime() const override { return 0; }
    void seek(double, double, double) override {}
    // Set to false, it makes the next configure() find nothing to attach to.
    bool hasItem = true;
};

// A scope source without a player: show() publishes a frame together with its reduction, and
// requests counts how often the monitor asked for one.
class FakeSource final : public VideoScopeSource {
public:
    const void* item() const override { return item_; }
    std::shared_ptr<const ShownVideoFrame> shownFrame() const override { return shown; }
    void requestScopeReduction() override { ++requests; }

    // Shows a new frame, flat grey, with its reduction.
    void show(int grey)
    {
        auto composed = std::make_shared<ComposedVideoFrame>();
        composed->width = 8;
        composed->height = 4;
        composed->pixels = flatBGRA(8, 4, grey, grey, grey);
        // The reduction is attached while the frame is still being built, so whoever sees the
        // frame finds its scopes in place.
        composed->scopes =
            std::make_shared<ScopeReduction>(scopeReductionOf(composed->pixels.data(), 8, 4, true));
        auto frame = std::make_shared<ShownVideoFrame>();
        frame->frame = composed;
        // A fresh number marks the frame as new. Without it, a second show() would look like the
        // frame already measured.
        frame->sequence = ++sequence;
        // Stored before the signal goes out, because a display-linked monitor polls from within
        // the signal and reads shownFrame() right away.
        shown = frame;
        emit frameShown();
    }

    // Defaults to an address inside the source itself; the rig below replaces it with its own
    // item.
    const void* item_ = &sequence;
    std::shared_ptr<const ShownVideoFrame> shown;
    std::uint64_t sequence = 0;
    int requests = 0;
};

// Gives the monitor two hooks: a factory that builds a FakeSource on each attach, and a runner
// that queues analyses instead of starting them. Work thus stays pending until runJob(), which
// makes the busy state testable.
struct MonitorRig {
    MonitorRig()
        : monitor(
              [this](PreviewPlayer&) -> std::unique_ptr<VideoScopeSource> {
                  auto made = std::make_unique<FakeSource>();
                  made->item_ = item;
                  // A new source starts with the rig's frame, which is null unless a test sets it,
                  // so a re-attached monitor has nothing to measure at first.
                  made->shown = shown;
                  made->sequence = shown ? shown->sequence : 0;
                  // The monitor owns the source. This pointer is good only until the monitor
                  // detaches or attaches anew.
                  last = made.get();
                  return made;
              },
              [this](std::function<void()> job) { jobs.push_back(std::move(job)); })
    {
    }
    // Runs the oldest analysis and delivers its result.
    void runJob()
    {
        ASSERT_FALSE(jobs.empty());
        // Taken off the queue before it runs, so a job that queued another would find the queue in
        // order.
        auto job = std::move(jobs.front());
        jobs.pop_front();
        job();
        // The result is delivered through the event loop, so one turn is needed before busy() and
        // channels() can be checked.
        QCoreApplication::processEvents();
    }
    void attach(bool force = false) { monitor.configure(player, true, force); }

    FakePlayer player;
    int itemA = 0, itemB = 0;
    const void* item = &itemA;
    std::shared_ptr<const ShownVideoFrame> shown;
    FakeSource* last = nullptr;
    std::deque<std::function<void()>> jobs;
    // Declared last and so destroyed first, while the queue and the item that its hooks refer to
    // still exist.
    LiveVideoHistogramMonitor monitor;
};

TEST(VideoHistogramMonitor, AttachesToThePlayersItemAndKeepsItUntilForcedOrDisabled)
{
    MonitorRig rig;
    EXPECT_FALSE(rig.monitor.isAttached());
    rig.attach();
    ASSERT_TRUE(rig.monitor.isAttached());
    EXPECT_TRUE(rig.monitor.timerRunning()); // the fallback clock
    EXPECT_EQ(rig.last->requests, 1);        // the next frame brings its reduction
    FakeSource* first = rig.last;
    // Configured again for the same item without force, the monitor keeps its source.
    rig.attach();
    EXPECT_EQ(rig.monitor.source(), first);
    rig.attach(true);
    EXPECT_NE(rig.monitor.source(), first);
    // configure() is still called with the monitor enabled; the missing item alone makes it detach
    // and stop its clock.
    rig.player.hasItem = false;
    rig.attach();
    EXPECT_FALSE(rig.monitor.isAttached());
    EXPECT_FALSE(rig.monitor.timerRunning());
}

TEST(VideoHistogramMonitor, MeasuresEachNewFrameOnceAndOneAtATime)
{
    MonitorRig rig;
    rig.attach();
    rig.monitor.poll(); // nothing shown yet: asks again
    EXPECT_EQ(rig.monitor.analysesStarted(), 0);
    // One request came from attaching and one from the empty poll.
    EXPECT_EQ(rig.last->requests, 2);
    rig.last->show(0);
    rig.monitor.poll();
    rig.monitor.poll(); // busy: nothing
    EXPECT_TRUE(rig.monitor.busy());
    EXPECT_EQ(rig.monitor.analysesStarted(), 1);
    EXPECT_EQ(rig.jobs.size(), 1u);
    rig.runJob();
    EXPECT_FALSE(rig.monitor.busy());
    ASSERT_EQ(rig.monitor.channels().size(), 3u);
    // Channel 1 is green. The frame is a flat grey, so the three lists agree and any one would do.
    EXPECT_EQ(rig.monitor.channels()[1][0], 1.0);
    EXPECT_FALSE(rig.monitor.waveform().isNull());
    // A paused frame is measured once.
    for (int i = 0; i < 3; ++i)
        rig.monitor.poll();
    EXPECT_EQ(rig.monitor.analysesStarted(), 1);
    // The new frame has the next sequence number, so the following poll measures again.
    rig.last->show(255);
    rig.monitor.poll();
    rig.runJob();
    EXPECT_EQ(rig.monitor.analysesStarted(), 2);
    EXPECT_EQ(rig.monitor.channels()[1][255], 1.0);
}

TEST(VideoHistogramMonitor, DropsResultsAfterDetachReattachOrANewGeneration)
{
    struct Case {
        const char* name;
        // Runs while the second analysis is still pending.
        std::function<void(MonitorRig&)> between;
        bool clears;
    };
    const std::vector<Case> cases{
        {"detach", [](MonitorRig& rig) { rig.monitor.detach(false); }, false},
        {"re-attach", [](MonitorRig& rig) { rig.attach(true); }, false},
        {"generation", [](MonitorRig& rig) { rig.monitor.invalidate(false); }, false},
        // Hiding the panel disables the monitor: detached and cleared.
        {"hidden", [](MonitorRig& rig) { rig.monitor.configure(rig.player, false, false); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case, so no result or queued job carries over.
        MonitorRig rig;
        rig.attach();
        rig.last->show(0);
        rig.monitor.poll();
        rig.runJob(); // a first result on screen
        ASSERT_EQ(rig.monitor.channels().size(), 3u);
        // White after black: a stale result that slipped through would fill bin 255 instead of bin
        // 0.
        rig.last->show(255);
        rig.monitor.poll();
        ASSERT_TRUE(rig.monitor.busy());
        c.between(rig);
        // The job still runs to its end. Its result has to be turned away on delivery, and the
        // monitor must be free again afterwards.
        rig.runJob();
        EXPECT_FALSE(rig.monitor.busy());
        if (c.clears) {
            EXPECT_TRUE(rig.monitor.channels().empty());
            EXPECT_TRUE(rig.monitor.waveform().isNull());
        } else {
            // The last results stay until a newer one replaces them.
            ASSERT_EQ(rig.monitor.channels().size(), 3u);
            EXPECT_EQ(rig.monitor.channels()[1][0], 1.0);
            // An empty bin 255 shows that these are still the black frame's lists.
            EXPECT_EQ(rig.monitor.channels()[1][255], 0.0);
        }
    }
}

TEST(VideoHistogramMonitor, PollsOnShownFramesWhileDisplayLinkedElseOnTheTimer)
{
    MonitorRig rig;
    rig.attach();
    rig.monitor.setDisplayLinked(true);
    EXPECT_FALSE(rig.monitor.timerRunning());
    rig.last->show(0); // the shown frame polls
    EXPECT_EQ(rig.monitor.analysesStarted(), 1);
    // Finished before the switch, because a busy monitor would ignore the timer's poll.
    rig.runJob();
    rig.monitor.setDisplayLinked(false);
    EXPECT_TRUE(rig.monitor.timerRunning());
    rig.last->show(255); // no poll from the frame; the timer's comes
    EXPECT_EQ(rig.monitor.analysesStarted(), 1);
    // The count rises when an analysis is queued, so the second job need not be run here.
    ASSERT_TRUE(waitUntil([&] { return rig.monitor.analysesStarted() == 2; }));
}

// --- The panel -------------------------------------------------------------------

TEST(RGBHistogram, DrawsNothingWithFewerThanThreeLists)
{
    QImage image(64, 32, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels; the check for untouched ones needs a known start.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Two lists only. Both are full, so a drawing of either would leave visible pixels.
    RGBHistogram::draw(painter, image.size(), {std::vector<double>(256, 1.0), std::vector<double>(256, 1.0)});
    painter.end();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(image.pixel(x, y), 0u);
}

TEST(VideoWaveformView, AOneRowTraceSurvivesAnAreaShorterThanTheImage)
{
    QImage image(4, 128, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    for (int x = 0; x < 4; ++x)
        image.setPixel(x, 100, qRgba(130, 130, 130, 255));
    // All are shorter than the 128 rows of the image. At 33 rows nearly four source rows share
    // one, where plain sampling could miss the line and averaging would dim it.
    for (int rows : {107, 64, 33}) {
        const QImage fitted = VideoWaveformView::fitted(image, rows);
        ASSERT_EQ(fitted.height(), rows);
        int traced = 0;
        for (int y = 0; y < rows; ++y)
            traced += qAlpha(fitted.pixel(2, y)) == 255 && qRed(fitted.pixel(2, y)) == 130;
        // Exactly one row in the original grey and fully opaque: the line is neither lost, doubled
        // nor blended.
        EXPECT_EQ(traced, 1) << rows;
    }
    EXPECT_EQ(VideoWaveformView::fitted(image, 200).height(), 128) << "taller areas stretch the image itself";
}

// The panel in a window of its own, over the monitor of a MonitorRig. The window comes after the
// rig in the struct, so it and the panel are destroyed before the monitor they show.
struct PanelWindow {
    PanelWindow()
    {
        window.setPalette(EditorTheme::palette());
        window.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(20, 20, 20, 20);
        // The window is the panel's parent and deletes it, so the pointer needs no cleanup.
        panel = new VideoHistogramPanel(rig.monitor, [this] { ++hides; }, &window);
        panel->setFixedSize(270, 144);
        column->addWidget(panel);
    }
    MonitorRig rig;
    QWidget window;
    VideoHistogramPanel* panel = nullptr;
    int hides = 0;
};

TEST(VideoHistogramPanel, SwitchesTitleAndScopeWithoutANewAnalysisAndHides)
{
    PanelWindow view;
    ASSERT_TRUE(showAndActivate(&view.window));
    // Showing the panel is what links the monitor to the display; hiding it at the end undoes
    // that.
    EXPECT_TRUE(view.rig.monitor.displayLinked());
    EXPECT_EQ(view.panel->title()->text(), QStringLiteral("Histogram"));
    EXPECT_EQ(view.panel->rgbButton()->width() + view.panel->waveformButton()->width(), 112);
    EXPECT_EQ(view.panel->hideButton()->accessibleName(), QStringLiteral("Hide histogram"));
    EXPECT_EQ(VideoWaveformView::levels(), (QList<int>{100, 75, 50, 25, 0}));
    EXPECT_EQ(view.panel->waveform()->accessibleName(),
              QStringLiteral("Luma waveform, zero to one hundred percent"));
    view.rig.attach();
    // No poll() is needed: the monitor is linked, so the shown frame queues the job that runJob()
    // takes.
    view.rig.last->show(0);
    view.rig.runJob();
    const int analyses = view.rig.monitor.analysesStarted();
    QTest::mouseClick(view.panel->waveformButton(), Qt::LeftButton);
    EXPECT_TRUE(view.rig.monitor.waveformMode());
    EXPECT_EQ(view.panel->title()->text(), QStringLiteral("Waveform"));
    EXPECT_EQ(view.panel->body()->currentWidget(), view.panel->waveform());
    QTest::mouseClick(view.panel->rgbButton(), Qt::LeftButton);
    EXPECT_EQ(view.panel->title()->text(), QStringLiteral("Histogram"));
    EXPECT_EQ(view.panel->body()->currentWidget(), view.panel->histogram());
    // One analysis yields the histogram and the waveform together, so switching between them
    // measures nothing.
    EXPECT_EQ(view.rig.monitor.analysesStarted(), analyses);
    QTest::mouseClick(view.panel->hideButton(), Qt::LeftButton);
    // The button only calls the callback. Taking the panel off the screen is left to the owner, as
    // the test does next.
    EXPECT_EQ(view.hides, 1);
    view.panel->hide();
    EXPECT_FALSE(view.rig.monitor.displayLinked());
}

// --- A real player playing a generated movie ---------------------------------------

struct LiveRig {
    LiveRig()
    {
        TestMovieSpec spec;
        spec.width = 320;
        spec.height = 180;
        spec.frameCount = 100; // four seconds at 25 fps
        // Black, grey, white and a red bar, losslessly coded.
        spec.bars = {{16, 128, 128}, {126, 128, 128}, {235, 128, 128}, {63, 102, 240}};
        writeTestMovie(folder / "bars.mp4", spec);
        const VideoClip clip = VideoClip::inspect(folder / "bars.mp4", 1, {}, {&cache, {}});
        roll = VideoCompositionBuilder::make({clip}, 1, std::nullopt, true);
        RollPlayer::Options options;
        // Keeps the memory state of the machine from influencing the player during a test.
        options.compositor.watchMemoryPressure = false;
        // No sink is supplied, so playback does not depend on an audio device.
        options.audioSink = [] { return nullptr; };
        player = std::make_unique<RollPlayer>(options);
    }
    // The cache lies inside this folder, so the folder is declared first. The player comes last
    // and is destroyed before the roll and the files it plays.
    TempDir folder;
    VideoThumbnailCache cache{folder / "cache"};
    PreparedVideoRoll roll;
    std::unique_ptr<RollPlayer> player;
};

// The red histogram's highest bin as the frame itself has it.
int framePeakRed(const ComposedVideoFrame& frame)
{
    std::vector<int> counts(256, 0);
    // i + 3 < size keeps a whole pixel in range and skips the loop for an empty frame. Byte 2 of
    // each BGRA pixel is red.
    for (std::size_t i = 0; i + 3 < frame.pixels.size(); i += 4)
        ++counts[std::to_integer<int>(frame.pixels[i + 2])];
    // If bins tie, max_element returns the first, so the lowest value wins.
    return int(std::max_element(counts.begin(), counts.end()) - counts.begin());
}

TEST(VideoScopesLive, APausedPlayersScopesShowItsFrameAndPlayingBringsResultsForTheFramesShown)
{
    LiveRig live;
    FakePlayer stand; // what the model hands the monitor
    // The factory ignores the player it is given and always connects to the live one. Declared
    // after the rig, the monitor is destroyed before the player it listens to.
    LiveVideoHistogramMonitor monitor([&](PreviewPlayer&) { return rollPlayerScopeSource(*live.player); });
    live.player->replaceCurrentItem(std::make_shared<RollPlayerItem>(
        std::make_shared<RollTimeline>(live.roll.asset), live.roll.composition));
    ASSERT_TRUE(waitUntil([&] { return live.player->shownFrame() != nullptr; })) << "no first frame";
    // Attached to a paused player; the model then seeks once to its time.
    monitor.configure(stand, true, false);
    // The first frame was shown before anyone asked for scopes. Attaching makes the request, and
    // this seek produces a frame that carries the reduction.
    live.player->seek(0.5, 0, 0);
    ASSERT_TRUE(waitUntil([&] { return monitor.channels().size() == 3; })) << "no scopes of the paused frame";
    const auto shown = live.player->shownFrame();
    ASSERT_TRUE(shown->frame->scopes);
    const std::vector<double> red = monitor.channels()[0];
    // The monitor measured a reduced frame and the peak here comes from the full one, so they may
    // differ by one bin.
    EXPECT_NEAR(std::max_element(red.begin(), red.end()) - red.begin(), framePeakRed(*shown->frame), 1);
    EXPECT_EQ(monitor.waveform().width(), 256);
    // Polls (the timer's, and these) find no new frame of a paused player.
    ASSERT_TRUE(waitUntil([&] { return !monitor.busy(); }));
    const int paused = monitor.analysesStarted();
    monitor.poll();
    monitor.poll();
    EXPECT_EQ(monitor.analysesStarted(), paused);

    // Playing, the frames shown bring results one after another. (How many
    // a second is the benchmarks' business.)
    int results = 0;
    QObject::connect(&monitor, &LiveVideoHistogramMonitor::resultsChanged, [&] { ++results; });
    live.player->play();
    ASSERT_TRUE(waitUntil([&] { return results >= 3; })) << "results while playing";
    live.player->pause();
    // Wait, poll, wait: a poll is ignored while busy, so the running analysis has to end first.
    // The second wait covers the one this poll may start.
    ASSERT_TRUE(waitUntil([&] { return !monitor.busy(); }));
    monitor.poll(); // the frame last shown, if it is not measured yet
    ASSERT_TRUE(waitUntil([&] { return !monitor.busy(); }));
    const auto last = live.player->shownFrame();
    const auto& lastRed = monitor.channels()[0];
    EXPECT_NEAR(std::max_element(lastRed.begin(), lastRed.end()) - lastRed.begin(), framePeakRed(*last->frame), 2);
}

TEST(VideoScopesLive, EachFrameAPausedPlayerShowsIsMeasuredWhileThePanelDrivesThePolling)
{
    LiveRig live;
    FakePlayer stand;
    LiveVideoHistogramMonitor monitor([&](PreviewPlayer&) { return rollPlayerScopeSource(*live.player); });
    // Without the timer, a frame that failed to trigger a poll would go unmeasured and the wait
    // below would time out.
    monitor.setDisplayLinked(true); // polled on the frames shown only
    live.player->replaceCurrentItem(std::make_shared<RollPlayerItem>(
        std::make_shared<RollTimeline>(live.roll.asset), live.roll.composition));
    ASSERT_TRUE(waitUntil([&] { return live.player->shownFrame() != nullptr; })) << "no first frame";
    monitor.configure(stand, true, false);
    // Each seek while paused shows one frame, and the scopes measure it.
    for (const double time : {0.5, 2.0, 3.0}) {
        // Taken before the seek, so only an analysis started for this frame satisfies the wait.
        // Waiting for idle as well keeps the next frame from arriving at a busy monitor.
        const int before = monitor.analysesStarted();
        live.player->seek(time, 0, 0);
        EXPECT_TRUE(waitUntil([&] { return monitor.analysesStarted() > before && !monitor.busy(); }))
            << "no scopes of the frame at " << time;
    }
}

TEST(VideoHistogramPanel, Screenshots)
{
    LiveRig live;
    FakePlayer stand;
    LiveVideoHistogramMonitor monitor([&](PreviewPlayer&) { return rollPlayerScopeSource(*live.player); });
    QWidget window;
    window.setPalette(EditorTheme::palette());
    window.setAutoFillBackground(true);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(20, 20, 20, 20);
    auto* panel = new VideoHistogramPanel(monitor, [] {}, &window);
    panel->setFixedSize(270, 144);
    column->addWidget(panel);
    ASSERT_TRUE(showAndActivate(&window));
    live.player->replaceCurrentItem(std::make_shared<RollPlayerItem>(
        std::make_shared<RollTimeline>(live.roll.asset), live.roll.composition));
    monitor.configure(stand, true, false);
    live.player->seek(1.0, 0, 0);
    // The lists arrive some time after the seek; a picture taken earlier could show an empty
    // panel.
    ASSERT_TRUE(waitUntil([&] { return monitor.channels().size() == 3; }));
    screenshot(&window, QStringLiteral("video_scopes_histogram"));
    QTest::mouseClick(panel->waveformButton(), Qt::LeftButton);
    // Taken right after the click, since the waveform was already made by the same analysis.
    screenshot(&window, QStringLiteral("video_scopes_waveform"));
}

} // namespace
