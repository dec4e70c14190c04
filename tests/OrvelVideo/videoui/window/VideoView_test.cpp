/*
 * Drives the whole video window from both ends: mouse and key events must change the model, and
 * model setters must change the widgets. A test first calls open(), which starts the model and
 * creates the view on it, with or without the footage folder; the model and the widgets are used
 * only after that. Changes that need the event loop, such as dialogs opening and closing, are
 * awaited with waitUntil, while the rest are read straight after the call. Screenshots are taken
 * along the way at notable states.
 */
#include "OrvelVideo/editorkit/EditorIconButton.h"
#include "OrvelVideo/editorkit/VideoWidgets.h"
#include "OrvelVideo/videoui/FilmRollSurface.h"
#include "OrvelVideo/videoui/VideoFilesView.h"
#include "OrvelVideo/videoui/VideoFilmRollView.h"
#include "OrvelVideo/videoui/VideoFilmsBrowser.h"
#include "OrvelVideo/videoui/VideoFilmsWorkspace.h"
#include "OrvelVideo/videoui/VideoKeyboardHost.h"
#include "OrvelVideo/videoui/VideoPlayerSurface.h"
#include "OrvelVideo/videoui/VideoTransportView.h"
#include "tests/OrvelVideo/videoui/window/VideoWindowFixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <clocale>

namespace orvel::test {
namespace {

using WindowTest = VideoWindowFixture;

// Turns a menu into a list that one comparison can check for wording, order and enabled state
// together. A disabled action gets " (off)" appended, and separators are left out, so positions in
// this list can differ from those in menu->actions().
QStringList menuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            texts.append(action->text() + (action->isEnabled() ? "" : " (off)"));
    return texts;
}

TEST_F(WindowTest, TabsSwitchContentAndFilmsAloneShowsTheClipAndActions)
{
    VideoView& window = open(false);
    EXPECT_EQ(model->tab(), "Files");
    EXPECT_EQ(window.currentContent(), window.filesView());
    EXPECT_FALSE(window.clipTitle()->isVisible());
    EXPECT_FALSE(window.toolbar()->isVisible());
    EXPECT_EQ(window.header()->height(), 58);
    screenshot(&window, "video-files-empty");

    struct Case {
        int index;
        QString tab;
        bool extras;
    };
    // The order matters: starting from Files, each click moves to a different tab, so the header
    // extras are seen to appear with Films and to go again with Export.
    for (const Case& c : {Case{1, "Films", true}, Case{2, "Export", false}, Case{0, "Files", false}}) {
        // Clicking the centre of the tab's rectangle takes the path of a user's click through the
        // strip, where setTab would start at the model.
        QTest::mouseClick(window.tabStrip(), Qt::LeftButton, {},
                          window.tabStrip()->tabRect(c.index).center());
        EXPECT_EQ(model->tab(), c.tab);
        EXPECT_EQ(window.clipTitle()->isVisible(), c.extras) << c.tab.toStdString();
        EXPECT_EQ(window.toolbar()->isVisible(), c.extras) << c.tab.toStdString();
    }
    model->setTab("Films");
    // With an empty roll the title falls back to "Film Roll"; once a clip is being edited it is
    // the clip's name.
    EXPECT_EQ(window.clipTitle()->text(), "Film Roll");
    EXPECT_EQ(window.currentContent(), window.films());
    // An unknown tab shows the films workspace, without the header extras.
    model->setTab("Elsewhere");
    EXPECT_EQ(window.currentContent(), window.films());
    EXPECT_FALSE(window.clipTitle()->isVisible());
    EXPECT_FALSE(window.toolbar()->isVisible());

    // The window cannot be made smaller than its minimum.
    window.resize(600, 400);
    settleEvents();
    EXPECT_GE(window.width(), 1080);
    EXPECT_GE(window.height(), 680);
}

TEST_F(WindowTest, TheAlertFollowsTheErrorAndOkClearsIt)
{
    VideoView& window = open(false);
    // The error is an optional, so an empty message still counts as one and opens the alert. Only
    // std::nullopt means that there is no error.
    model->setError(QString());
    // alert() is null while no alert is open, so the pointer has to be tested before its
    // visibility.
    ASSERT_TRUE(waitUntil([&] { return window.alert() && window.alert()->isVisible(); }));
    EXPECT_EQ(window.alert()->windowTitle(), "Orvel Video");
    EXPECT_EQ(window.alert()->text(), "");
    // A failure while the alert is open replaces its message.
    model->setError(QString("The folder could not be read."));
    // Read without waiting: the open alert must take the new text within setError itself.
    EXPECT_EQ(window.alert()->text(), "The folder could not be read.");
    screenshot(window.alert(), "video-alert");
    QTest::mouseClick(window.alert()->button(QMessageBox::Ok), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !window.alert(); }));
    EXPECT_FALSE(model->error().has_value());
    // A later failure shows the alert again.
    model->setError(QString("Again."));
    ASSERT_TRUE(waitUntil([&] { return window.alert() && window.alert()->isVisible(); }));
    EXPECT_EQ(window.alert()->text(), "Again.");
    // The other way to close it: clearing the error in the model takes the alert down without a
    // click.
    model->setError(std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return !window.alert(); }));
}

