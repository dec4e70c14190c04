/*
 * Drives the Files tab of a real window with synthetic clicks and keys, then checks that the
 * shared model and the widgets agree. Most tests call open first, which gives the window, and act
 * through `model`; the tests that pass true work on the fixture's footage folder. State flows both
 * ways: input on the grid, search field or sidebar changes the model, and a model setter shows up
 * in the widgets. Folder listing, scrolling and focus settle later, so these are awaited with
 * waitUntil, while selection and search are checked at once. The card's texts and geometry are
 * tested without a window.
 */
#include "OrvelCore/support/Png.h"
#include "OrvelVideo/editorkit/FileReveal.h"
#include "OrvelVideo/editorkit/VideoWidgets.h"
#include "OrvelVideo/sharedmodel/FolderTreeModel.h"
#include "OrvelVideo/videoui/VideoFileCard.h"
#include "OrvelVideo/videoui/VideoFilesView.h"
#include "OrvelVideo/videoui/VideoFolderSidebar.h"
#include "tests/OrvelVideo/videoui/window/VideoWindowFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QUrl>

namespace orvel::test {
namespace {

using FilesTest = VideoWindowFixture;

// Goes through the grid's own item model instead of the list in VideoModel, so a grid that missed
// an update gives a different answer. The names come in row order, and an empty grid gives an
// empty vector.
std::vector<std::string> shownNames(VideoFilesGrid& grid)
{
    std::vector<std::string> names;
    for (int row = 0; row < grid.model()->rowCount(); ++row)
        names.push_back(grid.clipAt(grid.model()->index(row, 0))->name());
    return names;
}

// visualRect is in viewport coordinates, so the click goes to the viewport and not to the grid
// itself. The card has to be in the grid and scrolled into view, or the point does not land on it.
void clickCard(VideoFilesGrid& grid, const Uuid& id, Qt::KeyboardModifiers modifiers = {})
{
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, modifiers, grid.visualRect(grid.indexOf(id)).center());
}

// The clip's size and its thumbnail's size are set apart, so a test can give them different
// shapes. A frameWidth of 0 or less adds no thumbnail. The duration is 1000/1000, one second, and
// the frame duration of 1/30 makes 30 frames a second.
VideoClip sizedClip(const std::string& path, double width, double height, int frameWidth, int frameHeight)
{
    VideoClip clip = fakeClip(path, 0);
    clip.size = {width, height};
    clip.duration = {1000, 1000};
    clip.frameDuration = {1, 30};
    clip.codec = "hvc1";
    if (frameWidth > 0) {
        auto frame = std::make_shared<Rgba8Image>();
        frame->width = std::uint32_t(frameWidth);
        frame->height = std::uint32_t(frameHeight);
        // Four bytes a pixel, all 255, make an opaque white frame: 16 by 9 takes 576 bytes. The
        // cast comes first so that the whole product is computed as size_t and not as int.
        frame->pixels.assign(std::size_t(frameWidth) * frameHeight * 4, 255);
        clip.thumbnails.push_back(frame);
    }
    return clip;
}

TEST_F(FilesTest, TheGridShowsTheFolderInOrderAndFollowsTheSearch)
{
    VideoView& window = open(true);
    VideoFilesView& files = *window.filesView();
    VideoFilesGrid& grid = *files.grid();
    EXPECT_EQ(files.title()->text(), "footage");
    EXPECT_EQ(files.subtitle()->toolTip(), QString::fromStdString(footage().string()));
    EXPECT_TRUE(grid.isVisible());
    std::vector<std::string> expected;
    for (const VideoClip& clip : model->filteredFiles())
        expected.push_back(clip.name());
    EXPECT_EQ(shownNames(grid), expected);
    // The literal list pins the order itself, which the comparison with the model alone would not:
    // case is ignored, so "b.MP4" stands before "Clip", and numbers count as numbers, so 2 comes
    // before 10.
    EXPECT_EQ(expected, (std::vector<std::string>{"a.mov", "b.MP4", "Clip 2.mov", "Clip 10.mov"}));
    // A grid cell holds the card and one gap, so the gap is taken off before the width is held
    // against the column limits.
    EXPECT_GE(grid.gridSize().width() - VideoFilesGrid::gap, VideoFilesGrid::minimumColumn);
    EXPECT_LE(grid.gridSize().width() - VideoFilesGrid::gap, VideoFilesGrid::maximumColumn);
    screenshot(&window, "video-files-full");

    QTest::keyClicks(files.searchField(), "CLIP");
    EXPECT_EQ(model->search(), "CLIP");
    EXPECT_EQ(shownNames(grid), (std::vector<std::string>{"Clip 2.mov", "Clip 10.mov"}));
    // The keys are added to what is already typed, so the search is now "CLIPzzz" and matches
    // nothing.
    QTest::keyClicks(files.searchField(), "zzz");
    EXPECT_TRUE(shownNames(grid).empty());
    EXPECT_TRUE(grid.isVisible()); // the grid, empty, not the empty state
    // The model's text is shown, the field does not write it back.
    model->setSearch("b.");
    EXPECT_EQ(files.searchField()->text(), "b.");
    EXPECT_EQ(shownNames(grid), (std::vector<std::string>{"b.MP4"}));

    // Each column count is tried at two edges: n columns at their narrowest with n - 1 gaps
    // between them, and n at their widest with 40 pixels to spare. Those spare pixels must not
    // stretch a card past the maximum.
    for (int columns : {1, 2, 5})
        for (int width :
             {VideoFilesGrid::minimumColumn * columns + VideoFilesGrid::gap * (columns - 1),
              VideoFilesGrid::maximumColumn * columns + VideoFilesGrid::gap * (columns - 1) + 40}) {
            const int card = VideoFilesGrid::columnWidth(width);
            EXPECT_GE(card, VideoFilesGrid::minimumColumn) << width;
            EXPECT_LE(card, VideoFilesGrid::maximumColumn) << width;
        }
}

TEST_F(FilesTest, ClicksKeysAndTheEditButtonChangeTheSelection)
{
    VideoView& window = open(true);
    VideoFilesView& files = *window.filesView();
    VideoFilesGrid& grid = *files.grid();
    const Uuid a = file("a.mov").id, b = file("b.MP4").id, c2 = file("Clip 2.mov").id,
               c10 = file("Clip 10.mov").id;

    struct Step {
        Uuid card;
        Qt::KeyboardModifiers modifiers;
        std::set<Uuid> after;
    };
    // The steps build on each other, so their order matters. Ctrl toggles one card: {b, c10} loses
    // b. Shift fills the range, from c10 back to a, and takes in b and c2. With both keys the
    // click on a adds a alone: b lies between a and c2 but stays out.
    for (const Step& step : {Step{b, {}, {b}}, Step{c10, Qt::ControlModifier, {b, c10}},
                             Step{b, Qt::ControlModifier, {c10}}, Step{a, Qt::ShiftModifier, {a, b, c2, c10}},
                             Step{c2, {}, {c2}}, Step{c10, Qt::ShiftModifier, {c2, c10}},
                             Step{a, Qt::ShiftModifier | Qt::ControlModifier, {a, c2, c10}}}) {
        clickCard(grid, step.card, step.modifiers);
        EXPECT_EQ(model->selectedFiles(), step.after);
        // The clicked card becomes the last selected one even when the click took it out of the
        // selection, as the third step does with b. Its path is put together from the folder of
        // the first file, since the clips share one folder.
        EXPECT_EQ(model->lastSelectedFileURL(),
                  model->files()[0].url.parent_path() / grid.clipAt(grid.indexOf(step.card))->name());
    }
    EXPECT_EQ(files.editButton()->text(), "Edit 3 Clips");
    EXPECT_EQ(files.selectedCount()->text(), "3 selected");
    EXPECT_EQ(VideoFilesView::editTitle(0), "Edit 0 Clips");
    EXPECT_EQ(VideoFilesView::editTitle(1), "Edit 1 Clip");
    EXPECT_EQ(VideoFilesView::editTitle(2), "Edit 2 Clips");
    // Shift with nothing visible selected selects the card alone.
    EXPECT_EQ(VideoModel::selectionAfterClick({a, b}, {c10}, b, Qt::ShiftModifier), std::set<Uuid>{b});

    // Return on the focused card selects it alone and opens nothing.
    grid.setFocus();
    // Return acts on the current index, so that is moved to b before the key is sent. The
    // selection still holds a, c2 and c10 from the last step, which shows that the key replaces
    // it.
    grid.setCurrentIndex(grid.indexOf(b));
    QTest::keyClick(&grid, Qt::Key_Return);
    EXPECT_EQ(model->selectedFiles(), std::set<Uuid>{b});
    EXPECT_EQ(model->tab(), "Files");
    EXPECT_EQ(files.editButton()->text(), "Edit 1 Clip");

    // A double click on a card of a larger selection edits that card alone.
    model->setSelectedFiles({a, b, c2});
    // QTest sends an ordinary press and release ahead of the double click, so the handling of a
    // single click runs here as well.
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.indexOf(c2)).center());
    EXPECT_EQ(model->tab(), "Films");
    ASSERT_EQ(model->roll().size(), 1u);
    EXPECT_EQ(model->roll()[0].id, c2);

    // The edit button takes the visible selected clips.
    model->setTab("Files");
    model->setSelectedFiles({a, b});
    QTest::mouseClick(files.editButton(), Qt::LeftButton);
    // Two clips, not three: the roll is replaced, and c2 from the double click is gone from it.
    EXPECT_EQ(model->roll().size(), 2u);
    model->setSelectedFiles({});
    EXPECT_FALSE(files.editButton()->isEnabled());
}

