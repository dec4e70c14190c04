/*
 * Runs the library's grid, sidebar, header, menus and folder tree in real windows, using simulated
 * mouse, keys and accessibility requests, and checks the model and widgets that result. The
 * fixture joins a LibraryFolder, a preview store that keeps count, and a view whose edit callback
 * and file mover write into vectors the tests read. A typical test calls make() to show the
 * window, then open() to list the photographs. Listing and moving go on in the background, so
 * tests wait on conditions, and some hold the work back with an atomic flag. The last two tests
 * give the folder tree a model of its own.
 */
#include "OrvelVideo/libraryui/LibraryView.h"

#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/libraryui/FilesFolderTree.h"
#include "OrvelVideo/libraryui/FilesText.h"
#include "OrvelVideo/libraryui/LibraryGrid.h"
#include "OrvelVideo/photomodel/EditorServices.h"
#include "OrvelVideo/sharedmodel/FolderTreeModel.h"
#include "tests/OrvelVideo/libraryui/LibraryViewFixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include <atomic>
#include <thread>

namespace orvel {
namespace {

using test::LibraryFolder;
using test::showAndActivate;
using test::settleEvents;
using test::waitUntil;
namespace fs = std::filesystem;

// A preview store that renders nothing and counts what the grid asks for.
class CountingPreviews final : public PhotoPreviewStore {
public:
    const std::unordered_map<std::string, QImage>& images() const override { return images_; }
    const std::unordered_map<std::string, EditRecipe>& renderedRecipes() const override { return recipes_; }
    void installProfile(const FilmProfilePackage&) override {}
    void invalidateSources(const std::set<std::string>&) override {}
    // Erasing gives 1 only for a path that is held, so releasing a preview twice, or one not asked
    // for, fails the test.
    void release(const fs::path& url, const std::string& client) override
    {
        EXPECT_EQ(client, "files");
        EXPECT_EQ(held.erase(url.string()), 1u) << url;
    }
    // A second request for a path still held fails, so the grid must release a preview before it
    // asks for it again. Together with release() this keeps `held` equal to the previews the grid
    // has out at the moment.
    void request(const fs::path& url, const std::string& client, bool prioritize) override
    {
        EXPECT_EQ(client, "files");
        EXPECT_FALSE(prioritize);
        EXPECT_TRUE(held.insert(url.string()).second) << url;
        ++requests;
    }
    void setForegroundRendering(bool) override {}
    void setRecipe(const EditRecipe&, const fs::path&) override {}

    // Paths requested and not yet released. Tests compare its size with the grid's live tiles and
    // expect it empty when the grid is not shown.
    std::set<std::string> held;
    int requests = 0;

private:
    std::unordered_map<std::string, QImage> images_;
    std::unordered_map<std::string, EditRecipe> recipes_;
};

// Writes the window's screenshot for review; checks only that it has the
// window's size and is not blank.
void shot(QWidget* window, const QString& name)
{
    const QImage image = test::screenshot(window, name);
    // The image is in device pixels and the window size is not: a 1280 × 800 window at a ratio of
    // 2 must give 2560 × 1600.
    EXPECT_EQ(image.size(), window->size() * window->devicePixelRatio()) << name.toStdString();
    std::set<QRgb> colours;
    // Samples every seventh pixel both ways and stops as soon as 16 colours are found, so a normal
    // window costs little and a nearly plain one is scanned to the end.
    for (int y = 0; y < image.height() && colours.size() < 16; y += 7)
        for (int x = 0; x < image.width() && colours.size() < 16; x += 7)
            colours.insert(image.pixel(x, y));
    EXPECT_GE(colours.size(), 16u) << name.toStdString() << " looks blank";
}

// Returns the first match, hidden buttons included, or null. Some tips change with the state of
// the button, so a test that needs the button afterwards keeps the pointer and does not look it up
// again.
QAbstractButton* buttonWithTip(QWidget* root, const QString& tip)
{
    for (auto* button : root->findChildren<QAbstractButton*>())
        if (button->toolTip() == tip)
            return button;
    return nullptr;
}

// Members are destroyed in reverse order. The view therefore goes before the preview store and the
// model it refers to, and `moved` outlives the model whose mover appends to it.
class LibraryViewTest : public ::testing::Test {
protected:
    // One entry for each call of the mover, holding the file names of that call in the order they
    // were requested.
    std::vector<std::vector<std::string>> moved;
    std::unique_ptr<LibraryFolder> library;
    CountingPreviews previews;
    std::unique_ptr<LibraryView> view;
    std::vector<std::vector<std::string>> edited;

    void make(int count, std::function<void(LibraryModel::Services&)> adjust = nullptr,
              QSize size = {1280, 800})
    {
        EditorTheme::registerFonts();
        EditorTheme::apply(*qApp);
        library = std::make_unique<LibraryFolder>(count, [&, adjust](LibraryModel::Services& services) {
            // Stands in for the real move: it deletes the files, so the refresh that follows no
            // longer lists them, and records their names. The empty list it returns reports no
            // failures.
            services.mover = [this](const std::vector<LibraryModel::TrashRequest>& requests) {
                std::vector<std::string> names;
                for (const auto& request : requests) {
                    names.push_back(request.url.filename().string());
                    fs::remove(request.url);
                }
                moved.push_back(names);
                return std::vector<std::string>{};
            };
            // Runs after the recording mover is in place, so a test can take that mover and wrap
            // it, as the test that holds a move back does.
            if (adjust)
                adjust(services);
        });
        // The set names photo 1 as one that has edits. The edit mark's tip and the Clear Edits
        // menu item are tested through it. Edit requests end up in `edited`, one entry for each
        // request.
        view = std::make_unique<LibraryView>(
            *library->model, previews, false,
            std::set<std::string>{library->url(LibraryFolder::name(1)).string()},
            [this](const LibraryView::URLs& urls) { edited.push_back(names(urls)); }, nullptr, nullptr,
            nullptr, nullptr);
        view->setWindowTitle("Files");
        view->resize(size);
        ASSERT_TRUE(showAndActivate(view.get()));
    }

