#include "OrvelVideo/videoui/FilmRollSurface.h"
#include "OrvelVideo/videoui/VideoFilmRollView.h"
#include "tests/OrvelVideo/videoui/timeline/TimelineFixture.h"

#include <QCursor>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>
#include <clocale>

namespace orvel::test {
namespace {

struct TimelineTest : TimelineFixture {
    // The timeline alone in a window, at `pixelsPerSecond`.
    FilmRollSurface& open(double pixelsPerSecond, QSize size = {800, 150})
    {
        model->setZoom(VideoFilmRollView::zoomFor(pixelsPerSecond));
        surface = new FilmRollSurface(*model, log.calls(*model));
        show(surface, size);
        return *surface;
    }

    QImage picture() { return surface->viewport()->grab().toImage(); }

    void send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at, surface->viewport()->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(surface->viewport(), &event);
    }

    FilmRollSurface* surface = nullptr;
};

int greyAt(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y).red();
}

TEST_F(TimelineTest, DrawsTheRulerClipsPlayheadAndSkimLineWhereTheyBelong)
{
    setRoll({clip("a.mov", 10, 4), clip("b.mov", 10)});
    model->seek(5);
    model->setSkimTime(15.5);
    FilmRollSurface& timeline = open(16);
    ASSERT_EQ(timeline.scale(), 16);
    const QImage image = picture();
    // Block grey from y 30 to 110 under a one-point outline (second clip:
    // no frames, so its strip is plain black from y 51).
    EXPECT_EQ(greyAt(image, 200, 29), 28);
    EXPECT_EQ(greyAt(image, 200, 30), 26);
    EXPECT_EQ(greyAt(image, 200, 31), 61);
    EXPECT_EQ(greyAt(image, 300, 50), 61);
    EXPECT_EQ(greyAt(image, 300, 51), 0);
    EXPECT_EQ(greyAt(image, 300, 108), 0);
    EXPECT_EQ(greyAt(image, 300, 110), 28);
    // The first clip's strip shows the frames at its tiles' centres (44 and
    // 132 points into a block of 160: frames 1 and 3 of 4).
    EXPECT_EQ(image.pixelColor(44, 80), QColor(90, 90, 200));
    EXPECT_EQ(image.pixelColor(120, 80), QColor(190, 90, 200));
    // The playhead is white and two wide at 80; the skim line red at 248.
    EXPECT_EQ(image.pixelColor(79, 60), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(80, 60), QColor(Qt::white));
    EXPECT_NE(image.pixelColor(78, 60), QColor(Qt::white));
    EXPECT_NE(image.pixelColor(81, 60), QColor(Qt::white));
    auto red = [](const QImage& shown) {
        return shown.pixelColor(247, 60) == QColor(255, 69, 58) ||
               shown.pixelColor(248, 60) == QColor(255, 69, 58);
    };
    EXPECT_TRUE(red(image));
    // No skim line while playing, nor with skimming off.
    model->setIsPlaying(true);
    EXPECT_FALSE(red(picture()));
    model->setIsPlaying(false);
    model->setSkimming(false);
    EXPECT_FALSE(red(picture()));
    model->setSkimming(true);
    screenshot(window.get(), "video-film-roll-timeline");

    // Ruler labels, in the C locale whatever the user's.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_EQ(FilmRollSurface::rulerLabel(75.5, 0.5), "75.5s");
    EXPECT_EQ(FilmRollSurface::rulerLabel(59, 1), "59s");
    EXPECT_EQ(FilmRollSurface::rulerLabel(75, 15), "01:15");
    EXPECT_EQ(FilmRollSurface::clipLabel("a.mov", 10.25), "a.mov   ·   10.2s");
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_ALL, "C");
}

