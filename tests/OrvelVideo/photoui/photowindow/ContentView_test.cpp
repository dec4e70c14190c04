/*
 * Drives a whole photo window through simulated clicks, keys, drops and accessibility queries, and
 * checks that the widgets and the editor model agree in both directions. Tests build a
 * PhotoWindow, bring it to a state through its helpers or model, act on one side and read the
 * other. The enable rules go through one path: a state is set up, read() collects the controls
 * into flags, and describe() turns these into a string compared with a table. Opening and
 * rendering stay pending until the rig's finishOpen() or finishRenders() is called, so the order
 * of those calls decides whether a test sees the state during or after the work. What arrives
 * through the event loop is awaited with waitUntil or settleEvents before it is checked. Several
 * tests also save screenshots as a side effect.
 */
#include "OrvelVideo/batchexportui/ExportPanel.h"
#include "OrvelVideo/editorkit/EditorIconButton.h"
#include "OrvelVideo/editorkit/FilmPopup.h"
#include "OrvelVideo/editorkit/ParameterRow.h"
#include "OrvelVideo/editorkit/ParameterValueField.h"
#include "OrvelVideo/editorkit/PhotoRatingCommandHost.h"
#include "OrvelVideo/editorkit/PhotoRatingStars.h"
#include "OrvelVideo/editorkit/RGBHistogram.h"
#include "OrvelVideo/libraryui/LibraryGrid.h"
#include "OrvelVideo/libraryui/LibraryView.h"
#include "OrvelVideo/photoui/FilmBrowser.h"
#include "OrvelVideo/photoui/FilmStripView.h"
#include "OrvelVideo/photoui/InspectorColumn.h"
#include "OrvelVideo/photoui/PhotoCanvas.h"
#include "OrvelVideo/photoui/PhotoWindowWidgets.h"
#include "OrvelVideo/photoui/PresetSavePanel.h"
#include "OrvelVideo/photoui/PresetTile.h"
#include "OrvelVideo/photoui/SnapshotBrowser.h"
#include "tests/OrvelVideo/photoui/photowindow/PhotoWindowFixture.h"

#include <cstdlib>

#include <QAccessible>
#include <QContextMenuEvent>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QUrl>