    static std::vector<std::string> names(const LibraryView::URLs& urls)
    {
        std::vector<std::string> out;
        for (const auto& url : urls)
            out.push_back(url.filename().string());
        return out;
    }
    // Model ids are full paths inside a temporary folder that differs from run to run, so they are
    // cut down to file names for comparison with photos().
    std::set<std::string> selected() const
    {
        std::set<std::string> out;
        for (const auto& id : library->model->selectedIDs())
            out.insert(fs::path(id).filename().string());
        return out;
    }
    static std::set<std::string> photos(std::initializer_list<int> list)
    {
        std::set<std::string> out;
        for (int i : list)
            out.insert(LibraryFolder::name(i));
        return out;
    }
    // Centred across the tile but 40 pixels below its top, not halfway down. A click there selects
    // the photograph and does not touch its stars, which have their own rectangles from
    // starRect().
    QPoint tileCentre(int index) const
    {
        const QRect rect = view->grid()->tileRect(index);
        return QPoint(rect.center().x(), rect.top() + 40);
    }
    void click(int index, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(view->grid()->viewport(), Qt::LeftButton, modifiers, tileCentre(index));
    }
    // Keys go to whichever widget has the focus, as from a keyboard, and to the grid when nothing
    // has it. A test that has moved the focus elsewhere must click a tile before it expects the
    // grid to answer.
    QWidget* focus() const
    {
        return QApplication::focusWidget() ? QApplication::focusWidget() : view->grid();
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(focus(), static_cast<Qt::Key>(key), modifiers);
    }
    // Sends the character with an unknown key code, so the view has to go by the text typed. That
    // is what lets a test send "$" with Shift as something other than the digit 4.
    void keyText(const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::sendKeyEvent(QTest::Click, focus(), Qt::Key_unknown, text, modifiers);
    }
};

TEST_F(LibraryViewTest, ColumnsAndTileWidths)
{
    // The figures agree with 44 pixels of margin, 16 between columns and tiles from 180 to 240
    // wide. Two columns first fit at 2 × 180 + 16 + 44 = 420, so 419 still gives one. At 1000,
    // four columns share 1000 − 44 − 48 = 908, which is 227 each. A single column may go below
    // 180, 150 − 44 = 106, but stops at 1.
    const std::tuple<int, int, int> cases[] = {{300, 1, 240},  {419, 1, 240}, {420, 2, 180}, {600, 2, 240},
                                               {1000, 4, 227}, {150, 1, 106}, {10, 1, 1}};
    for (const auto& [width, columns, tile] : cases) {
        EXPECT_EQ(LibraryGrid::columnCount(width), columns) << width;
        EXPECT_EQ(LibraryGrid::tileWidth(width), tile) << width;
    }
}

TEST_F(LibraryViewTest, MouseAndKeysSelectRateEditAndClear)
{
    make(12);
    library->open();
    ASSERT_EQ(view->content(), LibraryView::Content::grid);
    shot(view.get(), "library-grid");
    const int columns = view->grid()->columns();
    // With three columns or more, photos 0 to 2 share the first row, so Right moves from 1 to 2
    // within a row and Down then lands on 2 + columns.
    ASSERT_GE(columns, 3);

    click(0);
    EXPECT_TRUE(view->gridFocused());
    EXPECT_EQ(selected(), photos({0}));
    click(2, Qt::ControlModifier);
    EXPECT_EQ(selected(), photos({0, 2}));
    // Shift extends from the last clicked tile.
    click(4, Qt::ShiftModifier);
    // The range replaces the selection, so photo 0, chosen before the Ctrl-click on 2, drops out.
    EXPECT_EQ(selected(), photos({2, 3, 4}));
    click(1);
    EXPECT_EQ(selected(), photos({1}));

    key(Qt::Key_Right);
    EXPECT_EQ(selected(), photos({2}));
    key(Qt::Key_Down);
    EXPECT_EQ(selected(), photos({2 + columns}));
    key(Qt::Key_Up, Qt::ShiftModifier);
    // Shift-Up goes back from 2 + columns to 2 and selects both ends and what lies between. With
    // five columns that is photos 2 to 7, six in all.
    EXPECT_EQ(selected().size(), static_cast<std::size_t>(columns + 1));

    click(0);
    click(1, Qt::ControlModifier);
    key(Qt::Key_Return);
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_EQ(edited[0], (std::vector<std::string>{LibraryFolder::name(0), LibraryFolder::name(1)}));

    keyText("4");
    EXPECT_EQ(library->model->rating(library->url(LibraryFolder::name(0))), 4);
    EXPECT_EQ(library->model->rating(library->url(LibraryFolder::name(1))), 4);
    // None of these three may change the rating: 6 is above five stars, "$" is not a digit, and a
    // 3 carrying the keypad modifier is left alone. The 4 set before has to survive them.
    keyText("6");
    keyText("$", Qt::ShiftModifier);
    keyText("3", Qt::KeypadModifier);
    EXPECT_EQ(library->model->rating(library->url(LibraryFolder::name(0))), 4);
    keyText("0");
    EXPECT_EQ(library->model->rating(library->url(LibraryFolder::name(0))), 0);

    key(Qt::Key_Escape);
    EXPECT_TRUE(selected().empty());
    key(Qt::Key_Return);
    // Escape emptied the selection, so Return has nothing to edit and the callback is not called
    // again.
    EXPECT_EQ(edited.size(), 1u);
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selected().size(), 12u);

    const auto& first = library->model->visibleItems().front();
    EXPECT_EQ(view->grid()->helpText(first),
              QString::fromStdString(first.name + "\n" + first.dimensionsText() + " · ") +
                  fileByteCountText(first.byteCount) + "\nDouble-click to edit");

    // Sends the tooltip event straight to the viewport, which avoids the hover delay, and reads
    // back the text Qt is showing. The event takes the point twice: in viewport coordinates and on
    // the screen.
    auto tipAt = [&](const QPoint& at) {
        QHelpEvent help(QEvent::ToolTip, at, view->grid()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->grid()->viewport(), &help);
        return QToolTip::text().toStdString();
    };
    const QRect edited1 = view->grid()->tileRect(1); // photo 1 has edits
    // Aims 9 + 7 + 11 = 27 pixels in from the tile's top right corner, both ways, to hit the edit
    // mark. Moving or resizing the mark means changing these numbers.
    EXPECT_EQ(tipAt(edited1.topRight() + QPoint(-9 - 7 - 11, 9 + 7 + 11)), "This photograph has edits");
    EXPECT_EQ(tipAt(view->grid()->starRect(0, 1).center()), "1 star; click again to clear");
    EXPECT_EQ(tipAt(view->grid()->starRect(0, 2).center()), "2 stars; click again to clear");
    EXPECT_EQ(tipAt(tileCentre(0)), view->grid()->helpText(first).toStdString());
    QToolTip::hideText();

    // Double-clicking edits that photograph alone.
    QTest::mouseDClick(view->grid()->viewport(), Qt::LeftButton, Qt::NoModifier, tileCentre(5));
    // Ctrl+A had selected all twelve, yet photo 5 alone goes to the editor. It also becomes the
    // selection, which the star clicks below must leave as it is.
    ASSERT_EQ(edited.size(), 2u);
    EXPECT_EQ(edited[1], (std::vector<std::string>{LibraryFolder::name(5)}));

    // The stars of a tile set and clear its rating only.
    const QRect third = view->grid()->starRect(7, 3);
    QTest::mouseClick(view->grid()->viewport(), Qt::LeftButton, Qt::NoModifier, third.center());
    EXPECT_EQ(library->model->rating(library->url(LibraryFolder::name(7))), 3);
    // A second click on the star that equals the rating clears it, here from 3 to 0, where any
    // other star would set its own number.
    QTest::mouseClick(view->grid()->viewport(), Qt::LeftButton, Qt::NoModifier, third.center());
    EXPECT_EQ(library->model->rating(library->url(LibraryFolder::name(7))), 0);
    EXPECT_EQ(selected(), photos({5}));
}

TEST_F(LibraryViewTest, SearchDigitsFilterAndNeverRate)
{
    make(12);
    library->open();
    click(0);
    view->searchField()->setFocus();
    // Photo 0 is still selected while the digits go to the search field. If the grid took them as
    // ratings, the last one would leave photo 0 with 1 star and the rating check below would fail.
    // As a search, "00011" matches photo-00011.jpg alone.
    QTest::keyClicks(view->searchField(), "00011");
    EXPECT_EQ(library->model->search(), "00011");
    ASSERT_EQ(library->model->visibleItems().size(), 1u);
    EXPECT_EQ(library->model->rating(library->url(LibraryFolder::name(0))), 0);
    auto* clearSearch = buttonWithTip(view.get(), "Clear search");
    ASSERT_NE(clearSearch, nullptr);
    EXPECT_FALSE(clearSearch->isHidden());
    QTest::mouseClick(clearSearch, Qt::LeftButton);
    EXPECT_EQ(library->model->search(), "");
    EXPECT_EQ(view->searchField()->text(), "");
    EXPECT_TRUE(clearSearch->isHidden());
    QTest::keyClicks(view->searchField(), "00011");
    QTest::keyClicks(view->searchField(), "x");
    EXPECT_EQ(view->content(), LibraryView::Content::noMatches);
    // Leaving the grid for the message must give back the preview of every tile that was live.
    EXPECT_TRUE(previews.held.empty());
    EXPECT_FALSE(view->selectAllAction()->isEnabled());
    shot(view.get(), "library-no-matches");
}

TEST_F(LibraryViewTest, TrashConfirmationMovesOrKeeps)
{
    make(6);
    library->open();
    click(1);
    key(Qt::Key_Backspace);
    // The confirmation opens without blocking the key press, so the test waits until it exists and
    // is visible before touching its buttons.
    ASSERT_TRUE(
        waitUntil([&] { return view->trashConfirmation() && view->trashConfirmation()->isVisible(); }));
    EXPECT_EQ(view->trashConfirmation()->text(), "Move 1 Image to Trash?");
    shot(view.get(), "library-trash-confirmation");
    QAbstractButton* cancel = nullptr;
    for (auto* button : view->trashConfirmation()->buttons())
        if (button->text() == "Cancel")
            cancel = button;
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    // The view drops its pointer some time after the click, so the test waits for null. By then
    // the mover has not been called and the remembered paths are cleared.
    ASSERT_TRUE(waitUntil([&] { return view->trashConfirmation() == nullptr; }));
    EXPECT_TRUE(moved.empty());
    EXPECT_TRUE(view->trashURLs().empty());

    // Cancelling leaves photo 1 selected. Adding photo 2 with Ctrl makes the two images that the
    // next confirmation counts, now in the plural.
    click(2, Qt::ControlModifier);
    key(Qt::Key_Delete);
    ASSERT_TRUE(
        waitUntil([&] { return view->trashConfirmation() && view->trashConfirmation()->isVisible(); }));
    EXPECT_EQ(view->trashConfirmation()->text(), "Move 2 Images to Trash?");
    for (auto* button : view->trashConfirmation()->buttons())
        if (button->text() == "Move to Trash")
            QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !moved.empty() && !library->model->isTrashing(); }));
    EXPECT_EQ(moved[0], (std::vector<std::string>{LibraryFolder::name(1), LibraryFolder::name(2)}));
}