TEST_F(WindowTest, TheSaveLookSheetNeedsANameAndClosesWithTheModel)
{
    // A name counts as savable when something other than white space is left: spaces, tabs and
    // line breaks alone are refused, but blanks around "Warm" do no harm.
    for (const auto& [name, savable] : std::vector<std::pair<QString, bool>>{
             {"", false}, {"   ", false}, {" \n\t ", false}, {"  Warm  ", true}, {"x", true}})
        EXPECT_EQ(VideoView::lookNameSavable(name), savable) << name.toStdString();

    VideoView& window = open(false);
    model->setSaveLookSheet(true);
    ASSERT_TRUE(waitUntil([&] { return window.saveLookSheet()->isVisible(); }));
    // Focus can arrive later than visibility, so it gets a wait of its own.
    EXPECT_TRUE(waitUntil([&] { return window.lookNameField()->hasFocus(); }));
    EXPECT_EQ(window.lookNameField()->placeholderText(), "Preset name");
    EXPECT_TRUE(window.saveButton()->isDefault());
    QTest::keyClicks(window.lookNameField(), "   ");
    EXPECT_EQ(model->lookName(), "   ");
    EXPECT_FALSE(window.saveButton()->isEnabled());
    // Return works through the default button. With only blanks typed that button is disabled, so
    // the key must leave the sheet open.
    QTest::keyClick(window.lookNameField(), Qt::Key_Return);
    EXPECT_TRUE(window.saveLookSheet()->isVisible());
    // The typing goes on after the three blanks, so the field now holds "   Warm", which is enough
    // to enable the button.
    QTest::keyClicks(window.lookNameField(), "Warm");
    EXPECT_TRUE(window.saveButton()->isEnabled());
    screenshot(window.saveLookSheet(), "video-save-look");
    QTest::keyClick(window.lookNameField(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !window.saveLookSheet()->isVisible(); }));
    EXPECT_FALSE(model->saveLookSheet());
    // The model's name is shown, not written back.
    model->setLookName("Cool");
    EXPECT_EQ(window.lookNameField()->text(), "Cool");
}