namespace orvel {
namespace {

using test::PhotoWindow;
using test::screenshot;
using test::settleEvents;
using test::waitUntil;

// The screen where `window` stands, with what lies over it (an alert), saved
// beside the other screenshots.
QImage screenshotOfScreenOver(QWidget* window, const QString& name)
{
    // Pending layout and paint work has to be done before the grab, because the pixels come from
    // the screen and not from a fresh rendering of the widget.
    settleEvents();
    QCoreApplication::processEvents();
    const QRect area = window->frameGeometry();
    // Window id 0 stands for the whole screen, so other windows lying inside the rectangle are in
    // the picture too. A grab of the widget alone would leave them out.
    const QImage image = window->screen()
                             ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    // An unset variable and an empty one are treated alike: both fall back to "screenshots",
    // relative to the working directory.
    const char* folder = std::getenv("ORVEL_SCREENSHOT_DIR");
    const QString directory = folder && *folder ? QString::fromLocal8Bit(folder) : QStringLiteral("screenshots");
    QDir().mkpath(directory);
    image.save(directory + QLatin1Char('/') + name + QStringLiteral(".png"));
    return image;
}

// Finds the first action whose text matches exactly, ellipsis character included. It returns null
// when there is none; most callers use the result at once, so a renamed menu item ends the test
// with a null access, while the strip test uses the null to show that an item is absent.
QAction* item(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// Serves items whose text carries a count. "Apply Current Edits to All " finds "Apply Current
// Edits to All 2 Images" whatever the number is. The first match wins, so the prefix must be long
// enough to single out one item.
QAction* itemStarting(QMenu* menu, const QString& start)
{
    for (QAction* action : menu->actions())
        if (action->text().startsWith(start))
            return action;
    return nullptr;
}

// Emits the signal by hand, so that the slots bound to it run without a pop-up appearing on the
// screen and taking the input.
void openMenu(QMenu* menu)
{
    // The rules are read again as the menu opens.
    emit menu->aboutToShow();
}

// ---- Enable rules, as one table.

struct Controls {
    // The fields stand in the order of the table's columns. A new one also needs its place in
    // describe(), in the column heading and in every expected string.
    bool crop, compare, zoom, histogram, columns, undo, redo;
    bool copyEdits, pasteEdits, applyToAll, clearEdits;
    bool exportMenu, exportSeriesShown;
    bool saveSeries, saveRecipe;
    bool previous, next;
    bool editorBar;
};

// Collects the state of the controls after bringing them up to date. The refresh and the three
// menu openings come first, since a menu's items are only as fresh as its last opening.
Controls read(PhotoWindow& w)
{
    ContentView& v = *w.view;
    v.refresh();
    openMenu(v.editsMenu());
    openMenu(v.exportMenu());
    openMenu(v.workspaceMenu());
    Controls c{};
    c.crop = v.cropButton()->isEnabled();
    c.compare = v.compareButton()->isEnabled();
    c.zoom = v.zoomButton()->isEnabled();
    c.histogram = v.histogramButton()->isEnabled();
    // Two buttons share this flag, so a 0 says that at least one of them is disabled but not
    // which.
    c.columns = v.showLeftButton()->isEnabled() && v.showRightButton()->isEnabled();
    c.undo = v.undoButton()->isEnabled();
    c.redo = v.redoButton()->isEnabled();
    c.copyEdits = item(v.editsMenu(), "Copy Edits")->isEnabled();
    c.pasteEdits = item(v.editsMenu(), "Paste Edits to Current Image")->isEnabled();
    c.applyToAll = itemStarting(v.editsMenu(), "Apply Current Edits to All ")->isEnabled();
    c.clearEdits = item(v.editsMenu(), "Clear Edits for Current Image")->isEnabled();
    c.exportMenu = v.exportMenuButton()->isEnabled();
    // The item for the whole series has a count in its text, so it is found by exclusion: the loop
    // takes the last action that is not the one for the current image. The first value only stands
    // if the menu holds nothing else, which keeps the pointer usable below.
    QAction* series = itemStarting(v.exportMenu(), "Export ");
    for (QAction* a : v.exportMenu()->actions())
        if (a->text() != "Export Current Image\u2026")
            series = a;
    // This flag records whether the item is shown, not whether it is enabled, unlike its
    // neighbours.
    c.exportSeriesShown = series->isVisible();
    c.saveSeries = item(v.workspaceMenu(), "Save Image Series\u2026")->isEnabled();
    c.saveRecipe = item(v.workspaceMenu(), "Save Current Recipe\u2026")->isEnabled();
    c.previous = v.filmStrip()->previousButton()->isEnabled();
    c.next = v.filmStrip()->nextButton()->isEnabled();
    // isHidden() tells whether the widget itself was hidden, whatever its parents do, so the
    // result does not depend on the window being on the screen. Both parts must be unhidden to
    // give a 1.
    c.editorBar = !v.editorActions()->isHidden() && !v.columnDivider()->isHidden();
    return c;
}

// Writes one character for each flag, 18 in all, so that a mismatch shows at once which column
// differs. The array order is the only link between a flag and its column.
std::string describe(const Controls& c)
{
    const bool values[] = {c.crop,       c.compare,    c.zoom,       c.histogram,  c.columns,
                           c.undo,       c.redo,       c.copyEdits,  c.pasteEdits, c.applyToAll,
                           c.clearEdits, c.exportMenu, c.exportSeriesShown, c.saveSeries, c.saveRecipe,
                           c.previous,   c.next,       c.editorBar};
    std::string s;
    for (bool v : values)
        s += v ? '1' : '0';
    return s;
}

// Neighbouring rows differ only where the state matters. From "series of 1" to "series of 3",
// three characters turn to 1: the tenth (all), the thirteenth (ser) and the seventeenth (next).
// "undo available" differs from "series of 1" in the sixth alone.
TEST(PhotoWindowRulesTest, EveryControlEnablesAsItsStateSays)
{
    //                      crop cmp zoom hist cols undo redo copy paste all clear exp ser sSer sRec prev next bar
    struct Case {
        // Only names the row in a failure message; nothing is looked up by it.
        const char* state;
        std::function<void(PhotoWindow&)> setUp;
        // Must have 18 characters, as many as describe() writes, or the row cannot match.
        const char* expected;
    };
    // The first two rows differ in the last character only: without a photograph, going from the
    // files to the films adds the editor bar and enables nothing else.
    const Case cases[] = {
        {"Files tab", [](PhotoWindow&) {}, "000110000010000000"},
        {"no photograph", [](PhotoWindow& w) { w.model().setWorkspaceTab("Films"); }, "000110000010000001"},
        {"opening a photograph",
         [](PhotoWindow& w) {
             // The opening is not finished here, so the row catches the time in between: compared
             // with "no photograph", only the saving of the series is added.
             w.model().editImages({w.rig.add("a.jpg", test::sized(600, 400))});
         },
         "000110000010010001"},
        {"series of 1", [](PhotoWindow& w) { w.openSeries(1); }, "111110010011011001"},
        {"series of 3", [](PhotoWindow& w) { w.openSeries(3); }, "111110010111111011"},
        {"opening the next photograph",
         [](PhotoWindow& w) {
             // The first photograph is fully open before the step to the second. While that one is
             // pending, only crop and the export menu go to 0 compared with "series of 3"; compare
             // and zoom stay enabled.
             w.openSeries(3);
             w.model().nextFilmStripImage(1);
             // A fatal assertion in a lambda leaves only the lambda. The row is still compared
             // afterwards, so a failure here may be followed by a second one from the table.
             ASSERT_TRUE(w.model().isOpeningImage());
         },
         "011110010110111011"},
        {"crop editing",
         [](PhotoWindow& w) {
             // Crop editing switches off compare and zoom, the second and third characters, and
             // leaves the crop button enabled, since it is also the way to finish.
             w.openSeries(3);
             w.model().startCropEditing();
         },
         "100110010111111011"},
        {"undo available",
         [](PhotoWindow& w) {
             w.openSeries(1);
             w.edit();
         },
         "111111010011011001"},
    };
    for (const Case& c : cases) {
        // A new window for each row keeps edits, tabs and series of one state out of the next.
        PhotoWindow w;
        c.setUp(w);
        EXPECT_EQ(describe(read(w)), c.expected) << c.state;
    }
}

// Proves that the controls are wired to the model. Success is judged by what changed in the model
// or the dialog record and not by a logged call, so a control bound to the wrong operation fails
// its row.
TEST(PhotoWindowRulesTest, EnabledControlsCallTheirOperations)
{
    // Each control acts on a fresh series of three, the first open and edited.
    struct Trigger {
        // Appears only in the failure message. Two rows may share it, as the menu item and the
        // film browser's add button do for saving a preset.
        const char* operation;
        std::function<void(ContentView&)> act;
        // Receives the window and the paths of its series, so that a row can ask about a
        // particular photograph.
        std::function<bool(PhotoWindow&, const std::vector<std::filesystem::path>&)> done;
    };
    // Exactly one request is demanded, so a dialog asked for twice fails just as a missing one
    // does.
    const auto oneDialog = [](PhotoWindow& w, const auto&) { return w.rig.dialogs->requests.size() == 1; };
    const auto exporting = [](std::size_t count) {
        // The count is captured by value because the inner function is called long after the
        // parameter of the outer one is gone.
        return [count](PhotoWindow& w, const auto&) {
            return w.model().showExportPanel() && w.model().exportInputs().size() == count;
        };
    };
    const auto presetSheet = [](PhotoWindow& w, const auto&) { return w.model().showSavePreset(); };
    const Trigger triggers[] = {
        {"beginCropEditing", [](ContentView& v) { v.cropButton()->click(); },
         [](PhotoWindow& w, const auto&) { return w.model().isCropEditing(); }},
        {"undo", [](ContentView& v) { v.undoButton()->click(); },
         [](PhotoWindow& w, const auto&) { return w.model().canRedo() && !w.model().canUndo(); }},
        {"copyCurrentEdits", [](ContentView& v) { item(v.editsMenu(), "Copy Edits")->trigger(); },
         [](PhotoWindow& w, const auto&) { return w.model().hasCopiedEdits(); }},
        {"applyCurrentEditsToFilmStrip",
         [](ContentView& v) { itemStarting(v.editsMenu(), "Apply Current Edits")->trigger(); },
         [](PhotoWindow& w, const auto& urls) {
             // The third photograph was not edited itself. Its id among the edited ones shows that
             // the edits went beyond the open photograph to the end of the strip.
             return w.model().editedImageIDs().contains(EditorModel::imageID(urls[2]));
         }},
        {"clearImageEdits", [](ContentView& v) { item(v.editsMenu(), "Clear Edits for Current Image")->trigger(); },
         [](PhotoWindow& w, const auto& urls) {
             // The first photograph is the one edited before the action, so its id can only be
             // missing if the edits were cleared.
             return !w.model().editedImageIDs().contains(EditorModel::imageID(urls[0]));
         }},
        {"exportImage", [](ContentView& v) { item(v.exportMenu(), "Export Current Image\u2026")->trigger(); },
         exporting(1)},
        {"exportImages", [](ContentView& v) { item(v.exportMenu(), "Export 3 Images\u2026")->trigger(); },
         exporting(3)},
        {"openProject",
         [](ContentView& v) { item(v.workspaceMenu(), "Open Recipe or Image Series\u2026")->trigger(); }, oneDialog},
        {"saveImageSeries", [](ContentView& v) { item(v.workspaceMenu(), "Save Image Series\u2026")->trigger(); },
         oneDialog},
        {"saveProject", [](ContentView& v) { item(v.workspaceMenu(), "Save Current Recipe\u2026")->trigger(); },
         oneDialog},
        {"requestSavePreset",
         [](ContentView& v) { item(v.workspaceMenu(), "Save Current Settings as Preset\u2026")->trigger(); },
         presetSheet},
        {"importUserPreset", [](ContentView& v) { item(v.workspaceMenu(), "Import Preset\u2026")->trigger(); },
         oneDialog},
        {"exportSelectedPreset",
         [](ContentView& v) { item(v.workspaceMenu(), "Export Selected Preset\u2026")->trigger(); }, oneDialog},
        {"importLUT", [](ContentView& v) { item(v.workspaceMenu(), "Import LUT or Profile\u2026")->trigger(); },
         oneDialog},
        {"importExposureProfile",
         [](ContentView& v) { item(v.workspaceMenu(), "Import Exposure Profile\u2026")->trigger(); }, oneDialog},
        {"requestSavePreset", [](ContentView& v) { v.filmBrowser()->addButton()->click(); }, presetSheet},
    };
    for (const Trigger& t : triggers) {
        PhotoWindow w;
        const auto urls = w.openSeries(3);
        ContentView& v = *w.view;
        // The edit comes before the refresh, so that undo and the other controls that depend on an
        // edit are enabled by the time they are used. A click() on a disabled button does nothing,
        // and the row would then fail.
        w.edit();
        v.refresh();
        // The row for the whole series looks for "Export 3 Images…" by its full text, so the
        // menu's items must be up to date before the action is looked up.
        openMenu(v.exportMenu());
        t.act(v);
        // Lets reactions that were queued by the action run before the result is read.
        QCoreApplication::processEvents();
        EXPECT_TRUE(t.done(w, urls)) << t.operation;
    }

    PhotoWindow w;
    const auto urls = w.openSeries(3);
    ContentView& v = *w.view;
    w.edit();
    v.refresh();
    // The switches act on the model's own state.
    const std::vector<std::pair<EditorIconButton*, std::function<bool()>>> toggles = {
        {v.compareButton(), [&] { return w.model().compareOriginal(); }},
        {v.zoomButton(), [&] { return w.model().actualSize(); }},
        {v.histogramButton(), [&] { return w.model().showHistogram(); }},
        {v.showLeftButton(), [&] { return w.model().showLeft(); }},
        {v.showRightButton(), [&] { return w.model().showRight(); }},
    };
    // The value before the click is read and not assumed, because the switches start in different
    // positions: compare and actual size off, the histogram on. Button and model must then agree
    // with no refresh() in between.
    for (const auto& [button, value] : toggles) {
        const bool before = value();
        button->click();
        EXPECT_EQ(value(), !before) << button->toolTip().toStdString();
        EXPECT_EQ(button->selected(), !before);
    }
    // Crop editing turns the crop button into its finishing form.
    w.model().startCropEditing();
    v.refresh();
    EXPECT_EQ(v.cropButton()->toolTip(), "Finish editing crop frame");
    // The same button now ends the editing. Its text must change back by itself, as no refresh()
    // follows the click.
    v.cropButton()->click();
    EXPECT_FALSE(w.model().isCropEditing());
    EXPECT_EQ(v.cropButton()->toolTip(), "Edit crop frame");

    // The chevrons step through the series.
    v.filmStrip()->nextButton()->click();
    // The step only starts an opening. The active photograph is compared after the rig has
    // finished it, and the step back needs the same.
    w.rig.finishOpen();
    EXPECT_EQ(w.model().activeImageID(), EditorModel::imageID(urls[1]));
    v.filmStrip()->previousButton()->click();
    w.rig.finishOpen();
    EXPECT_EQ(w.model().activeImageID(), EditorModel::imageID(urls[0]));
}

// ---- Layout.

TEST(PhotoWindowTest, FilesTabShowsTheLibraryAndOnlyTheTabs)
{
    // A new window starts on the files tab, so nothing is set up before the first checks.
    PhotoWindow w;
    ContentView& v = *w.view;
    EXPECT_EQ(v.content()->currentWidget(), v.libraryView());
    EXPECT_TRUE(v.editorActions()->isHidden());
    EXPECT_TRUE(v.columnDivider()->isHidden());
    // No photograph is open, so rating keys would have nothing to act on.
    EXPECT_FALSE(v.ratingHost().enabled());
    EXPECT_EQ(v.tabButton("Files")->accessibleDescription(), "Selected");
    EXPECT_EQ(v.tabButton("Films")->accessibleName(), "Films workspace");
    // The library's invitation shows all its lines.
    QLabel* hint = nullptr;
    for (QLabel* label : v.libraryView()->findChildren<QLabel*>())
        if (label->text().startsWith("Choose a folder"))
            hint = label;
    // The label is found by the start of its text. If the wording changes, the test stops here and
    // does not go on to use a null pointer.
    ASSERT_TRUE(hint);
    // heightForWidth() gives the height the wrapped text needs at the label's present width. A
    // label lower than that would cut off its last line.
    EXPECT_GE(hint->height(), hint->heightForWidth(hint->width()));
    screenshot(&v, "photo-window-files");

    // A real click is sent, and the checks below follow with no refresh(), so the tab button must
    // update both the model and the window by itself.
    QTest::mouseClick(v.tabButton("Films"), Qt::LeftButton);
    EXPECT_EQ(w.model().workspaceTab(), "Films");
    EXPECT_EQ(v.content()->currentWidget(), v.editorLayout());
    EXPECT_FALSE(v.editorActions()->isHidden());
    // The description must also leave the old tab, or a screen reader would announce two selected
    // tabs.
    EXPECT_EQ(v.tabButton("Files")->accessibleDescription(), "");
}

TEST(PhotoWindowTest, NothingOpenShowsTheInvitationAndTheInitialTexts)
{
    PhotoWindow w;
    ContentView& v = *w.view;
    w.model().setWorkspaceTab("Films");
    QCoreApplication::processEvents();
    EXPECT_EQ(v.imageNameLabel()->text(), "No photograph open");
    EXPECT_EQ(v.imageInfoLabel()->text(), "JPEG \u00b7 TIFF \u00b7 PNG \u00b7 HEIC \u00b7 RAW");
    EXPECT_EQ(v.statusLabel()->text(), "Open a photograph to begin");
    EXPECT_TRUE(v.ratingStars()->isHidden());
    // isVisible() is stricter than !isHidden(): it also needs each parent to be shown, so the
    // invitation must really be on the screen.
    EXPECT_TRUE(v.canvas()->emptyState()->isVisible());
    // No series and the histogram on: the histogram spans the row.
    EXPECT_TRUE(v.bottomRow()->isVisible());
    EXPECT_TRUE(v.filmStrip()->isHidden());
    // Together with the strip, the panel has exactly histogramWidth. Being wider here shows that
    // it has taken over the room of the hidden strip.
    EXPECT_GT(v.histogramPanel()->width(), ContentView::histogramWidth);
    screenshot(&v, "photo-window-nothing-open");
}

TEST(PhotoWindowTest, BottomRowFollowsTheSeriesAndTheHistogram)
{
    PhotoWindow w;
    ContentView& v = *w.view;
    w.model().setWorkspaceTab("Films");
    w.model().setShowHistogram(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(v.bottomRow()->isHidden());
    // The canvas has no row below it at this moment, so this is the height that the row must
    // reduce once a series appears.
    const int tall = v.canvas()->height();

    w.openSeries(3);
    settleEvents();
    EXPECT_TRUE(v.bottomRow()->isVisible());
    // The row is now shown for the strip alone: either of its two parts is enough to keep it.
    EXPECT_TRUE(v.histogramPanel()->isHidden());
    EXPECT_TRUE(v.filmStrip()->isVisible());
    EXPECT_LT(v.canvas()->height(), tall);

    w.model().setShowHistogram(true);
    settleEvents();
    EXPECT_EQ(v.histogramPanel()->width(), ContentView::histogramWidth);
    EXPECT_EQ(v.bottomRow()->height(), ContentView::bottomRowHeight);
    // Closing the panel keeps the histogram in the model.
    const auto bins = w.model().histogram();
    EXPECT_FALSE(bins.empty());
    EXPECT_EQ(v.histogram()->channels(), bins);
    v.hideHistogramButton()->click();
    EXPECT_FALSE(w.model().showHistogram());
    EXPECT_TRUE(v.histogramPanel()->isHidden());
    EXPECT_EQ(w.model().histogram(), bins);
    w.model().setShowHistogram(true);
    // Checked directly after the flag is set, without waiting for a render: the reopened panel
    // must show the kept data at once.
    EXPECT_EQ(v.histogram()->channels(), bins);
    screenshot(&v, "photo-window-histogram-and-strip");

    // Hidden columns leave the centre the whole width.
    const int narrow = v.canvas()->width();
    w.model().setShowLeft(false);
    w.model().setShowRight(false);
    settleEvents();
    EXPECT_TRUE(v.filmBrowser()->isHidden());
    EXPECT_TRUE(v.inspectorColumn()->isHidden());
    // The canvas must gain exactly the widths of the two columns and another 12 pixels. A change
    // to the layout that alters this total shows up here.
    EXPECT_EQ(v.canvas()->width(), narrow + FilmBrowser::width + ContentView::inspectorWidth + 12);
}

TEST(PhotoWindowTest, FilmsTabWithAPhotographAndItsStrip)
{
    PhotoWindow w;
    ContentView& v = *w.view;
    // The series is opened without choosing a tab first. Opening it is what moves the window from
    // the files to the films.
    const auto urls = w.openSeries(3);
    settleEvents();
    EXPECT_EQ(w.model().workspaceTab(), "Films");
    EXPECT_EQ(v.imageNameLabel()->text(), "photo-0.jpg");
    EXPECT_FALSE(v.ratingStars()->isHidden());
    // The stars hold the path they rate, which must be that of the open photograph and not just
    // any in the series.
    EXPECT_EQ(v.ratingStars()->url(), urls[0]);
    EXPECT_TRUE(v.ratingHost().enabled());
    EXPECT_EQ(v.filmStrip()->countLabel()->text(), "3 images");
    EXPECT_EQ(v.filmStrip()->indexLabel()->text(), "1 / 3");
    // The adjustments column holds the tool panels.
    EXPECT_TRUE(v.inspectorColumn()->isVisible());
    // Stops the test before the null pointer would be used in the next check.
    ASSERT_TRUE(v.inspector());
    EXPECT_FALSE(v.inspector()->visibleSections().empty());
    // Processed previews replace the photo symbol in the strip.
    for (std::size_t i = 0; i < urls.size(); ++i) {
        QImage picture(120, 80, QImage::Format_RGB32);
        // The hues are 0, 90 and 180, so the three tiles can be told apart in the screenshot. The
        // saturation of 120 is what the check at the end relies on.
        picture.fill(QColor::fromHsv(int(i) * 90, 120, 200));
        w.rig.previews->imageMap[EditorModel::imageID(urls[i])] = picture;
    }
    w.rig.finishRenders();
    // An error left in the model raises an alert over the window, so it is cleared before the
    // picture is taken.
    w.model().setError(std::nullopt);
    // The pictures were put straight into the rig's map, so the strip is asked to paint itself
    // again.
    v.filmStrip()->strip()->viewport()->update();
    const QImage shot = screenshot(&v, "photo-window-films");
    // The rectangle is given in the coordinates of the strip's viewport and is moved into those of
    // the window, since the screenshot covers the whole window.
    const QRect tile = v.filmStrip()->strip()->pictureRect(1).translated(
        v.filmStrip()->strip()->viewport()->mapTo(&v, QPoint(0, 0)));
    // The screenshot counts device pixels. At a ratio of 2, the point (100, 50) of the window is
    // the pixel (200, 100) of the image.
    const QColor middle = shot.pixelColor(tile.center() * v.devicePixelRatioF());
    // The tile was filled with a saturation of 120. The limit of 60 leaves room for scaling and
    // blending, while a grey pixel has 0 and fails.
    EXPECT_GT(middle.saturation(), 60) << middle.name().toStdString();
}

TEST(PhotoWindowTest, StatusTextsAreCutAtTheEnd)
{
    PhotoWindow w;
    ContentView& v = *w.view;
    w.model().setWorkspaceTab("Films");
    const QString longName = QString(400, QLatin1Char('n')) + QStringLiteral(".jpg");
    w.openSeries(1);
    // Set after the opening, because opening a photograph writes its own name into this label.
    v.imageNameLabel()->setText(longName);
    settleEvents();
    // The label keeps the full 404 characters in text(); only displayedText() is shortened. Code
    // that reads the name back must not get the cut form.
    EXPECT_EQ(v.imageNameLabel()->text(), longName);
    const QString shown = v.imageNameLabel()->displayedText();
    EXPECT_LT(shown.size(), longName.size());
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    // The beginning is kept and the ellipsis stands last, which rules out a cut at the start or in
    // the middle.
    EXPECT_TRUE(shown.startsWith(QStringLiteral("nnn")));
    EXPECT_EQ(v.statusBar()->height(), 30);
}

TEST(PhotoWindowTest, TabsKeepTheBrowsersFilter)
{
    PhotoWindow w;
    ContentView& v = *w.view;
    w.model().setWorkspaceTab("Films");
    FilmBrowser& browser = *v.filmBrowser();
    QTest::keyClicks(browser.searchField(), "gold");
    browser.sortButton()->click();
    browser.favoritesButton()->click();
    // A copy of the whole filter, so that the loop compares search, sorting, favourites and
    // whatever else it holds in one step.
    const FilmFilter chosen = browser.filter();
    EXPECT_EQ(chosen.search, "gold");
    EXPECT_FALSE(chosen.sortAscending);
    EXPECT_TRUE(chosen.favoritesOnly);
    EXPECT_EQ(browser.sortButton()->text(), "By Name Z\u2013A");
    // The round ends on the films tab, so the search field is read again after its page has been
    // left and shown once more.
    for (const char* tab : {"Snapshots", "Files", "Films"}) {
        QTest::mouseClick(v.tabButton(tab), Qt::LeftButton);
        EXPECT_EQ(browser.filter(), chosen) << tab;
    }
    EXPECT_EQ(browser.searchField()->text(), "gold");
}

// ---- Film browser and tiles.

TEST(FilmBrowserTest, SearchFavouritesAndEmptyStates)
{
    PhotoWindow w;
    ContentView& v = *w.view;
    w.model().setWorkspaceTab("Films");
    FilmBrowser& browser = *v.filmBrowser();
    ASSERT_FALSE(w.model().presets().empty());
    EXPECT_EQ(browser.shown().front().id, "original");
    // With no filter set, the list must hold as many films as the model has presets.
    EXPECT_EQ(browser.shown().size(), w.model().presets().size());
    EXPECT_FALSE(browser.clearSearchButton()->isVisible());

    // One character is enough to bring up the clear button, and deleting it must hide the button
    // again, so it depends on the text and not on an earlier click.
    QTest::keyClicks(browser.searchField(), "x");
    EXPECT_TRUE(browser.clearSearchButton()->isVisible());
    QTest::keyClick(browser.searchField(), Qt::Key_Backspace);
    EXPECT_FALSE(browser.clearSearchButton()->isVisible());

    QTest::keyClicks(browser.searchField(), "no film is called this");
    EXPECT_EQ(browser.content()->currentWidget(), browser.emptyState());
    EXPECT_EQ(browser.emptyTitle()->text(), "No matching films");
    EXPECT_EQ(browser.emptyHint()->text(), "Try another name or collection.");
    EXPECT_EQ(browser.emptySymbolName(), "magnifyingglass");
    // The button must empty the filter along with the field, which the full list shows.
    browser.clearSearchButton()->click();
    EXPECT_EQ(browser.searchField()->text(), "");
    EXPECT_EQ(browser.shown().size(), w.model().presets().size());

    // No film is marked yet, so the favourites filter alone leaves the list empty. The texts
    // differ from those of a failed search, because the remedy for the user differs.
    browser.favoritesButton()->click();
    EXPECT_EQ(browser.favoritesButton()->symbol(), "heart.fill");
    EXPECT_EQ(browser.emptyTitle()->text(), "No favorite films");
    EXPECT_EQ(browser.emptyHint()->text(), "Use the heart on a film to save it here.");
    EXPECT_EQ(browser.emptySymbolName(), "heart");
    // The second click switches the filter off, so that the list is whole again.
    browser.favoritesButton()->click();

    // The collection pop-up lists "All Films" and each collection once.
    const auto options = browser.collectionPopup()->options();
    ASSERT_FALSE(options.empty());
    EXPECT_EQ(options.front().id, "All Films");
    std::set<QString> distinct;
    for (const auto& o : options)
        EXPECT_TRUE(distinct.insert(o.id).second) << o.id.toStdString();
}

TEST(FilmBrowserTest, TilesMarkTheSelectionAndTheFavourites)
{
    PhotoWindow w;
    ContentView& v = *w.view;
    w.model().setWorkspaceTab("Films");
    FilmBrowser& browser = *v.filmBrowser();
    settleEvents();
    PresetTile* original = browser.tile("original");
    ASSERT_TRUE(original);
    // The film after "original" is kept as a copy, so its id and name stay valid whatever happens
    // to the browser's list. at() throws if there are fewer than two films.
    const PresetItem other = browser.shown().at(1);
    PresetTile* tile = browser.tile(other.id);
    ASSERT_TRUE(tile);
    // Without a photograph every tile shows the photo symbol.
    EXPECT_EQ(tile->pictureKind(), "symbol");
    EXPECT_TRUE(original->isSelected());
    EXPECT_FALSE(tile->isSelected());
    const QString name = QString::fromStdString(other.name);
    EXPECT_EQ(tile->heartButton()->accessibleName(), "Add " + name + " favorite");
    EXPECT_EQ(tile->applyButton()->accessibleName(), "Apply film " + name);
    EXPECT_EQ(tile->applyButton()->toolTip(), "Apply " + name);
    // Every caption takes two lines of height.
    EXPECT_EQ(tile->nameLabel()->height(), PresetTile::captionHeight);

    // The heart marks a favourite without touching the selection.
    tile->heartButton()->click();
    EXPECT_TRUE(w.model().favoriteIDs().contains(other.id));
    // The tile is looked up again by its id, so the check does not depend on the pointer from
    // before the change.
    tile = browser.tile(other.id);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->heartButton()->accessibleName(), "Remove " + name + " favorite");
    EXPECT_TRUE(browser.tile("original")->isSelected());

    // With a photograph open but no thumbnail yet, the tile shows it.
    w.openSeries(1);
    // Whether the thumbnail has arrived at this moment is left open, so the expected kind is taken
    // from the model. The plain symbol would be wrong in both cases.
    EXPECT_EQ(tile->pictureKind(), w.model().thumbnails().contains(other.id) ? "thumbnail" : "original");
    // Applying the film marks its tile alone.
    tile->applyButton()->click();
    EXPECT_EQ(w.model().selectedPresetID(), other.id);
    EXPECT_TRUE(tile->isSelected());
    EXPECT_FALSE(browser.tile("original")->isSelected());
    // The tiles take the open photograph's shape (600 × 400).
    EXPECT_EQ(tile->height(), PresetTile::heightFor(tile->width(), 1.5));

    // Only tiles near the visible part ask for thumbnails.
    EXPECT_FALSE(browser.demand().empty());
    EXPECT_TRUE(browser.demand().contains("original"));
    // In a short list the last tile may be close to the visible part and rightly ask for a
    // thumbnail, so its absence is only demanded from longer lists.
    if (browser.shown().size() > 40) {
        EXPECT_FALSE(browser.demand().contains(browser.shown().back().id));
    }
}

TEST(SnapshotBrowserTest, TheSnapshotsTabShowsTheSnapshotColumn)
{
    PhotoWindow w;
    ContentView& v = *w.view;
    w.model().setWorkspaceTab("Snapshots");
    settleEvents();
    SnapshotBrowser& snapshots = *v.filmBrowser()->snapshotBrowser();
    EXPECT_TRUE(snapshots.isVisible());
    EXPECT_FALSE(v.filmBrowser()->filmsPage()->isVisible());
    EXPECT_TRUE(snapshots.showsEmptyState());
    // There is nothing to take a snapshot of without a photograph, so both ways to add one must be
    // disabled.
    EXPECT_FALSE(snapshots.addButton()->isEnabled());
    EXPECT_FALSE(snapshots.emptyAddButton()->isEnabled());

    w.openSeries(1);
    // Opening the series has switched to the films tab, so the snapshots tab must be chosen again.
    w.model().setWorkspaceTab("Snapshots");
    settleEvents();
    EXPECT_TRUE(snapshots.addButton()->isEnabled());
    // The button of the empty state is used first, while that state is still shown. Each of the
    // two buttons must add one snapshot, hence the total of 2.
    snapshots.emptyAddButton()->click();
    snapshots.addButton()->click();
    EXPECT_EQ(w.model().snapshots().size(), 2u);
    EXPECT_FALSE(snapshots.showsEmptyState());
    screenshot(&v, "photo-window-snapshots");
}

// A snapshot's picture takes its own shape when it arrives after its row was
// laid out: a portrait one is not squeezed into the placeholder's height.
TEST(SnapshotBrowserTest, APictureArrivingLaterKeepsItsShape)
{
    PhotoWindow w;
    ContentView& v = *w.view;
    w.rig.open({w.rig.add("portrait.jpg", test::sized(400, 600))});
    w.model().setWorkspaceTab("Snapshots");
    // The snapshot is added while its render is still pending, so its row is first laid out
    // without a picture.
    w.model().addSnapshot();
    QApplication::processEvents();
    SnapshotBrowser& snapshots = *v.filmBrowser()->snapshotBrowser();
    auto* picture = snapshots.findChild<QAbstractButton*>(QStringLiteral("restore"));
    ASSERT_TRUE(picture);
    // A width above zero shows that the row has been laid out. Comparing heights earlier would
    // prove nothing.
    ASSERT_TRUE(waitUntil([&] { return picture->width() > 0; }));
    EXPECT_EQ(picture->height(), SnapshotBrowser::placeholderHeight);
    w.rig.finishRenders();
    ASSERT_FALSE(w.model().snapshots().front().thumbnail.isNull());
    const QImage thumbnail = w.model().snapshots().front().thumbnail;
    // Makes sure that the thumbnail is a portrait; with a landscape one the check below would not
    // test the case in question.
    ASSERT_GT(thumbnail.height(), thumbnail.width());
    EXPECT_TRUE(waitUntil([&] {
        // The width is multiplied before the division, so whole numbers suffice: 90 × 600 / 400
        // gives 135, whereas 600 / 400 taken first would be cut to 1. The tolerance of one pixel
        // covers the rounding.
        return std::abs(picture->height() - picture->width() * thumbnail.height() / thumbnail.width()) <= 1;
    }));
    screenshot(&v, "photo-window-portrait-snapshot");
}

// ---- Rating keys, shortcuts and the drop.

TEST(PhotoWindowKeysTest, RatingKeysRateTheOpenPhotograph)
{
    PhotoWindow w;
    ContentView& v = *w.view;
    const auto urls = w.openSeries(1);
    // The focus is taken away from any text field, where a digit would be typed and not used as a
    // rating.
    v.canvas()->setFocus();
    QSignalSpy ratings(&w.model().library(), &LibraryModel::ratingsChanged);
    QTest::keyClick(&v, Qt::Key_3);
    EXPECT_EQ(w.model().library().rating(urls[0]), 3);
    // One rating may emit the signal more than once, so the number is stored and later compared,
    // not fixed at 1.
    const int calls = ratings.count();
    EXPECT_GT(calls, 0);
    // The same rating makes no call.
    QTest::keyClick(&v, Qt::Key_3);
    EXPECT_EQ(ratings.count(), calls);
    // A digit in the search field is text.
    v.filmBrowser()->searchField()->setFocus();
    // Focus can arrive late, with the activation of the window. A key sent too early would not
    // test typing in the field.
    ASSERT_TRUE(waitUntil([&] { return v.filmBrowser()->searchField()->hasFocus(); }));
    QTest::keyClicks(v.filmBrowser()->searchField(), "5");
    EXPECT_EQ(v.filmBrowser()->searchField()->text(), "5");
    EXPECT_EQ(w.model().library().rating(urls[0]), 3);
    // Ignored while a photograph opens.
    w.model().editImages({w.rig.add("b.jpg", test::sized(60, 40))});
    ASSERT_TRUE(w.model().isOpeningImage());
    // Calls the window's method directly, so the refusal is tested there and not only in the
    // handling of the keys.
    v.rate(1);
    EXPECT_EQ(w.model().library().rating(urls[0]), 3);
    EXPECT_FALSE(v.ratingHost().enabled());
}

TEST(PhotoWindowKeysTest, TheLabelledKeysActOnEditorTabsOnly)
{
    PhotoWindow w;
    ContentView& v = *w.view;
    w.openSeries(1);
    // Gives the undo key below something to take back.
    w.edit();
    v.canvas()->setFocus();
    QTest::keyClick(&v, Qt::Key_C);
    EXPECT_TRUE(w.model().compareOriginal());
    QTest::keyClick(&v, Qt::Key_Z);
    EXPECT_TRUE(w.model().actualSize());
    QTest::keyClick(&v, Qt::Key_H);
    EXPECT_FALSE(w.model().showHistogram());
    QTest::keyClick(&v, Qt::Key_Z, Qt::ControlModifier);
    // Something to redo can only exist after an undo, so this shows that the key reached the
    // recipe.
    EXPECT_TRUE(w.model().canRedo());

    // A letter typed in a text field stays text.
    QLineEdit* search = v.filmBrowser()->searchField();
    search->setFocus();
    // Both letters are shortcut keys. If either got through, compare would be switched off or the
    // histogram on, which the next checks would notice.
    QTest::keyClicks(search, "ch");
    EXPECT_EQ(search->text(), "ch");
    EXPECT_TRUE(w.model().compareOriginal());
    EXPECT_FALSE(w.model().showHistogram());

    // Not on the Files tab.
    w.model().setWorkspaceTab("Files");
    QCoreApplication::processEvents();
    v.setFocus();
    // The shortcuts themselves must be disabled on this tab, so that their keys stay free for the
    // library.
    for (QShortcut* s : v.shortcuts())
        EXPECT_FALSE(s->isEnabled()) << s->key().toString().toStdString();
}

// The undo keys pressed in a value field of the inspector undo the recipe,
// unless the user has typed there: then they undo the typing.
TEST(PhotoWindowKeysTest, UndoInAValueFieldUndoesTheRecipe)
{
    PhotoWindow w;
    ContentView& v = *w.view;
    w.openSeries(1);
    ParameterValueField* exposure = v.inspector()->row(ToolID::source, "exposure")->field();
    QLineEdit* width = v.inspector()->findChild<QLineEdit*>(QStringLiteral("cropWidth"));
    // The cast gives both entries one type, which the braced list needs. The second field belongs
    // to another tool panel, so the rule is tested beyond the field whose value changes.
    for (QLineEdit* field : {static_cast<QLineEdit*>(exposure), width}) {
        SCOPED_TRACE(field->objectName().toStdString());
        // Changes the recipe through the model, so the field holds no typing of its own when the
        // undo key is pressed.
        w.model().setValue(ToolID::source, "exposure", 1.5);
        field->setFocus();
        ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_DOUBLE_EQ(w.model().value(ToolID::source, "exposure"), 0);
        EXPECT_EQ(exposure->text(), "0.00");
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_DOUBLE_EQ(w.model().value(ToolID::source, "exposure"), 1.5);
        // The redo has brought 1.5 back. This undo returns to 0, so the second field starts from
        // the same state as the first.
        w.model().undo();
    }
    // Typing first: the key takes the typing back, the recipe stays.
    w.model().setValue(ToolID::source, "exposure", 1.5);
    exposure->setFocus();
    // With everything selected, the typed "2" replaces the text, so the undo of the typing has to
    // restore the whole "1.50".
    exposure->selectAll();
    QTest::keyClicks(exposure, "2");
    QTest::keyClick(exposure, Qt::Key_Z, Qt::ControlModifier);
    // The typed 2 was not entered into the recipe, so the value must be neither 2 nor the 0 that
    // an undo of the recipe would give.
    EXPECT_DOUBLE_EQ(w.model().value(ToolID::source, "exposure"), 1.5);
    EXPECT_EQ(exposure->text(), "1.50");
}

TEST(PhotoWindowTest, ADropOnTheCanvasReplacesTheSeries)
{
    PhotoWindow w;
    ContentView& v = *w.view;
    w.openSeries(3);
    const auto dropped = w.rig.add("dropped.jpg", test::sized(300, 200));
    // The events hold only a pointer to this object, so it must outlive both of them.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(dropped.string()))});
    const QPoint centre = v.canvas()->rect().center();
    // A drop is preceded by an enter event in a real drag, so the canvas gets the chance to accept
    // the data first.
    QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(v.canvas(), &enter);
    QDropEvent drop(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(v.canvas(), &drop);
    // Taking over the files may need further turns of the event loop. One path where there were
    // three shows that the series was replaced and not extended.
    EXPECT_TRUE(waitUntil([&] { return w.model().filmStripURLs().size() == 1; }));
    EXPECT_EQ(w.model().filmStripURLs(), std::vector<std::filesystem::path>{dropped});
    EXPECT_EQ(w.model().workspaceTab(), "Films");
}

// ---- The strip.

TEST(FilmStripTest, ArrowsMenusAndDemandFollowTheStrip)
{
    PhotoWindow w;
    ContentView& v = *w.view;
    // Forty tiles do not fit into the visible part, which the checks on demand and scrolling need.
    const auto urls = w.openSeries(40);
    settleEvents();
    FilmStripArea& strip = *v.filmStrip()->strip();
    EXPECT_FALSE(v.filmStrip()->previousButton()->isEnabled());
    EXPECT_TRUE(v.filmStrip()->nextButton()->isEnabled());

    // Only visible tiles hold "strip" demand.
    EXPECT_TRUE(strip.demand().contains(EditorModel::imageID(urls[0])));
    EXPECT_FALSE(strip.demand().contains(EditorModel::imageID(urls[39])));
    auto stripRequests = [&] {
        int n = 0;
        // A comparison adds 0 or 1. Only lines ending in " strip" count, because the same log
        // records the requests of other users of the previews.
        for (const auto& line : w.rig.previews->log)
            n += line.starts_with("request ") && line.ends_with(" strip");
        return n;
    };
    auto stripReleases = [&] {
        int n = 0;
        for (const auto& line : w.rig.previews->log)
            n += line.starts_with("release ") && line.ends_with(" strip");
        return n;
    };
    const int before = stripRequests();
    // Going straight to the far end takes the first tile out of view, so its request must be
    // released while that of the last is made.
    strip.horizontalScrollBar()->setValue(strip.horizontalScrollBar()->maximum());
    EXPECT_GT(stripRequests(), before);
    EXPECT_GT(stripReleases(), 0);
    EXPECT_TRUE(strip.demand().contains(EditorModel::imageID(urls[39])));
    EXPECT_FALSE(strip.demand().contains(EditorModel::imageID(urls[0])));
    // Requests and releases must balance: with 12 requests and 5 releases, 7 tiles hold demand. A
    // larger difference would mean that a tile left the view without giving its request back.
    EXPECT_EQ(stripRequests() - stripReleases(), int(strip.demand().size()));

    // Moving the open photograph scrolls its tile to the centre.
    strip.horizontalScrollBar()->setValue(0);
    w.model().selectFilmStripImage(urls[20]);
    w.rig.finishOpen();
    settleEvents();
    const QRect tile = strip.pictureRect(20);
    // One pitch of tolerance is enough, since the tile nearest to the centre is what matters.
    EXPECT_NEAR(tile.center().x(), strip.viewport()->width() / 2, FilmStripArea::pitch);

    // Arrow keys step, and stop at the ends.
    strip.setFocus();
    QTest::keyClick(&strip, Qt::Key_Right);
    w.rig.finishOpen();
    EXPECT_EQ(w.model().activeImageID(), EditorModel::imageID(urls[21]));
    QTest::keyClick(&strip, Qt::Key_Left);
    w.rig.finishOpen();
    EXPECT_EQ(w.model().activeImageID(), EditorModel::imageID(urls[20]));
    // The label counts from one, so index 20 is shown as 21.
    EXPECT_EQ(v.filmStrip()->indexLabel()->text(), "21 / 40");

    // "Copy Edits" only on the open photograph's tile.
    std::unique_ptr<QMenu> active(strip.tileMenu(20, nullptr));
    std::unique_ptr<QMenu> other(strip.tileMenu(3, nullptr));
    EXPECT_TRUE(item(active.get(), "Copy Edits"));
    EXPECT_FALSE(item(other.get(), "Copy Edits"));
    // Nothing has been copied in this window yet, so the item is present but disabled.
    EXPECT_FALSE(item(other.get(), "Paste Edits")->isEnabled());
    EXPECT_TRUE(item(other.get(), "Show in File Manager"));
    item(other.get(), "Export Image\u2026")->trigger();
    EXPECT_TRUE(w.model().showExportPanel());
    // The export must take the photograph of the tile whose menu was used, number 3, and not the
    // open one, number 20.
    EXPECT_EQ(w.model().exportInputs(), std::vector<std::filesystem::path>{urls[3]});
    w.model().setShowExportPanel(false);
    item(other.get(), "Remove from Film Strip")->trigger();
    EXPECT_EQ(w.model().filmStripURLs().size(), 39u);

    // A click opens the tile's photograph.
    strip.horizontalScrollBar()->setValue(0);
    // pictureRect() depends on the scroll position, hence the reset just before. Removing number 3
    // moved only the tiles after it, so tile 1 still shows urls[1].
    QTest::mouseClick(strip.viewport(), Qt::LeftButton, {}, strip.pictureRect(1).center());
    w.rig.finishOpen();
    EXPECT_EQ(w.model().activeImageID(), EditorModel::imageID(urls[1]));
    EXPECT_TRUE(strip.hasFocus());

    // The test's photographs are no pictures to the library: their tiles say so.
    EXPECT_TRUE(waitUntil([&] { return strip.tileHelp(2) == "photo-2.jpg\nCannot read: unsupported file format"; }));
}

// ---- Assistive technology.

// The names of the menu items of the pop-up menus the window lists among its
// accessible children.
std::vector<std::vector<std::string>> accessiblePopups(QWidget* window)
{
    std::vector<std::vector<std::string>> menus;
    // Without an accessible interface there is nothing to walk through, and the result is an empty
    // list.
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window);
    if (!root)
        return menus;
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface* child = root->child(i);
        if (!child || child->role() != QAccessible::PopupMenu)
            continue;
        // Parent and child must agree about the position, since assistive tools walk the tree in
        // both directions.
        EXPECT_EQ(root->indexOfChild(child), i);
        // An entry is added even if the menu turns out to have no items, so the size of the result
        // is the number of open menus.
        menus.emplace_back();
        for (int k = 0; k < child->childCount(); ++k)
            if (QAccessibleInterface* entry = child->child(k); entry && entry->role() != QAccessible::Separator)
                menus.back().push_back(entry->text(QAccessible::Name).toStdString());
    }
    return menus;
}

// Pop-up menus are windows of their own; the photo window lists those open
// over it, so that a screen reader finds them in its tree.
TEST(PhotoWindowTest, OpenPopUpMenusAreInTheAccessibilityTree)
{
    PhotoWindow w;
    ContentView& v = *w.view;
    w.openSeries(2);
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&v);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->role(), QAccessible::Window);
    EXPECT_TRUE(accessiblePopups(&v).empty());