// Turns a menu into pairs of title and enabled state, in order, so a whole menu can be compared at
// once. Separators appear as "—" and report themselves enabled.
std::vector<std::pair<std::string, bool>> entries(QMenu* menu)
{
    std::vector<std::pair<std::string, bool>> out;
    for (auto* action : menu->actions())
        out.emplace_back(action->isSeparator() ? "—" : action->text().toStdString(), action->isEnabled());
    return out;
}

TEST_F(LibraryViewTest, ContextMenus)
{
    make(8);
    library->open();
    for (int i = 0; i < 5; ++i)
        click(i, i == 0 ? Qt::NoModifier : Qt::ControlModifier);
    const auto& items = library->model->visibleItems();
    // Photo 6 is outside the selection of 0 to 4, so its menu is about that one photograph. Photo
    // 2 below is inside it, so its menu is about all five. With a null parent, the unique_ptr is
    // what deletes the menu.
    std::unique_ptr<QMenu> unselected(view->itemContextMenu(items[6], nullptr));
    // Clear Edits is off because photo 6 is not among the edited ones. The positions matter too:
    // the checks on the second menu pick items by index, 6 being Set Rating and 13 the move to
    // Trash.
    const std::vector<std::pair<std::string, bool>> one = {{"Edit 1 Image", true},
                                                           {"Paste Edits", false},
                                                           {"Clear Edits", false},
                                                           {"—", true},
                                                           {"Export 1 Image…", true},
                                                           {"Save Selection as Series…", true},
                                                           {"Set Rating", true},
                                                           {"—", true},
                                                           {"Show in File Manager", true},
                                                           {"Select All", true},
                                                           {"Invert Selection", true},
                                                           {"Refresh", true},
                                                           {"—", true},
                                                           {"Move 1 Image to Trash…", true}};
    EXPECT_EQ(entries(unselected.get()), one);
    // It acts on that photograph alone and leaves the selection be.
    unselected->actions()[0]->trigger();
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_EQ(edited[0], (std::vector<std::string>{LibraryFolder::name(6)}));
    EXPECT_EQ(selected(), photos({0, 1, 2, 3, 4}));
    std::unique_ptr<QMenu> five(view->itemContextMenu(items[2], nullptr));
    const auto got = entries(five.get());
    EXPECT_EQ(got[0].first, "Edit 5 Images");
    EXPECT_EQ(got[2], (std::pair<std::string, bool>{"Clear Edits", true})); // photo 1 has edits
    EXPECT_EQ(got[4].first, "Export 5 Images…");
    EXPECT_EQ(got[13].first, "Move 5 Images to Trash…");
    std::vector<std::string> ratings;
    for (auto* action : five->actions()[6]->menu()->actions())
        ratings.push_back(action->text().toStdString());
    EXPECT_EQ(ratings, (std::vector<std::string>{"Unrated", "★", "★★", "★★★", "★★★★", "★★★★★"}));
    // popup() returns at once where exec() would block, so the test can go on to wait for the menu
    // and take its picture.
    five->popup(view->mapToGlobal(tileCentre(2)));
    ASSERT_TRUE(waitUntil([&] { return five->isVisible(); }));
    settleEvents();
    shot(view.get(), "library-context-menu");
    five->close();
}

TEST_F(LibraryViewTest, StatesHeaderAndSidebar)
{
    make(3, [](LibraryModel::Services& services) {
        // A folder named "slow" keeps its listing running until it is cancelled, which holds the
        // view in the loading state for as long as the test needs. Other folders go straight to
        // the real listing.
        services.lister = [](const fs::path& folder, const std::atomic<bool>& cancelled) {
            if (folder.filename() == "slow")
                while (!cancelled)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return LibraryModel::listImages(folder, cancelled);
        };
    });
    EXPECT_EQ(view->content(), LibraryView::Content::noFolder);
    EXPECT_EQ(LibraryView::headerTitle(std::nullopt), "Files");
    EXPECT_EQ(view->editButton()->text(), "Edit 0 Images");
    EXPECT_FALSE(view->editButton()->isEnabled());
    EXPECT_NE(view->findChild<QLabel*>("favoritesHint"), nullptr);
    shot(view.get(), "library-no-folder");

    library->open();
    EXPECT_EQ(view->content(), LibraryView::Content::grid);
    settleEvents();
    std::vector<std::string> crumbs;
    for (auto* button : view->findChildren<QPushButton*>("crumb"))
        crumbs.push_back(button->text().toStdString());
    // Crumbs and chevrons are found by object name. Chevrons stand between crumbs, so a path of
    // five crumbs has four.
    ASSERT_EQ(crumbs.size(), library->model->breadcrumbs().size());
    EXPECT_EQ(view->findChildren<QWidget*>("chevron").size(), crumbs.size() - 1);
    EXPECT_EQ(crumbs.front(), "Computer");
    EXPECT_EQ(crumbs.back(), "photos");
    click(0);
    EXPECT_EQ(view->editButton()->text(), "Edit 1 Image");
    EXPECT_TRUE(view->editButton()->isEnabled());
    QTest::mouseClick(view->editButton(), Qt::LeftButton);
    ASSERT_EQ(edited.size(), 1u);

    fs::create_directories(library->root / "slow");
    library->model->openFolder(library->root / "slow");
    ASSERT_TRUE(waitUntil([&] { return view->content() == LibraryView::Content::loading; }));
    // The tiles of the folder left behind must have released their previews already, while the new
    // listing is still running.
    EXPECT_TRUE(previews.held.empty());
    shot(view.get(), "library-loading");
    // Sets the flag the slow lister loops on, so it can return. A cancelled first listing shows as
    // a folder that was not read, not as an empty one.
    library->model->cancelLoading();
    ASSERT_TRUE(waitUntil([&] { return !library->model->isLoading(); }));
    EXPECT_EQ(view->content(), LibraryView::Content::folderNotRead);
}

