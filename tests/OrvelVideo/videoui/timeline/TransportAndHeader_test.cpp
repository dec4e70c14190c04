/*
 * Tests the transport bar and the film roll's header against a live model: a test changes the
 * model or works a control, then reads the other side. Time, symbols, zoom and the enabled state
 * have to follow the model, wherever the change came from. The arithmetic of the zoom fit is
 * checked apart, through static functions that need no window. Within a test the checks run as one
 * sequence, so later ones build on the zoom, width, roll and log left by earlier ones.
 */
#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/editorkit/FilmPopup.h"
#include "OrvelVideo/videoui/FilmRollSurface.h"
#include "OrvelVideo/videoui/VideoFilmRollView.h"
#include "OrvelVideo/videoui/VideoTransportView.h"
#include "tests/OrvelVideo/videoui/timeline/TimelineFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>

namespace orvel::test {
namespace {

using TransportTest = TimelineFixture;
using HeaderTest = TimelineFixture;

TEST_F(TransportTest, ShowsTheSkimTimeOrPlayheadAndTheModelsPlaybackState)
{
    setRoll({clip("a.mov", 40), clip("b.mov", 40)});
    auto* bar = new VideoTransportView(*model, log.calls(*model));
    show(bar, {900, 32});

    model->setPlayhead(10);
    EXPECT_EQ(bar->time()->text(), "00:00:10.000");
    // 62.5 s is one minute, two seconds and 500 ms, inside the second of the two 40 s clips. The
    // skim time covers the playhead without moving it, so clearing it brings the 10 s back.
    model->setSkimTime(62.5);
    EXPECT_EQ(bar->time()->text(), "00:01:02.500");
    model->setSkimTime(std::nullopt);
    EXPECT_EQ(bar->time()->text(), "00:00:10.000");

    // Buttons call the playback operations.
    QTest::mouseClick(bar->previousFrame(), Qt::LeftButton);
    QTest::mouseClick(bar->nextFrame(), Qt::LeftButton);
    QTest::mouseClick(bar->playPause(), Qt::LeftButton);
    // Back is a step of -1 and forward a step of 1, noted in the order of the clicks.
    EXPECT_EQ(log.steps, std::vector<int>({-1, 1}));
    EXPECT_EQ(log.toggles, 1);
    // The symbol follows the model's state, whatever the toggle made of it.
    EXPECT_EQ(bar->playPause()->symbol(), model->isPlaying() ? "pause.fill" : "play.fill");
    // Set from the model in both directions without a click, which shows that the symbol does not
    // depend on the button having been pressed.
    model->setIsPlaying(false);
    EXPECT_EQ(bar->playPause()->symbol(), "play.fill");
    model->setIsPlaying(true);
    EXPECT_EQ(bar->playPause()->symbol(), "pause.fill");
    model->setIsPlaying(false);

    // Loop: white while on; two clicks give the first state back.
    const bool loop = model->loop();
    QTest::mouseClick(bar->loop(), Qt::LeftButton);
    // The start value was read from the model and not assumed, so the test holds whichever way the
    // loop is set at first.
    EXPECT_EQ(model->loop(), !loop);
    EXPECT_EQ(bar->loop()->colour(), model->loop() ? QColor(Qt::white) : EditorTheme::secondary());
    QTest::mouseClick(bar->loop(), Qt::LeftButton);
    EXPECT_EQ(model->loop(), loop);
    EXPECT_EQ(bar->loop()->colour(), loop ? QColor(Qt::white) : EditorTheme::secondary());
    model->setLoop(true);
    screenshot(window.get(), "video-transport");

    // Quality: chosen in the picker; Full and resting at actual size.
    FilmPopup* quality = bar->quality();
    // Index 2 is the third entry of the menu, the one that sets a scale of 0.25. A new order of
    // the entries would break this line.
    quality->menu()->actions().at(2)->trigger();
    EXPECT_EQ(model->previewScale(), 0.25);
    EXPECT_EQ(quality->displayTitle(), "Quarter");
    EXPECT_EQ(quality->toolTip(), "Playback quality");
    // Actual size lies over the choice without replacing it: the picker reads Full and is
    // disabled, but previewScale() stays at 0.25, and so Quarter is back as soon as the mode ends.
    model->setActualSize(true);
    EXPECT_EQ(quality->displayTitle(), "Full");
    EXPECT_FALSE(quality->isEnabled());
    EXPECT_EQ(quality->toolTip(), "Actual-size view uses Full quality");
    EXPECT_EQ(model->previewScale(), 0.25);
    model->setActualSize(false);
    EXPECT_EQ(quality->displayTitle(), "Quarter");
    EXPECT_TRUE(quality->isEnabled());

    // An empty roll: nothing reacts.
    setRoll({});
    EXPECT_FALSE(bar->isEnabled());
    QTest::mouseClick(bar->playPause(), Qt::LeftButton);
    // Still the 1 from the click near the start: the disabled bar takes no click, so the log gains
    // nothing.
    EXPECT_EQ(log.toggles, 1);
}

TEST(FilmRollFit, ZoomFitsTheRollToThePanel)
{
    struct Case {
        double width;
        double duration;
        double shown;
        double button;
    };
    // Each row gives a width, a duration, the zoom on show and the zoom by the button. For 60 s in
    // 1000 both are 0.625, and a width of 30 brings both down to 0. They part on very short rolls:
    // for 0 s and 0.5 s the panel shows 1, while the button gives 0.97312 and 0.99418.
    const Case cases[] = {
        {1000, 60, 0.625, 0.625},
        {800, 0, 1, 0.97312},
        {30, 10, 0, 0},
        {1000, 0.5, 1, 0.99418},
    };
    // The expected zooms are rounded to at most five decimals, hence the tolerance of 1e-4. Width
    // and duration are printed to tell which row failed.
    for (const Case& c : cases) {
        EXPECT_NEAR(VideoFilmRollView::shownZoom(c.width, c.duration), c.shown, 1e-4)
            << c.width << " " << c.duration;
        EXPECT_NEAR(VideoFilmRollView::buttonZoom(c.width, c.duration), c.button, 1e-4)
            << c.width << " " << c.duration;
    }
    EXPECT_EQ(VideoFilmRollView::summaryText(3, 62.5), "3 clips · 00:01:02.500");
}

TEST_F(HeaderTest, FitsOnShowAndOnALengthChangeButNotOnAWidthChange)
{
    setRoll({clip("a.mov", 20), clip("b.mov", 40)});
    auto* panel = new VideoFilmRollView(*model, log.calls(*model));
    show(panel, {1000, 144});
    EXPECT_DOUBLE_EQ(model->zoom(), 0.625);
    // 20 s + 40 s is 60 s in a width of 1000, the first row of the table above, so the zoom is
    // 0.625. The slider counts in ten-thousandths: 6250 here, and 5000 below for 0.5.
    EXPECT_EQ(panel->zoomSlider()->value(), 6250);
    EXPECT_EQ(panel->summary()->text(), "2 clips · 00:01:00.000");
    EXPECT_FALSE(panel->compact());
    screenshot(window.get(), "video-film-roll-panel");

    // The slider writes the zoom; a width change keeps it.
    panel->zoomSlider()->setValue(5000);
    EXPECT_DOUBLE_EQ(model->zoom(), 0.5);
    EXPECT_EQ(panel->timeline()->scale(), 4);
    window->resize(800, 144);
    panel->resize(800, 144);
    // Events are settled before the zoom is read, so that a fit set off late by the resize would
    // be caught as well.
    settleEvents();
    EXPECT_DOUBLE_EQ(model->zoom(), 0.5);
    // Hidden and shown again (another tab and back): the zoom stays.
    panel->hide();
    panel->show();
    settleEvents();
    EXPECT_DOUBLE_EQ(model->zoom(), 0.5);

    // A new length fits again, at the new width.
    std::vector<VideoClip> roll = model->roll();
    // The roll grows to 20 + 40 + 60 = 120 s and the panel is 800 wide since the resize, hence the
    // arguments 800 and 120 below.
    roll.push_back(clip("c.mov", 60));
    model->setRoll(roll);
    EXPECT_DOUBLE_EQ(model->zoom(), VideoFilmRollView::shownZoom(800, 120));

    // Fit by the button.
    model->setZoom(0.1);
    QTest::mouseClick(panel->fit(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(model->zoom(), VideoFilmRollView::buttonZoom(800, 120));
}

TEST_F(HeaderTest, TheHeaderIsCompactBelow460AndTheSkimBoxFollowsTheModel)
{
    setRoll({clip("a.mov", 20)});
    auto* panel = new VideoFilmRollView(*model, log.calls(*model));
    // 459 and 460 are the two sides of the limit: 459 is compact, 460 is not. The compact header
    // drops the summary and both zoom glyphs and narrows the slider from 105 to 70.
    show(panel, {459, 144});
    EXPECT_TRUE(panel->compact());
    EXPECT_FALSE(panel->summary()->isVisible());
    EXPECT_FALSE(panel->zoomOutGlyph()->isVisible());
    EXPECT_FALSE(panel->zoomInGlyph()->isVisible());
    EXPECT_EQ(panel->zoomSlider()->width(), 70);
    screenshot(window.get(), "video-film-roll-panel-compact");
    window->resize(460, 144);
    panel->resize(460, 144);
    settleEvents();
    EXPECT_FALSE(panel->compact());
    EXPECT_TRUE(panel->summary()->isVisible());
    EXPECT_TRUE(panel->zoomInGlyph()->isVisible());
    EXPECT_EQ(panel->zoomSlider()->width(), 105);

    EXPECT_TRUE(panel->skim()->isChecked());
    model->setSkimming(false); // as the S key does
    EXPECT_FALSE(panel->skim()->isChecked());
    // The other direction: above, the model changed the box; here a click on the box changes the
    // model.
    clickCheckBox(panel->skim());
    EXPECT_TRUE(model->skimming());
    EXPECT_EQ(panel->skim()->toolTip(), "Preview frames under the pointer · S");
    EXPECT_EQ(panel->zoomSlider()->toolTip(), "Timeline Zoom");
    EXPECT_EQ(panel->zoomSlider()->accessibleName(), "Timeline zoom");
}

} // namespace
} // namespace orvel::test