    struct Case {
        QMenu* menu;
        std::vector<std::string> items;
    } cases[] = {
        {v.editsMenu(),
         {"Copy Edits", "Paste Edits to Current Image", "Apply Current Edits to All 2 Images",
          "Clear Edits for Current Image"}},
        {v.exportMenu(), {"Export Current Image\u2026", "Export 2 Images\u2026"}},
    };
    for (const Case& c : cases) {
        // popup() returns at once, unlike exec(), which would block the test until the menu was
        // closed.
        c.menu->popup(v.mapToGlobal(QPoint(200, 100)));
        ASSERT_TRUE(waitUntil([&] { return c.menu->isVisible(); }));
        EXPECT_EQ(accessiblePopups(&v), std::vector<std::vector<std::string>>{c.items});
        c.menu->hide();
        // A hidden menu must leave the tree directly, with no event processing in between.
        EXPECT_TRUE(accessiblePopups(&v).empty());
    }

    // A tile's context menu in the library, with its submenu open too.
    w.model().setWorkspaceTab("Files");
    w.model().library().openFolder(w.rig.dir.path());
    // The folder is read in the background. Its two items are the files of the series opened
    // above.
    ASSERT_TRUE(waitUntil([&] { return w.model().library().visibleItems().size() == 2; }));
    QWidget* grid = w.libraryView()->grid()->viewport();
    const QPoint at = w.libraryView()->grid()->tileRect(0).center();
    // The event carries the place both within the viewport and on the screen: the first finds the
    // tile, the second places the menu.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->mapToGlobal(at));
    QApplication::sendEvent(grid, &event);
    QMenu* context = nullptr;
    // The test has no accessor for this menu, so it is looked for among the visible top-level
    // widgets.
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible())
                context = menu;
        return context != nullptr;
    }));
    auto menus = accessiblePopups(&v);
    ASSERT_EQ(menus.size(), 1u);
    // The count in the text shows that the click applied to the single tile under it.
    EXPECT_EQ(menus[0].front(), "Edit 1 Image");
    QMenu* ratings = nullptr;
    // The submenu is recognised by an action that holds a menu, so its title does not matter here.
    for (QAction* action : context->actions())
        if (action->menu())
            ratings = action->menu();
    ASSERT_TRUE(ratings);
    ratings->popup(context->mapToGlobal(QPoint(context->width(), 0)));
    ASSERT_TRUE(waitUntil([&] { return ratings->isVisible(); }));
    EXPECT_EQ(accessiblePopups(&v).size(), 2u);
    // The submenu is closed before the menu that opened it.
    ratings->hide();
    context->hide();
}