TEST_F(LibraryViewTest, SidebarRecentsFavouritesAndFilters)
{
    make(2);
    for (int i = 0; i < 12; ++i) {
        const fs::path folder = library->root / ("r" + std::to_string(i));
        fs::create_directories(folder);
        library->model->openFolder(folder);
        ASSERT_TRUE(
            waitUntil([&] { return library->model->hasListedFolder() && !library->model->isLoading(); }));
    }
    ASSERT_EQ(library->model->recentFolders().size(), 12u);
    settleEvents();
    // A row's object name begins with its folder's path, so rows are found by prefix: "r" finds
    // the rows of all these folders, "r11" those of one, and "r1" would find r1, r10 and r11
    // together. The result holds pointers into the current sidebar, so it is asked for again after
    // each change.
    auto rows = [&](const std::string& prefix) {
        std::vector<QAbstractButton*> out;
        for (auto* button : view->findChildren<QAbstractButton*>())
            if (button->objectName().startsWith(QString::fromStdString((library->root / prefix).string())))
                out.push_back(button);
        return out;
    };
    // The model keeps twelve recent folders, but the sidebar shows eight of them, leaving four
    // without a row.
    EXPECT_EQ(rows("r").size(), 8u);
    // Only the open folder's row is highlighted.
    int highlighted = 0;
    for (auto* row : rows("r"))
        highlighted += row->property("highlighted").toBool();
    EXPECT_EQ(highlighted, 1);
    auto menuOf = [&](QAbstractButton* row) {
        // Raises the row's own signal in place of a right-click and then looks for the menu among
        // the row's children. The menu is deleted afterwards, so the next call on that row cannot
        // find the old one. Without a menu the list is empty.
        emit row->customContextMenuRequested(QPoint(4, 4));
        std::vector<std::string> titles;
        auto* menu = row->findChild<QMenu*>();
        if (menu) {
            for (auto* action : menu->actions())
                titles.push_back(action->text().toStdString());
            menu->close();
            delete menu;
        }
        return titles;
    };
    library->model->toggleFavorite(library->root / "r11");
    settleEvents();
    EXPECT_EQ(menuOf(rows("r11").back()),
              (std::vector<std::string>{"Remove from Favorites", "Remove from Recent"}));
    EXPECT_EQ(menuOf(rows("r10").back()), (std::vector<std::string>{"Add to Favorites", "Remove from Recent"}));
    library->model->toggleFavorite(library->root / "r11");
    settleEvents();

    // The hint shows while there are no favourites. It is back here because r11 was taken off
    // again, and it goes once r3 is added.
    EXPECT_NE(view->findChild<QLabel*>("favoritesHint"), nullptr);
    library->model->toggleFavorite(library->root / "r3");
    settleEvents();
    EXPECT_EQ(view->findChild<QLabel*>("favoritesHint"), nullptr);

    // Finds the button by its text even while it is hidden, which it must be until a filter or
    // search is set.
    auto* clear = [&]() -> QAbstractButton* {
        for (auto* button : view->findChildren<QAbstractButton*>())
            if (button->text() == "Clear Filters")
                return button;
        return nullptr;
    }();
    ASSERT_NE(clear, nullptr);
    EXPECT_TRUE(clear->isHidden());
    std::vector<std::vector<std::string>> menus;
    // The boxes come in child order, and `expected` follows it: format, rating, then sorting.
    // Another combo box anywhere in the view, or a different order, changes this comparison.
    for (auto* box : view->findChildren<QComboBox*>()) {
        menus.emplace_back();
        for (int i = 0; i < box->count(); ++i)
            menus.back().push_back(box->itemText(i).toStdString());
    }
    const std::vector<std::vector<std::string>> expected = {
        {"All Images", "RAW", "JPEG", "TIFF", "PNG", "HEIC", "Other Formats"},
        {"All Ratings", "Unrated", "★ and above", "★★ and above", "★★★ and above", "★★★★ and above", "★★★★★"},
        {"Name A–Z", "Name Z–A", "Newest First", "Oldest First", "Highest Rated", "Largest First"}};
    EXPECT_EQ(menus, expected);
    library->model->setRatingFilter(2);
    EXPECT_FALSE(clear->isHidden());
    library->model->setSearch("x");
    // One click resets the rating filter and the search together. A filter of -1 lets every rating
    // through.
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(library->model->ratingFilter(), -1);
    EXPECT_EQ(library->model->search(), "");
    EXPECT_TRUE(clear->isHidden());
    // The screenshot shows the recents and an active filter.
    library->model->setFileFilter(LibraryFileFilter::jpeg);
    auto* sections = view->findChild<QScrollArea*>();
    ASSERT_NE(sections, nullptr);
    settleEvents();
    sections->verticalScrollBar()->setValue(sections->verticalScrollBar()->maximum());
    shot(view.get(), "library-sidebar");
}

TEST_F(LibraryViewTest, TenThousandTilesStayVirtual)
{
    make(0,
         [](LibraryModel::Services& services) {
             // Makes up 10,000 items for which no files exist. The thumbnail maker below returns
             // an empty result for the same reason, so nothing tries to read them.
             services.lister = [](const fs::path& folder, const std::atomic<bool>&) {
                 std::vector<LibraryItem> items(10'000);
                 for (int i = 0; i < 10'000; ++i) {
                     items[static_cast<std::size_t>(i)].url = folder / LibraryFolder::name(i);
                     items[static_cast<std::size_t>(i)].name = LibraryFolder::name(i);
                 }
                 return items;
             };
             services.thumbnailMaker = [](const LibraryItem&) { return LibraryThumbnailResult{}; };
         },
         {1920, 1080});
    library->open();
    ASSERT_EQ(library->model->visibleItems().size(), 10'000u);
    auto* grid = view->grid();
    const int columns = grid->columns();
    // The distance from the top of one row to the top of the next: tile height plus the space
    // between rows.
    const int pitch =
        LibraryGrid::tileHeight(LibraryGrid::tileWidth(grid->viewport()->width())) + LibraryGrid::rowSpacing;
    // Rows that fit whole, two more for rows cut off at the edges, and the spare rows kept above
    // and below, times the columns. With a height of 900, a pitch of 300, two spare rows and five
    // columns, that would be (3 + 2 + 4) × 5 = 45 tiles, however many photographs are listed.
    const std::size_t bound = static_cast<std::size_t>(
        (grid->viewport()->height() / pitch + 2 + 2 * LibraryGrid::marginRows) * columns);
    EXPECT_GT(grid->liveTiles().size(), 0u);
    EXPECT_LE(grid->liveTiles().size(), bound);
    // Each live tile holds one preview. The check is repeated after scrolling to the end and back,
    // where tiles that went out of range without a release would show as a surplus.
    EXPECT_EQ(previews.held.size(), grid->liveTiles().size());
    auto* bar = grid->verticalScrollBar();
    bar->setValue(bar->maximum());
    EXPECT_LE(grid->liveTiles().size(), bound);
    EXPECT_TRUE(grid->liveTiles().count(library->model->visibleItems().back().id()));
    bar->setValue(0);
    EXPECT_TRUE(grid->liveTiles().count(library->model->visibleItems().front().id()));
    EXPECT_EQ(previews.held.size(), grid->liveTiles().size());
    library->model->setSearch("nothing");
    EXPECT_EQ(view->content(), LibraryView::Content::noMatches);
    EXPECT_TRUE(previews.held.empty());
    EXPECT_TRUE(grid->liveTiles().empty());
}

TEST_F(LibraryViewTest, FolderTreeRows)
{
    make(0);
    const fs::path home = library->root / "home";
    fs::create_directories(home / "a" / "b");
    ASSERT_TRUE(waitUntil([&] { return !library->model->folderTree().rows().isEmpty(); }));
    auto* tree = view->folderTree();
    // The inset is depth × 12 + 5, so depth 3 gives 41 and the top level gives 5.
    EXPECT_EQ(FilesFolderTree::leadingInset(3), 41);
    EXPECT_EQ(FilesFolderTree::leadingInset(0), 5);
    const auto rows = tree->rowWidgets();
    ASSERT_FALSE(rows.isEmpty());
    std::unique_ptr<QMenu> menu(tree->makeMenu(0, nullptr));
    std::vector<std::string> titles;
    for (auto* action : menu->actions())
        titles.push_back(action->text().toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"Open Folder", "Add to Favorites", "Show in File Manager"}));
    shot(view.get(), "library-folder-tree");
}