TEST_F(WindowTest, FilmsWithAnEmptyRoll)
{
    VideoView& window = open(false);
    model->setTab("Films");
    VideoFilmsWorkspace& films = *window.films();
    VideoEditorToolbar& toolbar = *window.toolbar();
    EXPECT_TRUE(films.playerArea()->emptyState()->isVisible());
    EXPECT_FALSE(films.playerArea()->surface()->isVisible());
    EXPECT_EQ(films.playerArea()->chooseVideos()->text(), "Choose Videos…");
    EXPECT_EQ(films.statusName()->text(), "No clip selected");
    EXPECT_FALSE(films.statusDetails()->isVisible());
    EXPECT_EQ(films.browser()->width(), 250);
    EXPECT_EQ(films.inspectorPlace()->width(), 280);
    EXPECT_EQ(films.filmRollPlace()->height(), 144);
    EXPECT_EQ(films.scopesPlace()->size(), QSize(270, 144));
    EXPECT_FALSE(toolbar.compare()->isEnabled());
    EXPECT_FALSE(toolbar.actualSize()->isEnabled());
    EXPECT_TRUE(toolbar.histogram()->isEnabled());
    EXPECT_FALSE(toolbar.undo()->isEnabled());
    EXPECT_FALSE(toolbar.redo()->isEnabled());
    EXPECT_EQ(toolbar.undo()->toolTip(), "Undo (Ctrl+Z)");
    EXPECT_EQ(toolbar.redo()->toolTip(), "Redo (Ctrl+Shift+Z)");
    toolbar.refresh();
    // The counts in the texts come from the roll, here 0, and without a clip all five actions are
    // off.
    EXPECT_EQ(menuTexts(toolbar.editsMenu()),
              QStringList({"Copy Edits (off)", "Paste Edits to Current Clip (off)",
                           "Paste Edits to All 0 Clips (off)", "Apply Current Edits to All 0 Clips (off)",
                           "Clear Edits for Current Clip (off)"}));
    // The histogram button toggles the scopes place.
    QTest::mouseClick(toolbar.histogram(), Qt::LeftButton);
    EXPECT_FALSE(model->showHistogram());
    EXPECT_FALSE(films.scopesPlace()->isVisible());
    QTest::mouseClick(toolbar.histogram(), Qt::LeftButton);
    EXPECT_TRUE(films.scopesPlace()->isVisible());
    screenshot(&window, "video-films-empty");
}