TEST_F(TimelineTest, ZoomKeepsThePlayheadOrTheCentreAndPlaybackFollows)
{
    setRoll({clip("a.mov", 60), clip("b.mov", 60)});
    model->seek(20);
    FilmRollSurface& timeline = open(16);
    QScrollBar* bar = timeline.horizontalScrollBar();
    auto screenX = [&] { return model->playhead() * timeline.scale() - bar->value(); };
    // The playhead on screen: its time stays in the middle across zooms.
    const double middle = timeline.viewport()->width() / 2.0;
    model->setZoom(VideoFilmRollView::zoomFor(64));
    EXPECT_EQ(timeline.scale(), 64);
    EXPECT_NEAR(screenX(), middle, 1);
    model->setZoom(VideoFilmRollView::zoomFor(128));
    EXPECT_NEAR(screenX(), middle, 1);
    model->setZoom(VideoFilmRollView::zoomFor(64));

    // The playhead off screen: the centre time stays.
    bar->setValue(4000);
    const double centre = (bar->value() + timeline.viewport()->width() / 2.0) / timeline.scale();
    model->setZoom(VideoFilmRollView::zoomFor(32));
    EXPECT_NEAR((bar->value() + timeline.viewport()->width() / 2.0) / timeline.scale(), centre, 0.05);

    // Never before 0 or past the end.
    model->setZoom(VideoFilmRollView::zoomFor(1024));
    EXPECT_GE(bar->value(), 0);
    EXPECT_LE(bar->value(), bar->maximum());
    EXPECT_EQ(timeline.documentWidth(), 1024 * 120 + 40);
    model->setZoom(VideoFilmRollView::zoomFor(4));
    EXPECT_EQ(bar->value(), 0);

    // Playing: the strip jumps so the playhead sits 40 points from the left.
    model->setZoom(VideoFilmRollView::zoomFor(32));
    bar->setValue(0);
    model->setIsPlaying(true);
    model->setPlayhead(10);
    EXPECT_EQ(bar->value(), 0);
    model->setPlayhead(25); // 800 > 800 - 24
    EXPECT_EQ(bar->value(), 25 * 32 - 40);
    model->setIsPlaying(false);
}