TEST_F(LibraryViewTest, ArrowsScrollTheFocusedTileIntoView)
{
    // Eight presses of Down must stay within the list. Four columns reach photo 32 of 40; a window
    // wide enough for five would ask for index 40, one past the end.
    make(40, nullptr, {1000, 620});
    library->open();
    auto* grid = view->grid();
    const int columns = grid->columns();
    const auto& items = library->model->visibleItems();
    // Gives the focused photograph's place in the visible list, or -1 when none is focused or the
    // focused one is not visible.
    auto focusedIndex = [&] {
        const auto id = library->model->focusedID();
        for (std::size_t i = 0; i < items.size(); ++i)
            if (id && items[i].id() == *id)
                return static_cast<int>(i);
        return -1;
    };
    // The whole tile has to lie inside the viewport; one cut off at an edge does not count.
    auto inView = [&](int index) { return grid->viewport()->rect().contains(grid->tileRect(index)); };
    click(0);
    for (int i = 0; i < 8; ++i)
        key(Qt::Key_Down);
    EXPECT_EQ(focusedIndex(), 8 * columns);
    EXPECT_GT(grid->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(inView(8 * columns));
    EXPECT_TRUE(grid->liveTiles().count(items[static_cast<std::size_t>(8 * columns)].id()));
    for (int i = 0; i < 8; ++i)
        key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(focusedIndex(), 0);
    EXPECT_TRUE(inView(0));
    // The range runs from the tile where Shift was first held back to photo 0, both ends included:
    // with four columns, 0 to 32 makes 33.
    EXPECT_EQ(selected().size(), static_cast<std::size_t>(8 * columns + 1));
}

TEST_F(LibraryViewTest, NothingIsTrashedOrDroppedWhileAMoveRuns)
{
    // A gate for the mover. While it is false, a move started by the test stays running, so the
    // view can be examined in that state; setting it to true lets the move finish.
    std::atomic<bool> open{true};
    make(6, [&](LibraryModel::Services& services) {
        // Keeps the fixture's mover and calls it once the gate opens, so these moves still delete
        // their files and appear in `moved`.
        auto record = services.mover;
        services.mover = [&open, record](const std::vector<LibraryModel::TrashRequest>& requests) {
            while (!open)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return record(requests);
        };
    });
    library->open();
    // Refers to the model's own list and is not a copy, so the wait below can see it shrink from
    // six to five.
    const auto& items = library->model->visibleItems();
    auto* refresh = buttonWithTip(view.get(), "Refresh current folder");
    ASSERT_NE(refresh, nullptr);
    auto footerHint = [&] {
        for (auto* label : view->findChildren<QLabel*>())
            if (label->text() == "Moving files to Trash…")
                return true;
        return false;
    };

    // Another move starts while nothing is confirmed: Delete, the menu
    // item, Edit and Refresh all wait for it.
    open = false;
    // Calls the model directly, past the view's confirmation, as a move begun elsewhere would.
    library->model->moveConfirmedImagesToTrash({items[0].url});
    ASSERT_TRUE(library->model->isTrashing());
    // With a photograph selected, Edit would be enabled, so the running move must be what turns it
    // off.
    click(1);
    EXPECT_FALSE(view->editButton()->isEnabled());
    EXPECT_FALSE(refresh->isEnabled());
    EXPECT_TRUE(footerHint());
    key(Qt::Key_Delete);
    key(Qt::Key_Backspace);
    // Gives a confirmation that opens late the chance to appear before the test claims there is
    // none.
    settleEvents();
    EXPECT_EQ(view->trashConfirmation(), nullptr);
    std::unique_ptr<QMenu> menu(view->itemContextMenu(items[1], nullptr));
    EXPECT_FALSE(menu->actions().back()->isEnabled());
    open = true;
    // The wait covers the refresh as well as the move, since the list drops to five only when the
    // folder has been read again.
    ASSERT_TRUE(waitUntil([&] { return !library->model->isTrashing() && items.size() == 5u; }));
    EXPECT_TRUE(view->editButton()->isEnabled());
    EXPECT_TRUE(refresh->isEnabled());
    EXPECT_FALSE(footerHint());

    // A move starts while the confirmation is up: its button waits, the
    // confirmation stays, and once the move ends it moves the files.
    click(0);
    // Photo 0 has left the list, so the click above selected photo 1, now the first tile. The
    // confirmation is for that one, and items[1] below is photo 2.
    key(Qt::Key_Backspace);
    ASSERT_TRUE(
        waitUntil([&] { return view->trashConfirmation() && view->trashConfirmation()->isVisible(); }));
    QAbstractButton* move = nullptr;
    for (auto* button : view->trashConfirmation()->buttons())
        if (button->text() == "Move to Trash")
            move = button;
    ASSERT_NE(move, nullptr);
    EXPECT_TRUE(move->isEnabled());
    open = false;
    library->model->moveConfirmedImagesToTrash({items[1].url});
    EXPECT_FALSE(move->isEnabled());
    // The button is disabled, so this click must do nothing: the confirmation stays open and keeps
    // the path of photo 1 for later.
    QTest::mouseClick(move, Qt::LeftButton);
    EXPECT_TRUE(view->trashConfirmation()->isVisible());
    EXPECT_EQ(names(view->trashURLs()), (std::vector<std::string>{LibraryFolder::name(1)}));
    open = true;
    ASSERT_TRUE(waitUntil([&] { return move->isEnabled(); }));
    QTest::mouseClick(move, Qt::LeftButton);
    // Three calls of the mover in the order they ran: photo 0, then photo 2 while the confirmation
    // waited, then photo 1 from the confirmation.
    ASSERT_TRUE(waitUntil([&] { return moved.size() == 3u && !library->model->isTrashing(); }));
    EXPECT_EQ(moved[0], (std::vector<std::string>{LibraryFolder::name(0)}));
    EXPECT_EQ(moved[1], (std::vector<std::string>{LibraryFolder::name(2)}));
    EXPECT_EQ(moved[2], (std::vector<std::string>{LibraryFolder::name(1)}));
}

TEST_F(LibraryViewTest, HeaderFavouriteAndErrorBanner)
{
    make(3);
    auto* back = buttonWithTip(view.get(), "Back");
    auto* forward = buttonWithTip(view.get(), "Forward");
    auto* up = buttonWithTip(view.get(), "Parent folder");
    auto* choose = buttonWithTip(view.get(), "Choose folder");
    ASSERT_TRUE(back && forward && up && choose);
    // States in the order Back, Forward, Parent folder, Choose folder. Before a folder is open,
    // choosing one is the only thing offered.
    auto enabled = [&] {
        return std::vector<bool>{back->isEnabled(), forward->isEnabled(), up->isEnabled(), choose->isEnabled()};
    };
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false, true}));
    EXPECT_TRUE(buttonWithTip(view.get(), "Add current folder to Favorites")->isHidden());
    EXPECT_FALSE(buttonWithTip(view.get(), "Refresh current folder")->isEnabled());
    library->open();
    // The lookup works because the folder is not a favourite yet. The tip changes with the click,
    // so the pointer is kept for the checks that follow.
    auto* favorite = buttonWithTip(view.get(), "Add current folder to Favorites");
    ASSERT_NE(favorite, nullptr);
    EXPECT_FALSE(favorite->isHidden());
    QTest::mouseClick(favorite, Qt::LeftButton);
    EXPECT_TRUE(library->model->isFavorite(library->photos()));
    EXPECT_EQ(favorite->toolTip(), "Remove current folder from Favorites");
    settleEvents();
    EXPECT_EQ(view->findChild<QLabel*>("favoritesHint"), nullptr);
    QTest::mouseClick(favorite, Qt::LeftButton);
    EXPECT_FALSE(library->model->isFavorite(library->photos()));
    EXPECT_EQ(favorite->toolTip(), "Add current folder to Favorites");

    library->model->setError(std::string("The folder could not be read."));
    auto* dismiss = buttonWithTip(view.get(), "Dismiss message");
    ASSERT_NE(dismiss, nullptr);
    ASSERT_TRUE(waitUntil([&] { return dismiss->isVisible(); }));
    shot(view.get(), "library-error-banner");
    QTest::mouseClick(dismiss, Qt::LeftButton);
    // Dismissing clears the error in the model as well as hiding the banner, and the grid stays on
    // show.
    EXPECT_FALSE(library->model->error().has_value());
    EXPECT_FALSE(dismiss->isVisible());
    EXPECT_EQ(view->content(), LibraryView::Content::grid);

    // A crumb opens its folder; at the root "Parent folder" is off.
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, true, true}));
    QPushButton* parent = nullptr;
    // A crumb's tip holds the full path of its folder. Matching on that picks the temporary folder
    // for certain, where a bare name could occur twice along the path.
    for (auto* crumb : view->findChildren<QPushButton*>("crumb"))
        if (crumb->toolTip() == QString::fromStdString(library->root.path().string()))
            parent = crumb;
    ASSERT_NE(parent, nullptr);
    QTest::mouseClick(parent, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return library->model->folderURL() == library->root.path(); }));
    // Opening the parent put the photos folder into the history, so Back is now enabled.
    EXPECT_EQ(enabled(), (std::vector<bool>{true, false, true, true}));
    library->model->openFolder("/");
    // The file system root has a single crumb, hence no chevron, and no parent to go up to.
    ASSERT_TRUE(waitUntil([&] { return view->findChildren<QPushButton*>("crumb").size() == 1; }));
    EXPECT_EQ(view->findChildren<QPushButton*>("crumb").front()->text(), "Computer");
    EXPECT_TRUE(view->findChildren<QWidget*>("chevron").isEmpty());
    EXPECT_FALSE(up->isEnabled());
    // Stops the listing of the root, whose result no check needs.
    library->model->cancelLoading();
}