// A photograph that cannot be opened leaves one state: the one shown with
// the series that holds it, and an export of what is shown.
TEST(PhotoWindowTest, AFailedOpenLeavesThePhotographShownWithItsSeries)
{
    PhotoWindow w;
    ContentView& v = *w.view;
    const auto urls = w.openSeries(1);
    const auto bad = w.rig.add("truncated.jpg", test::failing());
    w.model().editImages({bad});
    w.rig.finishOpen();
    ASSERT_TRUE(waitUntil([&] { return v.alert() && v.alert()->isVisible(); }));
    // Closing the alert is what clears the error, which the next line waits for.
    v.alert()->buttons().front()->click();
    ASSERT_TRUE(waitUntil([&] { return !w.model().error(); }));
    // The failed series held only the unreadable file, so the earlier series comes back with its
    // photograph.
    EXPECT_EQ(w.model().filmStripURLs(), urls);
    EXPECT_EQ(v.imageNameLabel()->text(), "photo-0.jpg");
    EXPECT_EQ(v.statusLabel()->text(), "Could not open truncated.jpg");
    EXPECT_TRUE(v.exportMenuButton()->isEnabled());
    v.exportMenu()->actions().front()->trigger();
    EXPECT_EQ(w.model().exportInputs(), urls);
    w.model().setShowExportPanel(false);
    screenshot(&v, "photo-window-failed-open");

    // Of a new series whose first cannot be opened, nothing is shown.
    const auto next = w.rig.add("next.jpg", test::sized(600, 400));
    // Here the new series also holds a readable file, and the result differs: the series stays, no
    // photograph is shown, and crop and export are disabled.
    w.model().editImages({bad, next});
    w.rig.finishOpen();
    ASSERT_TRUE(waitUntil([&] { return v.alert() && v.alert()->isVisible(); }));
    v.alert()->buttons().front()->click();
    EXPECT_EQ(w.model().filmStripURLs(), (std::vector<std::filesystem::path>{bad, next}));
    EXPECT_EQ(v.imageNameLabel()->text(), "No photograph open");
    EXPECT_FALSE(v.exportMenuButton()->isEnabled());
    EXPECT_FALSE(v.cropButton()->isEnabled());
}