TEST_F(TimelineTest, ClicksSeekHoverSkimsAndLeavingEndsTheSkim)
{
    setRoll({clip("a.mov", 10), clip("b.mov", 10)});
    open(16);
    ASSERT_TRUE(surface->isActiveWindow());
    EXPECT_TRUE(surface->viewport()->hasMouseTracking());
    send(QEvent::MouseButtonPress, {160, 60}, Qt::LeftButton, Qt::LeftButton);
    ASSERT_EQ(log.seeks, std::vector<double>({10}));
    EXPECT_EQ(model->playhead(), 10);
    EXPECT_TRUE(surface->dragging());
    EXPECT_TRUE(surface->hasFocus());
    send(QEvent::MouseMove, {400, 60}, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, {700, 60}, Qt::NoButton, Qt::LeftButton); // past the end
    EXPECT_EQ(log.seeks, std::vector<double>({10, 20, 20}));
    // Leaving while dragging keeps the seek; releasing stops the timer.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(surface->viewport(), &leave);
    EXPECT_TRUE(log.skims.empty());
    send(QEvent::MouseButtonRelease, {700, 60}, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(surface->dragging());
    EXPECT_FALSE(surface->edgeScrolling());

    // Hovering skims; leaving ends the skim.
    send(QEvent::MouseMove, {40, 60}, Qt::NoButton, Qt::NoButton);
    ASSERT_EQ(log.skims.size(), 1u);
    EXPECT_EQ(log.skims[0], 2.5);
    EXPECT_EQ(model->skimTime(), 2.5);
    QApplication::sendEvent(surface->viewport(), &leave);
    ASSERT_EQ(log.skims.size(), 2u);
    EXPECT_EQ(log.skims[1], std::nullopt);
    EXPECT_EQ(model->skimTime(), std::nullopt);
    // No skim while playing, nor with skimming off.
    model->setIsPlaying(true);
    send(QEvent::MouseMove, {48, 60}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(model->skimTime(), std::nullopt);
    model->setIsPlaying(false);
    model->setSkimming(false);
    send(QEvent::MouseMove, {56, 60}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(model->skimTime(), std::nullopt);
    model->setSkimming(true);
    send(QEvent::MouseMove, {64, 60}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(model->skimTime(), 4);
    QApplication::sendEvent(surface->viewport(), &leave);

    // Another window active: the pointer is not followed.
    QWidget other;
    other.resize(200, 100);
    ASSERT_TRUE(showAndActivate(&other));
    EXPECT_FALSE(surface->viewport()->hasMouseTracking());
    ASSERT_TRUE(showAndActivate(window.get()));
    EXPECT_TRUE(surface->viewport()->hasMouseTracking());
    // A right click seeks nowhere.
    send(QEvent::MouseButtonPress, {40, 60}, Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(log.seeks.size(), 3u);
}

TEST_F(TimelineTest, EdgeScrollingMovesTenPointsATickAtEitherEdgeAndStopsBelowTheBand)
{
    setRoll({clip("a.mov", 120)});
    FilmRollSurface& timeline = open(32, {800, 160});
    QScrollBar* bar = timeline.horizontalScrollBar();
    QWidget* viewport = timeline.viewport();
    // Ten points a tick, a tick every 50 ms on the model's clock: 200 points
    // a second.
    ASSERT_EQ(FilmRollSurface::edgeStep, 10);
    ASSERT_EQ(FilmRollSurface::edgeInterval, 50);
    const auto ticks = [&](int count) { clock->advance(count * std::chrono::milliseconds(50)); };
    std::vector<int> steps;
    int last = bar->value();
    const QMetaObject::Connection watch =
        QObject::connect(bar, &QScrollBar::valueChanged, bar, [&](int value) {
            steps.push_back(value - last);
            last = value;
        });
    // The ticks read the pointer from the X server: it is moved there first,
    // and the events the move makes are delivered before the test's own.
    auto hover = [&](QPoint at) {
        const QPoint global = viewport->mapToGlobal(at);
        QCursor::setPos(global);
        waitUntil([&] { return QCursor::pos() == global; });
        settleEvents();
        send(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    };

    hover({viewport->width() - 10, 60});
    ASSERT_TRUE(timeline.edgeScrolling());
    ticks(1);
    EXPECT_EQ(steps, std::vector<int>{10}) << "one step a tick";
    ticks(3);
    EXPECT_EQ(steps, (std::vector<int>{10, 10, 10, 10}));
    // Skims follow the pointer, within the roll.
    ASSERT_FALSE(log.skims.empty());
    for (const auto& skim : log.skims)
        EXPECT_TRUE(skim && *skim >= 0 && *skim <= 120);

    // The left edge scrolls back.
    hover({10, 60});
    steps.clear();
    ticks(2);
    EXPECT_EQ(steps, (std::vector<int>{-10, -10}));

    // The middle holds still; below the band the timer stops.
    hover({400, 60});
    steps.clear();
    ticks(3);
    EXPECT_TRUE(steps.empty());
    EXPECT_TRUE(timeline.edgeScrolling());
    hover({400, 125});
    ticks(1);
    EXPECT_FALSE(timeline.edgeScrolling());

    // At the end of the roll the skim time stays within it.
    bar->setValue(bar->maximum() - 30);
    log.skims.clear();
    hover({viewport->width() - 5, 40});
    ticks(3);
    EXPECT_EQ(bar->value(), bar->maximum());
    ASSERT_FALSE(log.skims.empty());
    for (const auto& skim : log.skims)
        EXPECT_TRUE(skim && *skim <= 120);
    EXPECT_EQ(model->skimTime(), 120);
    QObject::disconnect(watch);
}

TEST_F(TimelineTest, TheClipMenuActsOnTheClipUnderThePointer)
{
    FilmRollSurface& timeline = open(16);
    EXPECT_EQ(timeline.clipMenu(100), nullptr); // empty roll

    setRoll({clip("a.mov", 10), clip("b.mov", 10), clip("c.mov", 10)});
    const Uuid last = model->roll()[2].id;
    // Right of the last clip: the last clip's menu.
    std::unique_ptr<QMenu> menu = timeline.clipMenu(700);
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    for (QAction* item : menu->actions())
        titles.append(item->isSeparator() ? "-" : item->text());
    EXPECT_EQ(titles, QStringList({"Copy Edits", "Paste Edits", "-", "Move Earlier", "Move Later",
                                   "Remove from Film Roll"}));
    EXPECT_FALSE(menu->actions()[1]->isEnabled());
    EXPECT_TRUE(log.seeks.empty()); // opening the menu moves nothing
    EXPECT_EQ(model->activeID(), model->roll()[0].id);

    menu->actions()[3]->trigger(); // Move Earlier
    EXPECT_EQ(model->roll()[1].id, last);
    menu->actions()[0]->trigger(); // Copy Edits
    EXPECT_TRUE(model->hasCopiedEdits());
    menu = timeline.clipMenu(20);
    EXPECT_TRUE(menu->actions()[1]->isEnabled());
    model->setExporting(true);
    EXPECT_FALSE(timeline.clipMenu(20)->actions()[1]->isEnabled());
    model->setExporting(false);

    // An item without a clip id does nothing.
    menu->actions()[5]->setData(QString("not an id"));
    menu->actions()[5]->trigger();
    EXPECT_EQ(model->roll().size(), 3u);
    menu = timeline.clipMenu(20);
    menu->actions()[5]->trigger(); // Remove from Film Roll
    EXPECT_EQ(model->roll().size(), 2u);
}

TEST_F(TimelineTest, ContactFramesAreAskedOncePerChangeOfTheClipsOnScreen)
{
    FilmRollSurface& timeline = open(16);
    settleEvents();
    EXPECT_TRUE(log.contactRequests.empty()); // an empty roll asks nothing

    setRoll({clip("a.mov", 10, 2), clip("b.mov", 10), clip("far.mov", 600)});
    ASSERT_TRUE(waitUntil([&] { return log.contactRequests.size() == 1; }));
    EXPECT_EQ(log.contactRequests[0].size(), 3u);
    timeline.viewport()->repaint();
    settleEvents();
    EXPECT_EQ(log.contactRequests.size(), 1u);

    // New frames for a clip: one request more.
    std::vector<VideoClip> roll = model->roll();
    roll[1].thumbnails.push_back(flatFrame(1, 2, 3));
    model->setRoll(roll);
    ASSERT_TRUE(waitUntil([&] { return log.contactRequests.size() == 2; }));
    // Scrolled far: only the clip in view.
    timeline.horizontalScrollBar()->setValue(4000);
    ASSERT_TRUE(waitUntil([&] { return log.contactRequests.size() == 3; }));
    EXPECT_EQ(log.contactRequests[2], std::vector<Uuid>({roll[2].id}));
}

TEST_F(TimelineTest, ASixHourRollAtTheFinestZoomScrollsToItsEnd)
{
    std::vector<VideoClip> roll;
    for (int index = 0; index < 6; ++index)
        roll.push_back(clip("hour" + std::to_string(index) + ".mov", 3600, 8));
    setRoll(roll);
    FilmRollSurface& timeline = open(1024);
    QScrollBar* bar = timeline.horizontalScrollBar();
    bar->setValue(bar->maximum());
    const QImage image = picture();
    EXPECT_TRUE(waitUntil([&] {
        return !log.contactRequests.empty() && log.contactRequests.back() == std::vector<Uuid>({roll[5].id});
    }));
    // The last clip's block ends 40 points before the document's end.
    const int end = timeline.viewport()->width() - 40;
    EXPECT_EQ(greyAt(image, end - 20, 40), 61);
    EXPECT_EQ(greyAt(image, end + 20, 40), 28);
}

} // namespace
} // namespace orvel::test