TEST_F(LibraryViewTest, TilesSpeakToAssistiveTechnology)
{
    make(4);
    library->open();
    click(0);
    library->model->setRating(2, {library->url(LibraryFolder::name(1))});
    auto* list = QAccessible::queryAccessibleInterface(view->grid()->viewport());
    ASSERT_NE(list, nullptr);
    // Each photograph gives six children: the tile, then its five stars. Photo i is child i × 6
    // and its star s is child i × 6 + s, so star 2 of photo 1 is child 8 and star 5 of photo 2 is
    // child 17.
    ASSERT_EQ(list->childCount(), 4 * 6);
    auto* first = list->child(0);
    auto* second = list->child(6);
    ASSERT_TRUE(first && second);
    // The sizes come with the thumbnails, made in the background.
    EXPECT_TRUE(waitUntil([&] {
        return first->text(QAccessible::Name) == "photo-00000.jpg, 24 × 16, 0 stars" &&
               second->text(QAccessible::Name) == "photo-00001.jpg, 24 × 16, 2 stars";
    }));
    // Checked again after the wait, so that a timeout shows the text that was found and not just a
    // false condition.
    EXPECT_EQ(first->text(QAccessible::Name), "photo-00000.jpg, 24 × 16, 0 stars");
    EXPECT_EQ(first->text(QAccessible::Value), "Selected");
    EXPECT_EQ(second->text(QAccessible::Name), "photo-00001.jpg, 24 × 16, 2 stars");
    EXPECT_EQ(second->text(QAccessible::Value), "Not selected");
    EXPECT_EQ(second->role(), QAccessible::Button);
    EXPECT_EQ(list->indexOfChild(second), 6);
    EXPECT_EQ(list->child(6 + 2)->text(QAccessible::Name), "Set 2 stars for photo-00001.jpg");
    EXPECT_EQ(list->child(6 + 1)->text(QAccessible::Help), "1 star; click again to clear");
    // The middle of the tile must resolve to the tile itself and not to a star, and to the same
    // interface object that child(6) returned.
    const QRect tile = view->grid()->tileRect(1);
    EXPECT_EQ(list->childAt(view->grid()->viewport()->mapToGlobal(tile.center()).x(),
                            view->grid()->viewport()->mapToGlobal(tile.center()).y()),
              second);

    // The default action selects that photograph alone and edits it; a
    // star's press sets or clears the rating of its photograph only.
    view->searchField()->setFocus();
    second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(selected(), photos({1}));
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_EQ(edited[0], (std::vector<std::string>{LibraryFolder::name(1)}));
    // The press came from an accessibility client, so the keyboard focus must stay in the search
    // field.
    EXPECT_EQ(QApplication::focusWidget(), view->searchField());
    // Photo 1 already has 2 stars, so pressing its second star clears the rating. Photo 2 has
    // none, so pressing its fifth star sets 5.
    list->child(6 + 2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(library->model->rating(library->url(LibraryFolder::name(1))), 0);
    list->child(12 + 5)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(library->model->rating(library->url(LibraryFolder::name(2))), 5);

    // A photograph that leaves the visible list takes its parts out of reach:
    // a client asking by the ids it was given finds nothing.
    const QAccessible::Id secondID = QAccessible::uniqueId(second);
    const QAccessible::Id starID = QAccessible::uniqueId(list->child(6 + 2));
    // The ids are taken before this search because `second` may no longer be used once photo 1
    // leaves the list. A lookup by id is the way a client finds out, and it must give null for the
    // tile and for its star.
    library->model->setSearch("00000");
    EXPECT_EQ(QAccessible::accessibleInterface(secondID), nullptr);
    EXPECT_EQ(QAccessible::accessibleInterface(starID), nullptr);
    EXPECT_EQ(list->childCount(), 6);
    EXPECT_TRUE(list->child(0)->isValid());
}

// Files that cannot be read say so on their tiles, to the eye and to
// assistive technology, with what is wrong with them.
TEST_F(LibraryViewTest, UnreadableFilesSaySoOnTheirTiles)
{
    make(1);
    const std::string whole = test::readFile(library->url(LibraryFolder::name(0)));
    // Half a JPEG still begins as one, so it is reported as damaged. The text file below matches
    // no picture format whatever its ending, and is reported as unsupported.
    test::writeFile(library->url("cut.jpg"), whole.substr(0, whole.size() / 2));
    test::writeFile(library->url("empty.jpg"), "");
    test::writeFile(library->url("words.png"), "only words, no picture");
    library->open();
    auto* list = QAccessible::queryAccessibleInterface(view->grid()->viewport());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->childCount(), 4 * 6);
    // In name order, as the grid lists them. The sound photograph between the others shows that
    // bad neighbours do not affect it.
    const std::vector<std::string> expected = {"cut.jpg, Cannot read: damaged JPEG file, 0 stars",
                                               "empty.jpg, Cannot read: empty file, 0 stars",
                                               "photo-00000.jpg, 24 × 16, 0 stars",
                                               "words.png, Cannot read: unsupported file format, 0 stars"};
    auto names = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < 4; ++i)
            out.push_back(list->child(i * 6)->text(QAccessible::Name).toStdString());
        return out;
    };
    EXPECT_TRUE(waitUntil([&] { return names() == expected; }));
    EXPECT_EQ(names(), expected);
    const LibraryItem& cut = library->model->visibleItems()[0];
    // The second line of the help text normally opens with the dimensions. For a file that cannot
    // be read, the reason takes their place and the size in bytes still follows.
    EXPECT_EQ(view->grid()->helpText(cut).split('\n')[1].toStdString(),
              "Cannot read: damaged JPEG file · " + fileByteCountText(cut.byteCount).toStdString());
    EXPECT_EQ(view->grid()->dimensionsText(library->model->visibleItems()[2]).toStdString(), "24 × 16");
    shot(view.get(), "library-unreadable");
}

// However far the folder tree opens along the path of the folder shown, the
// filters stay in view, and the folder's own row is scrolled to.
TEST_F(LibraryViewTest, FiltersStayInViewWhenADeepFolderOpens)
{
    make(0, nullptr, {1280, 700});
    fs::path deep = library->root / "home";
    for (int level = 0; level < 14; ++level)
        deep /= "level-" + std::to_string(level);
    fs::create_directories(deep);
    library->model->openFolder(deep);
    ASSERT_TRUE(waitUntil([&] { return library->model->hasListedFolder() && !library->model->isLoading(); }));
    // The tree opens the path level by level, each needing its own listing, so the row of the
    // deepest folder can turn up well after the folder itself has been listed.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& row : library->model->folderTree().rows())
            if (row.node.url == deep)
                return true;
        return false;
    }));
    // Maps the widget into the view's coordinates and requires all of it inside. Visibility is
    // checked first, because a hidden widget still has a position and a size.
    auto inWindow = [&](QWidget* widget) {
        if (!widget->isVisible())
            return false;
        const QRect shown(widget->mapTo(view.get(), QPoint(0, 0)), widget->size());
        return view->rect().contains(shown);
    };
    for (auto* box : view->findChildren<QComboBox*>())
        EXPECT_TRUE(inWindow(box)) << box->currentText().toStdString();
    QScrollArea* sections = view->findChild<QScrollArea*>();
    ASSERT_TRUE(sections);
    // Looks for the folder's row by the path in its "rowID" property and measures it against the
    // scroll area's viewport. It gives false while the row has no widget, and scrolling may come
    // later, so it is used as a wait condition.
    auto rowShown = [&] {
        for (QWidget* row : view->folderTree()->rowWidgets())
            if (row->property("rowID").toString().toStdString() == deep.string()) {
                const QRect inViewport(row->mapTo(sections->viewport(), QPoint(0, 0)), row->size());
                return sections->viewport()->rect().contains(inViewport);
            }
        return false;
    };
    EXPECT_TRUE(waitUntil(rowShown));
    shot(view.get(), "library-deep-folder");
}