TEST_F(WindowTest, FilmsWithClipsShowTheClipLineThePosterAndTheActions)
{
    VideoView& window = open(true);
    VideoFilmsWorkspace& films = *window.films();
    VideoEditorToolbar& toolbar = *window.toolbar();
    model->setSelectedFiles({file("b.MP4").id});
    // editSelection() puts the selected file in the roll and also switches the tab to Films.
    model->editSelection();
    ASSERT_EQ(model->tab(), "Films");
    ASSERT_EQ(model->roll().size(), 1u);
    EXPECT_EQ(window.clipTitle()->text(), "b.MP4");
    EXPECT_EQ(films.statusName()->text(), "b.MP4");
    // The codec is read from the roll instead of being spelled out, so the expected line holds for
    // whichever codec the test movie was written with.
    const QString codec = QString::fromStdString(model->roll().front().codec);
    // A frame of this movie lasts 1001/30000 s, which gives 30000/1001 = 29.97003 frames a second,
    // shown with three decimals as 29.970.
    EXPECT_EQ(films.statusDetails()->text(), "320 × 180 · " + codec + " · 29.970 fps · Rec.709");

    toolbar.refresh();
    EXPECT_TRUE(toolbar.compare()->isEnabled());
    EXPECT_TRUE(toolbar.actualSize()->isEnabled());
    // Copying needs just a clip, while both paste actions stay off because nothing has been copied
    // yet.
    EXPECT_EQ(
        menuTexts(toolbar.editsMenu()).mid(0, 3),
        QStringList({"Copy Edits", "Paste Edits to Current Clip (off)", "Paste Edits to All 1 Clips (off)"}));

    // A still of the clip until the player shows a frame.
    EXPECT_TRUE(films.playerArea()->surface()->isVisible());
    EXPECT_TRUE(films.playerArea()->poster()->isVisible());
    EXPECT_FALSE(films.playerArea()->poster()->image().isNull());
    screenshot(&window, "video-films-clip");
    // Under the player the transport bar, then the Film Roll with the clip;
    // the window's keys are listening.
    VideoTransportView* transport = films.transport();
    VideoFilmRollView* roll = films.filmRoll();
    ASSERT_TRUE(transport->isVisible());
    ASSERT_TRUE(roll->isVisible());
    // The widgets may have different parents, so their tops are mapped to window coordinates
    // before they are compared.
    const auto top = [&](QWidget* widget) { return widget->mapTo(&window, QPoint(0, 0)).y(); };
    // At least, not equal: a gap between the areas is fine, an overlap is not.
    EXPECT_GE(top(transport), top(films.playerArea()) + films.playerArea()->height());
    EXPECT_GE(top(roll), top(transport) + transport->height());
    EXPECT_EQ(transport->time()->text(), "00:00:00.000");
    EXPECT_TRUE(transport->isEnabled());
    EXPECT_EQ(roll->summary()->text(), "1 clips · 00:00:00.500");
    // The expected zoom is worked out from the roll's actual width, so the check does not depend
    // on how the layout divides the window.
    EXPECT_DOUBLE_EQ(model->zoom(), VideoFilmRollView::shownZoom(roll->width(), 0.5));
    EXPECT_TRUE(roll->timeline()->isVisible());
    EXPECT_TRUE(window.keyboardHost()->installed());
    model->setVideoReady(true);
    EXPECT_FALSE(films.playerArea()->poster()->isVisible());

    // During an export the clip actions that change edits are off.
    model->setExporting(true);
    toolbar.refresh();
    // Viewing stays possible during the export: actual size and the histogram keep working, and
    // edits can still be copied.
    EXPECT_FALSE(toolbar.compare()->isEnabled());
    EXPECT_TRUE(toolbar.actualSize()->isEnabled());
    EXPECT_TRUE(toolbar.histogram()->isEnabled());
    EXPECT_TRUE(toolbar.editsMenu()->actions().at(0)->isEnabled());
    EXPECT_FALSE(toolbar.editsMenu()->actions().at(1)->isEnabled());
    model->setExporting(false);

    // "Preparing playback…" shows in the corner and lets clicks through.
    model->setPreparing(true);
    QWidget* overlay = films.playerArea()->preparingOverlay();
    ASSERT_TRUE(overlay->isVisible());
    const QPoint corner = overlay->mapTo(&window, overlay->rect().center());
    // childAt passes over widgets that are transparent for mouse events. Finding the surface, or a
    // widget inside it, below the overlay's centre therefore shows that a click there reaches the
    // player.
    QWidget* under = window.childAt(corner);
    EXPECT_TRUE(under == static_cast<QWidget*>(films.playerArea()->surface()) ||
                films.playerArea()->surface()->isAncestorOf(under));
    screenshot(&window, "video-films-preparing");

    // The other rate, and the numbers in the C locale under a German one.
    model->setSelectedFiles({file("a.mov").id});
    model->editSelection();
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    // The name is copied because the pointer from setlocale may refer to storage that the next
    // setlocale call overwrites.
    const std::string saved = before ? before : "C";
    // Where this locale is not installed, setlocale returns null and changes nothing. The test
    // goes on with Qt's German default alone, and a failure message prints the flag to tell the
    // two cases apart.
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The line is built anew under the German settings, where a locale-aware format would write
    // 25,000 with a comma.
    films.refresh();
    EXPECT_TRUE(films.statusDetails()->text().endsWith(" · 25.000 fps · Rec.709")) << german;
    // Sizes are cut, not rounded: 3840.9 gives 3840, where rounding would give 3841. The rate is
    // rounded to three decimals, 24000/1001 = 23.97602 becoming 23.976.
    EXPECT_EQ(VideoFilmsWorkspace::technicalLine(3840.9, 2160.2, "hvc1", 24000.0 / 1001),
              "3840 × 2160 · hvc1 · 23.976 fps · Rec.709");
    // Both locales are process-wide and would carry over into cases that run later in the same
    // program.
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_NUMERIC, saved.c_str());
}

} // namespace
} // namespace orvel::test