TEST_F(FilesTest, TheContextMenuWorksOnTheVisibleClipsAndRevealsTheExactFile)
{
    // A file that is no video, written before the folder is opened, so that the listing meets it.
    // Selecting everything further down must still give just the four clips.
    writeFile(footage() / "x.txt", "");
    VideoView& window = open(true);
    VideoFilesView& files = *window.filesView();
    const Uuid a = file("a.mov").id, b = file("b.MP4").id, c2 = file("Clip 2.mov").id,
               c10 = file("Clip 10.mov").id;
    std::unique_ptr<QMenu> menu(files.makeContextMenu(file("a.mov"), &window));
    QStringList texts;
    for (QAction* action : menu->actions())
        texts.append(action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(texts, QStringList({"Edit Clip", "Add to Film Roll", "Select All", "Invert Selection", "-",
                                  "Show in File Manager"}));

    model->setSearch("clip");
    // a is selected but hidden by the search. Both calls start from this selection and both drop
    // a: selecting all gives the visible c2 and c10, inverting gives the visible clips less c2.
    model->setSelectedFiles({a, c2});
    files.selectAllVisible();
    EXPECT_EQ(model->selectedFiles(), (std::set<Uuid>{c2, c10}));
    model->setSelectedFiles({a, c2});
    files.invertSelection();
    EXPECT_EQ(model->selectedFiles(), std::set<Uuid>{c10});
    model->setSearch("");

    // Ctrl+A selects the visible clips while Files is shown, and nothing in
    // another tab.
    model->setSelectedFiles({b});
    QTest::keySequence(&window, QKeySequence::SelectAll);
    EXPECT_EQ(model->selectedFiles(), (std::set<Uuid>{a, b, c2, c10}));
    model->setSelectedFiles({b});
    model->setTab("Films");
    QTest::keySequence(&window, QKeySequence::SelectAll);
    EXPECT_EQ(model->selectedFiles(), std::set<Uuid>{b});
    model->setTab("Files");

    // The file manager is handed the very file, whatever its name holds.
    const auto odd = footage() / "it's $(x).mov";
    VideoClip clip = file("a.mov");
    clip.url = odd;
    std::vector<std::filesystem::path> revealed;
    // The callback records the path in place of the reveal action, so triggering the menu entry
    // opens no file manager during the test.
    files.setReveal([&](const std::filesystem::path& path) { revealed.push_back(path); });
    std::unique_ptr<QMenu> oddMenu(files.makeContextMenu(clip, &window));
    oddMenu->actions().last()->trigger();
    ASSERT_EQ(revealed.size(), 1u);
    EXPECT_EQ(revealed[0], odd);
    const QString uri = fileURI(odd);
    EXPECT_TRUE(uri.startsWith("file:///"));
    // The URI is decoded again by QUrl, so the check is that the path survives the round trip,
    // whichever characters get escaped.
    EXPECT_EQ(QUrl(uri).toLocalFile().toStdString(), odd.string());
}

TEST_F(FilesTest, TheGridCentresTheReturnTarget)
{
    VideoView& window = open(false);
    std::vector<VideoClip> many;
    for (int index = 0; index < 80; ++index)
        many.push_back(
            sizedClip((footage() / ("clip" + std::to_string(index) + ".mov")).string(), 1920, 1080, 16, 9));
    // The target is set before the files arrive, so the grid already knows it when the 80 cards
    // are laid out.
    model->setLastSelectedFileURL(many[50].url);
    model->setFiles(many);
    VideoFilesGrid& grid = *window.filesView()->grid();
    // The scroll bar starts at 0, and clip 50 is far enough down to need scrolling, so a value
    // above 0 tells that the grid has moved to its target.
    ASSERT_TRUE(waitUntil([&] { return grid.verticalScrollBar()->value() > 0; }));
    const QRect card = grid.visualRect(grid.indexOf(many[50].id));
    // The card's centre may miss the middle of the viewport by half a card and 2 pixels, which
    // leaves room for rows that do not line up with it.
    EXPECT_NEAR(card.center().y(), grid.viewport()->height() / 2, card.height() / 2 + 2);

    // Scrolling draws what the clips hold and starts no work.
    const int inspected = inspections;
    const std::vector<Uuid> demand = model->contactDemand();
    // Top, bottom and middle bring different cards into view. repaint draws at once, where update
    // could merge the three positions into one later paint.
    for (int value : {0, grid.verticalScrollBar()->maximum(), grid.verticalScrollBar()->maximum() / 2}) {
        grid.verticalScrollBar()->setValue(value);
        grid.viewport()->repaint();
    }
    // Work started by the painting would run in the pool; waiting for it first keeps the counts
    // below from being read too early.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(inspections, inspected);
    EXPECT_EQ(model->contactDemand(), demand);
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
}

TEST(VideoFileCardTest, TextsAndLetterboxedFrames)
{
    // Less than half a millisecond shows as zero. The next value splits into 3600 + 120 + 5.5
    // seconds: one hour, two minutes and 5.500.
    EXPECT_EQ(VideoFileCard::lengthText(0.0004), "00:00:00.000");
    EXPECT_EQ(VideoFileCard::lengthText(3725.5), "01:02:05.500");
    VideoClip clip = sizedClip("/f/a.mov", 1920.7, 1080.2, 90, 160);
    EXPECT_EQ(VideoFileCard::rateText(clip), "30.000 fps");
    clip.hasAudio = true;
    EXPECT_EQ(VideoFileCard::rateText(clip), "30.000 fps · Audio");
    // The fractions are cut off, not rounded: 1920.7 stays 1920. The numbers come from the clip's
    // size and not from its 90 by 160 thumbnail.
    EXPECT_EQ(VideoFileCard::pictureText(clip), "1920 × 1080");
    // A rate that could not be read is one frame a second, never "nan".
    for (const MediaTime unread : {MediaTime{}, MediaTime{0, 600}, MediaTime{-1, 600}, MediaTime{1, 0}}) {
        clip.frameDuration = unread;
        EXPECT_EQ(VideoFileCard::rateText(clip), "1.000 fps · Audio") << unread.value << "/" << unread.timescale;
    }

    const QRect box(0, 0, 260, VideoFileCard::height());
    const QRect picture = VideoFileCard::pictureRect(box);
    // The frame is 90 by 160, so the height is the limit: it fills the picture from top to bottom
    // and leaves equal bars left and right.
    const QRectF portrait = VideoFileCard::frameRect(box, clip);
    EXPECT_DOUBLE_EQ(portrait.height(), picture.height());
    EXPECT_LT(portrait.width(), picture.width());
    EXPECT_NEAR(portrait.center().x(), QRectF(picture).center().x(), 0.5);
    // At 400 by 40 the frame is ten times as wide as it is tall, so the width is the limit and the
    // bars lie above and below.
    const QRectF wide = VideoFileCard::frameRect(box, sizedClip("/f/w.mov", 1, 1, 400, 40));
    EXPECT_DOUBLE_EQ(wide.width(), picture.width());
    EXPECT_LT(wide.height(), picture.height());

    // Selection changes the card's field and border, not the picture.
    auto paint = [&](bool selected) {
        QImage image(box.size(), QImage::Format_ARGB32);
        // A new QImage holds undefined pixels. Without the fill, places the card leaves unpainted
        // could differ between the two images.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        VideoFileCard::paint(painter, box, clip, selected);
        return image;
    };
    const QImage plain = paint(false), selected = paint(true);
    const QRect inside = picture.adjusted(2, 2, -60, -30);
    EXPECT_EQ(plain.copy(inside), selected.copy(inside));
    EXPECT_NE(plain.pixel(box.width() / 2, box.height() - 4),
              selected.pixel(box.width() / 2, box.height() - 4));
}

TEST_F(FilesTest, TheSidebarExpandsWithTheChevronAndOpensWithTheName)
{
    std::filesystem::create_directories(temp / "Footage" / "Day 1");
    VideoView& window = open(true);
    VideoFolderSidebar& sidebar = *window.filesView()->sidebar();
    VideoFolderList& list = *sidebar.list();
    EXPECT_EQ(VideoFolderList::chevronRect(2).left() + VideoFolderList::treePadding, 30 + 5);
    EXPECT_EQ(VideoFolderSidebar::footerText(),
              "Orvel Video " + QString::fromStdString(AppIdentity::version()) + " · Local processing");
    EXPECT_EQ(sidebar.footer()->text(), VideoFolderSidebar::footerText());
    EXPECT_TRUE(sidebar.upButton()->isEnabled());

    // The footage folder is open and revealed: its row is the current one.
    ASSERT_TRUE(waitUntil([&] {
        // rowAt gives null past the last row, which ends the loop; the lookup by name below counts
        // on the same.
        for (int row = 0; list.rowAt(row); ++row)
            if (list.isCurrent(*list.rowAt(row)))
                return true;
        return false;
    }));
    // Rows move as folders expand and listings arrive, so a row number is good only until the list
    // changes and is looked up again by name after each wait. The comparison heeds case.
    auto rowOf = [&](const std::string& name) {
        for (int row = 0; list.rowAt(row); ++row)
            if (list.rowAt(row)->node.name == name)
                return row;
        return -1;
    };
    const int home = rowOf("Home");
    ASSERT_GE(home, 0);
    ASSERT_TRUE(waitUntil([&] { return rowOf("Footage") >= 0; }));
    const int footageRow = rowOf("Footage");
    ASSERT_TRUE(list.rowAt(footageRow)->canExpand);
    EXPECT_FALSE(list.rowAt(footageRow)->expanded);

    // The chevron expands without opening.
    const auto opened = model->folderURL();
    const QRect rowBox = list.rowRect(footageRow);
    // chevronRect is relative to its row and depends on the depth, so the row's corner is added to
    // get a point in the viewport.
    const QPoint chevron =
        rowBox.topLeft() + VideoFolderList::chevronRect(list.rowAt(footageRow)->depth).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, chevron);
    ASSERT_TRUE(waitUntil([&] { return list.rowAt(rowOf("Footage"))->expanded; }));
    EXPECT_EQ(model->folderURL(), opened);
    // Its subfolders are listed in the background.
    ASSERT_TRUE(waitUntil([&] { return rowOf("Day 1") >= 0; }));
    screenshot(&window, "video-files-sidebar");

    // The name opens (the model then reveals the folder) and ends the
    // editing of the search.
    window.filesView()->searchField()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return window.filesView()->searchField()->hasFocus(); }));
    const int day = rowOf("Day 1");
    // 40 pixels right of the row's centre keeps the click away from the chevron, which would
    // expand the folder instead of opening it.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.rowRect(day).center() + QPoint(40, 0));
    EXPECT_TRUE(waitUntil([&] { return model->folderURL() && model->folderURL()->filename() == "Day 1"; }));
    EXPECT_FALSE(window.filesView()->searchField()->hasFocus());
}

TEST_F(FilesTest, WithoutAFolderTheParentButtonIsOffAndTheHeaderSaysSo)
{
    VideoView& window = open(false);
    VideoFilesView& files = *window.filesView();
    EXPECT_FALSE(files.sidebar()->upButton()->isEnabled());
    EXPECT_TRUE(files.sidebar()->refreshButton()->isEnabled());
    EXPECT_EQ(files.title()->text(), "Videos");
    EXPECT_EQ(files.subtitle()->text(), "Open clips from your computer");
    EXPECT_EQ(files.emptyHeading()->text(), "Choose your footage");
    EXPECT_EQ(files.editButton()->text(), "Edit 0 Clips");
    EXPECT_FALSE(files.editButton()->isEnabled());
    EXPECT_EQ(files.selectedCount()->text(), "0 selected");
    model->setLoading(true);
    // One label serves both states, and the change is there as soon as setLoading returns, so
    // nothing has to be awaited.
    EXPECT_EQ(files.emptyHeading()->text(), "Reading videos…");
    EXPECT_TRUE(files.progress()->isVisible());
    model->setLoading(false);
}

} // namespace
} // namespace orvel::test