// The search takes text that assistive technology sets, as it takes typing.
TEST_F(LibraryViewTest, SearchTakesTextFromAssistiveTechnology)
{
    make(3);
    library->open();
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(view->searchField());
    ASSERT_TRUE(field);
    field->setText(QAccessible::Value, "00001");
    EXPECT_EQ(library->model->search(), "00001");
    EXPECT_EQ(library->model->visibleItems().size(), 1u);
    ASSERT_TRUE(field->editableTextInterface());
    // Offsets count characters. Replacing 0 to 5 turns "00001" into "0000", which all three names
    // contain. Inserting "2" at offset 4 gives "00002", and deleting 0 to 5 leaves nothing. The
    // model must follow after each edit.
    field->editableTextInterface()->replaceText(0, 5, "0000");
    EXPECT_EQ(library->model->search(), "0000");
    EXPECT_EQ(library->model->visibleItems().size(), 3u);
    field->editableTextInterface()->insertText(4, "2");
    EXPECT_EQ(library->model->search(), "00002");
    field->editableTextInterface()->deleteText(0, 5);
    EXPECT_EQ(library->model->search(), "");
    // The library's own text coming back leaves it as it is.
    library->model->setSearch("photo");
    EXPECT_EQ(view->searchField()->text(), "photo");
    EXPECT_EQ(library->model->search(), "photo");
}

// What a screen reader does: it keeps the ids it was given and asks about
// them on the event loop, while the grid scrolls and the folder changes. No
// id may then lead to a part of a photograph that has gone, and every part
// reachable answers for a photograph still listed.
TEST_F(LibraryViewTest, AnAccessibilityClientAskingWhileTheFolderChanges)
{
    // Sixty photographs are more than this window shows, so many parts belong to tiles that are
    // scrolled out of sight.
    make(60, nullptr, {1000, 700});
    const fs::path other = library->root / "other";
    fs::create_directories(other);
    for (int i = 0; i < 2; ++i) {
        QImage image(20, 10, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        image.save(QString::fromStdString((other / ("other-" + std::to_string(i) + ".jpg")).string()), "JPEG");
    }
    library->open();
    // Reads every attribute of every node under `node`, recording the ids.
    std::function<void(QAccessibleInterface*, std::vector<QAccessible::Id>&, int)> walk =
        [&](QAccessibleInterface* node, std::vector<QAccessible::Id>& ids, int depth) {
            // Ends the branch at a null or invalid node, and at 40 levels so that a loop between
            // parents and children could not recurse without end.
            if (!node || !node->isValid() || depth > 40)
                return;
            ids.push_back(QAccessible::uniqueId(node));
            (void)node->text(QAccessible::Name);
            (void)node->text(QAccessible::Value);
            (void)node->text(QAccessible::Help);
            (void)node->role();
            (void)node->state();
            (void)node->rect();
            (void)node->window();
            // Asks the parent for this node's index, which makes the parent search its children
            // while the tree may be changing.
            if (QAccessibleInterface* parent = node->parent())
                (void)parent->indexOfChild(node);
            if (node->actionInterface())
                (void)node->actionInterface()->actionNames();
            for (int i = 0; i < node->childCount(); ++i)
                walk(node->child(i), ids, depth + 1);
        };
    // Looks up ids kept from earlier. A null answer is fine, since the part may be gone; what is
    // found must be able to answer. There is nothing to compare here: the test is that the
    // questions can be asked at any moment.
    auto ask = [&](const std::vector<QAccessible::Id>& ids) {
        for (QAccessible::Id id : ids)
            if (QAccessibleInterface* node = QAccessible::accessibleInterface(id)) {
                (void)node->isValid();
                (void)node->text(QAccessible::Name);
                (void)node->state();
                (void)node->rect();
                if (QAccessibleInterface* parent = node->parent())
                    (void)parent->indexOfChild(node);
            }
    };
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view->grid()->viewport());
    ASSERT_TRUE(list);
    std::vector<QAccessible::Id> ids;
    walk(QAccessible::queryAccessibleInterface(view.get()), ids, 0);
    view->grid()->verticalScrollBar()->setValue(view->grid()->verticalScrollBar()->maximum());
    QApplication::processEvents();
    std::vector<QAccessible::Id> parts;
    for (int i = 0; i < list->childCount(); ++i)
        parts.push_back(QAccessible::uniqueId(list->child(i)));
    // Every photograph has its six parts, 360 in all, even though few tiles are live at one time.
    ASSERT_EQ(parts.size(), 60u * 6);
    // Walked a second time after scrolling, so `ids` covers the tiles live at the top as well as
    // those live at the end.
    walk(QAccessible::queryAccessibleInterface(view.get()), ids, 0);

    library->model->openFolder(other);
    // Asked before any events run, when the model has left the old folder and the new listing has
    // not arrived.
    ask(ids);
    ask(parts);
    // The old photographs' parts are gone at once, the grid hidden or not.
    for (QAccessible::Id id : parts)
        EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr);
    ASSERT_TRUE(waitUntil([&] {
        // The condition runs again and again while events are handled, so the questions fall
        // between the steps of the folder change.
        ask(ids);
        return library->model->hasListedFolder() && !library->model->isLoading();
    }));
    ask(ids);
    std::vector<QAccessible::Id> now;
    walk(QAccessible::queryAccessibleInterface(view.get()), now, 0);
    EXPECT_EQ(list->childCount(), 2 * 6);
    // The first 11 characters are just the file name. The dimensions after it depend on a
    // thumbnail that may not be made yet.
    EXPECT_EQ(list->child(0)->text(QAccessible::Name).left(11), "other-0.jpg");

    // Back and away again, then the view goes while a client holds ids.
    library->model->goBack();
    // `list` belongs to the grid's viewport, which outlasts folder changes, so the pointer is
    // still good here. It may not be used after the view is reset below.
    ASSERT_TRUE(waitUntil([&] { return list->childCount() == 60 * 6; }));
    parts.clear();
    for (int i = 0; i < list->childCount(); ++i)
        parts.push_back(QAccessible::uniqueId(list->child(i)));
    walk(QAccessible::queryAccessibleInterface(view.get()), now, 0);
    // Destroying the view must take the parts with it. The last two calls ask for ids of the
    // view's other widgets too, which by now may lead nowhere.
    view.reset();
    for (QAccessible::Id id : parts)
        EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr);
    ask(now);
    ask(ids);
}