// ---- Alert, sheets and closing.

TEST(PhotoWindowTest, ErrorsShowAnAlertThatClearsThem)
{
    PhotoWindow w;
    ContentView& v = *w.view;
    w.model().setWorkspaceTab("Films");
    w.model().setError("The photograph could not be read.");
    ASSERT_TRUE(waitUntil([&] { return v.alert() && v.alert()->isVisible(); }));
    EXPECT_EQ(v.alert()->windowTitle(), "Orvel");
    EXPECT_EQ(v.alert()->text(), "The photograph could not be read.");
    EXPECT_EQ(v.alert()->buttons().size(), 1);
    // A style may put a mnemonic mark into the button's text, so it is removed before the
    // comparison.
    EXPECT_EQ(v.alert()->buttons().front()->text().remove('&'), "OK");
    // The alert is a window of its own, so a picture of the photo window alone would not include
    // it.
    const QImage shot = screenshotOfScreenOver(&v, "photo-window-alert");
    // The alert stands over the window.
    const QRect box = v.alert()->frameGeometry().translated(-v.frameGeometry().topLeft());
    EXPECT_TRUE(QRect(QPoint(0, 0), v.frameGeometry().size()).contains(box.center()));
    // Compares the centre of the alert with a point 40 pixels to the right of it. Equal colours
    // would mean that the alert was not drawn.
    EXPECT_NE(shot.pixelColor(box.center()), shot.pixelColor(QPoint(box.right() + 40, box.center().y())));
    v.alert()->buttons().front()->click();
    EXPECT_TRUE(waitUntil([&] { return !w.model().error(); }));
}