// The tree on a model of its own, whose listing of one folder waits.
TEST(FilesFolderTreeView, RowsIndentKeepTheirSpaceHighlightAndLoad)
{
    // These tests run without the fixture, whose make() loads the fonts and theme for the others,
    // so it is done here.
    EditorTheme::registerFonts();
    EditorTheme::apply(*qApp);
    test::TempDir root;
    fs::create_directories(root / "home");
    test::writeFile(root / "mountinfo", "");
    std::atomic<bool> open{false};
    FolderTreeModel::Options options;
    options.home = root / "home";
    options.mountTable = root / "mountinfo";
    // The last value of each node says whether it can expand, so Linked cannot. Home and Holidays
    // answer at once; any other folder, here Scans, waits for the gate and so stays in its loading
    // state.
    options.lister = [&](const fs::path& folder) {
        if (folder.filename() == "home")
            return std::vector<FolderTreeNode>{{folder / "Holidays", "Holidays", true},
                                               {folder / "Linked", "Linked", false},
                                               {folder / "Scans", "Scans", true}};
        if (folder.filename() == "Holidays")
            return std::vector<FolderTreeNode>{{folder / "Coast", "Coast", true}};
        while (!open)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return std::vector<FolderTreeNode>{};
    };
    FolderTreeModel model(options);
    // Opens the gate on every way out, including a failed ASSERT that returns early. Without it
    // the lister for Scans would go on looping on a flag that is no longer there. Declared after
    // the model, it is destroyed before it.
    struct Release {
        std::atomic<bool>& open;
        ~Release() { open = true; }
    } release{open};

    std::vector<fs::path> opened, favourites;
    // Taken from the model and not from `root`, so that paths compared later are spelt as the
    // model spells them.
    const fs::path home = model.roots().front().url;
    std::set<fs::path> favourite{home / "Scans"};
    QWidget window;
    window.setWindowTitle("Folders");
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(39, 39, 39));
    window.setPalette(palette);
    window.setFixedSize(260, 240);
    // The window owns the tree as its child. It is declared after the model and the vectors the
    // callbacks use, so the tree is gone before they are.
    auto* tree = new FilesFolderTree(
        model, std::nullopt, [&](const fs::path& url) { opened.push_back(url); },
        [&](const fs::path& url) { favourites.push_back(url); },
        [&](const fs::path& url) { return favourite.count(url) > 0; }, &window);
    tree->setGeometry(0, 0, 260, 240);
    ASSERT_TRUE(showAndActivate(&window));

    // Finds a row by the last part of its path, or gives null while it is not shown. It is called
    // afresh for each use because rows come and go as folders open.
    auto row = [&](const std::string& name) -> QWidget* {
        for (auto* widget : tree->rowWidgets())
            if (fs::path(widget->property("rowID").toString().toStdString()).filename() == name)
                return widget;
        return nullptr;
    };
    // A row's direct children are two buttons: first the chevron that expands it, then the
    // folder's name.
    auto buttons = [](QWidget* row) { return row->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly); };
    ASSERT_TRUE(waitUntil([&] { return row("home") != nullptr; }));
    QTest::mouseClick(buttons(row("home"))[0], Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return row("Holidays") && row("Linked"); }));
    QTest::mouseClick(buttons(row("Holidays"))[0], Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return row("Coast") != nullptr; }));
    QTest::mouseClick(buttons(row("Scans"))[0], Qt::LeftButton);
    // The lister for Scans is held by the gate, so the loading mark stays for the checks and the
    // screenshot.
    ASSERT_TRUE(waitUntil([&] { return row("Scans")->findChild<QWidget*>("loading") != nullptr; }));
    settleEvents();

    // Depth × 12 + 5 inside the tree's own 5-point margin; a folder that
    // cannot expand keeps the chevron's space, disabled.
    const std::pair<std::string, int> depths[] = {{"home", 0}, {"Holidays", 1}, {"Coast", 2}, {"Linked", 1}};
    for (const auto& [name, depth] : depths) {
        const auto parts = buttons(row(name));
        ASSERT_EQ(parts.size(), 2) << name;
        // For Coast at depth 2 the chevron starts at 5 + 24 + 5 = 34. It is 15 wide with 4 after
        // it, so the name starts at 53.
        EXPECT_EQ(parts[0]->mapTo(tree, QPoint()).x(), 5 + depth * 12 + 5) << name;
        EXPECT_EQ(parts[0]->width(), 15) << name;
        EXPECT_EQ(parts[1]->mapTo(tree, QPoint()).x(), 5 + depth * 12 + 5 + 15 + 4) << name;
    }
    EXPECT_FALSE(buttons(row("Linked"))[0]->isEnabled());
    EXPECT_TRUE(buttons(row("Holidays"))[0]->isEnabled());
    // The name says what a press would do: Holidays is open, so it offers to collapse, while Coast
    // has not been expanded.
    EXPECT_EQ(buttons(row("Holidays"))[0]->accessibleName(), "Collapse Holidays");
    EXPECT_EQ(buttons(row("Coast"))[0]->accessibleName(), "Expand Coast");

    // The highlight follows the current folder.
    auto highlighted = [&] {
        std::vector<std::string> out;
        for (auto* widget : tree->rowWidgets())
            if (widget->property("highlighted").toBool())
                out.push_back(fs::path(widget->property("rowID").toString().toStdString()).filename());
        return out;
    };
    EXPECT_TRUE(highlighted().empty());
    tree->setCurrent(home / "Holidays" / "Coast");
    EXPECT_EQ(highlighted(), (std::vector<std::string>{"Coast"}));
    settleEvents();
    shot(&window, "library-folder-tree-expanded");
    tree->setCurrent(home / "Scans");
    EXPECT_EQ(highlighted(), (std::vector<std::string>{"Scans"}));
    tree->setCurrent(std::nullopt);
    EXPECT_TRUE(highlighted().empty());

    // Clicking a name opens it; the menu's middle item follows isFavorite.
    QTest::mouseClick(buttons(row("Coast"))[1], Qt::LeftButton);
    // Exactly one entry, so the earlier clicks on chevrons expanded folders without opening them.
    EXPECT_EQ(opened, (std::vector<fs::path>{home / "Holidays" / "Coast"}));
    const auto rows = model.rows();
    for (int i = 0; i < rows.size(); ++i) {
        const auto name = rows[i].node.url.filename();
        if (name != "Scans" && name != "Holidays")
            continue;
        // makeMenu() takes the row's index in model.rows(), which is why the loop counts over a
        // copy of that list. Scans is in the favourites and Holidays is not, which covers both
        // titles.
        std::unique_ptr<QMenu> menu(tree->makeMenu(i, nullptr));
        EXPECT_EQ(menu->actions()[1]->text(), name == "Scans" ? "Remove from Favorites" : "Add to Favorites");
        menu->actions()[1]->trigger();
        // The callback gets the folder of the row whose menu was used. It only records the path,
        // so the set of favourites stays as it was for the next row.
        EXPECT_EQ(favourites.back(), rows[i].node.url);
    }
}

TEST(FilesFolderTreeView, OnlyTheRowsNearTheViewHaveWidgets)
{
    test::TempDir root;
    fs::create_directories(root / "home");
    test::writeFile(root / "mountinfo", "");
    FolderTreeModel::Options options;
    options.home = root / "home";
    options.mountTable = root / "mountinfo";
    options.lister = [](const fs::path& folder) {
        std::vector<FolderTreeNode> children;
        if (folder.filename() == "home")
            for (int i = 0; i < 300; ++i) {
                // Names run from Roll 1000 to Roll 1299. Four digits throughout keep name order
                // and number order the same, and the last one is looked for after scrolling.
                const std::string name = "Roll " + std::to_string(1000 + i);
                children.push_back({folder / name, name, false});
            }
        return children;
    };
    FolderTreeModel model(options);
    QScrollArea window;
    window.setWidgetResizable(true);
    window.setFixedSize(260, 300);
    // Built without a parent; setWidget() then gives the tree to the scroll area, which deletes
    // it.
    auto* tree = new FilesFolderTree(
        model, std::nullopt, [](const fs::path&) {}, [](const fs::path&) {}, [](const fs::path&) { return false; });
    window.setWidget(tree);
    ASSERT_TRUE(showAndActivate(&window));
    model.toggle(model.roots().front());
    // Home and its 300 children make at least 301 rows.
    ASSERT_TRUE(waitUntil([&] { return model.rows().size() > 300; }));
    QCoreApplication::processEvents();
    // Whole rows in the 300-pixel window plus one cut off at the edge. If a row were 25 high, that
    // would be 300 / 25 + 1 = 13.
    const int inView = 300 / FilesFolderTree::rowHeight + 1;
    auto names = [&] {
        std::vector<std::string> out;
        for (auto* widget : tree->rowWidgets())
            out.push_back(fs::path(widget->property("rowID").toString().toStdString()).filename());
        return out;
    };
    // The tree is as tall as all its rows together, though few have widgets, so the scroll bar
    // covers the full list.
    EXPECT_EQ(tree->height(), int(model.rows().size()) * FilesFolderTree::rowHeight);
    // Spare rows may be kept on both sides of those in view, hence twice the number.
    EXPECT_LE(int(tree->rowWidgets().size()), inView + 2 * FilesFolderTree::spareRows);
    EXPECT_EQ(names().front(), "home");

    window.verticalScrollBar()->setValue(window.verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    const auto atEnd = names();
    EXPECT_LE(int(atEnd.size()), inView + 2 * FilesFolderTree::spareRows + 1);
    ASSERT_FALSE(atEnd.empty());
    EXPECT_NE(std::find(atEnd.begin(), atEnd.end(), "Roll 1299"), atEnd.end());
    EXPECT_NE(atEnd.front(), "home");
    // Each row sits at its own place, whichever rows were made.
    const auto rows = model.rows();
    for (auto* widget : tree->rowWidgets()) {
        const auto id = widget->property("rowID").toString().toStdString();
        const auto at = std::find_if(rows.begin(), rows.end(), [&](const auto& row) { return row.id() == id; });
        ASSERT_NE(at, rows.end());
        // The position must come from the row's index in the model and not from its place among
        // the widgets made: row 300 sits at 300 × rowHeight even when it is one of a handful.
        EXPECT_EQ(widget->y(), int(at - rows.begin()) * FilesFolderTree::rowHeight) << id;
    }
}

} // namespace
} // namespace orvel