TEST(PhotoWindowTest, SheetsFollowTheirFlags)
{
    PhotoWindow w;
    ContentView& v = *w.view;
    w.model().setShowSavePreset(true);
    ASSERT_TRUE(waitUntil([&] { return v.savePanel() && v.savePanel()->isVisible(); }));
    EXPECT_EQ(v.savePanel()->windowModality(), Qt::WindowModal);
    // Closing the panel from its own side must clear the flag in the model, or the sheet could not
    // be asked for again.
    v.savePanel()->reject();
    EXPECT_TRUE(waitUntil([&] { return !w.model().showSavePreset() && !v.savePanel(); }));

    w.model().setShowExportPanel(true);
    ASSERT_TRUE(waitUntil([&] { return v.exportPanel() && v.exportPanel()->isVisible(); }));
    // The other direction: the flag is cleared in the model and the panel must go by itself.
    w.model().setShowExportPanel(false);
    EXPECT_TRUE(waitUntil([&] { return !v.exportPanel(); }));
}

TEST(PhotoWindowTest, ClosingStoresTheEditsAndReopeningShowsTheSameState)
{
    PhotoWindow w;
    ContentView& v = *w.view;
    const auto urls = w.openSeries(2);
    w.edit();
    // A copy from before the closing, used for both the stored edits and the reopened window.
    const EditRecipe edited = w.model().recipe();
    v.close();
    EXPECT_FALSE(v.isVisible());
    // Read from the store and not from the open editor, so it proves that closing wrote the edits.
    const auto stored = w.model().imageEditStore().load(urls[0]);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->first.recipe.enabled(ToolID::crop), edited.enabled(ToolID::crop));
    // Closing has only hidden the window. The same object is shown again and must still hold its
    // recipe and its place in the series.
    EXPECT_TRUE(test::showAndActivate(&v));
    EXPECT_EQ(w.model().recipe(), edited);
    EXPECT_EQ(v.filmStrip()->indexLabel()->text(), "1 / 2");
}

} // namespace
} // namespace orvel
