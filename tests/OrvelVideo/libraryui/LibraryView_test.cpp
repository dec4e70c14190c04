#include "OrvelVideo/libraryui/LibraryView.h"

#include "OrvelVideo/libraryui/FilesFolderTree.h"
#include "OrvelVideo/libraryui/LibraryGrid.h"
#include "OrvelVideo/photomodel/EditorServices.h"
#include "OrvelVideo/sharedmodel/FolderTreeModel.h"
#include "OrvelVideo/videoui/EditorTheme.h"
#include "tests/OrvelVideo/libraryui/LibraryViewFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <thread>

namespace orvel {
namespace {

using test::LibraryFolder;
using test::showAndActivate;
using test::waitUntil;
namespace fs = std::filesystem;

// A preview store that renders nothing and counts what the grid asks for.
class CountingPreviews final : public PhotoPreviewStore {
public:
    const std::unordered_map<std::string, QImage>& images() const override { return images_; }
    const std::unordered_map<std::string, EditRecipe>& renderedRecipes() const override { return recipes_; }
    void installProfile(const FilmProfilePackage&) override {}
    void invalidateSources(const std::set<std::string>&) override {}
    void release(const fs::path& url, const std::string& client) override
    {
        EXPECT_EQ(client, "files");
        EXPECT_EQ(held.erase(url.string()), 1u) << url;
    }
    void request(const fs::path& url, const std::string& client, bool prioritize) override
    {
        EXPECT_EQ(client, "files");
        EXPECT_FALSE(prioritize);
        EXPECT_TRUE(held.insert(url.string()).second) << url;
        ++requests;
    }
    void setForegroundRendering(bool) override {}
    void setRecipe(const EditRecipe&, const fs::path&) override {}

    std::set<std::string> held;
    int requests = 0;

private:
    std::unordered_map<std::string, QImage> images_;
    std::unordered_map<std::string, EditRecipe> recipes_;
};

class LibraryViewTest : public ::testing::Test {
protected:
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
            services.mover = [this](const std::vector<LibraryModel::TrashRequest>& requests) {
                std::vector<std::string> names;
                for (const auto& request : requests) {
                    names.push_back(request.url.filename().string());
                    fs::remove(request.url);
                }
                moved.push_back(names);
                return std::vector<std::string>{};
            };
            if (adjust)
                adjust(services);
        });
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
    QPoint tileCentre(int index) const
    {
        const QRect rect = view->grid()->tileRect(index);
        return QPoint(rect.center().x(), rect.top() + 40);
    }
    void click(int index, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(view->grid()->viewport(), Qt::LeftButton, modifiers, tileCentre(index));
    }
    QWidget* focus() const
    {
        return QApplication::focusWidget() ? QApplication::focusWidget() : view->grid();
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(focus(), static_cast<Qt::Key>(key), modifiers);
    }
    void keyText(const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::sendKeyEvent(QTest::Click, focus(), Qt::Key_unknown, text, modifiers);
    }
};

TEST_F(LibraryViewTest, ColumnsAndTileWidths)
{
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
    test::screenshot(view.get(), "library-grid");
    const int columns = view->grid()->columns();
    ASSERT_GE(columns, 3);

    click(0);
    EXPECT_TRUE(view->gridFocused());
    EXPECT_EQ(selected(), photos({0}));
    click(2, Qt::ControlModifier);
    EXPECT_EQ(selected(), photos({0, 2}));
    // Shift extends from the last clicked tile.
    click(4, Qt::ShiftModifier);
    EXPECT_EQ(selected(), photos({2, 3, 4}));
    click(1);
    EXPECT_EQ(selected(), photos({1}));

    key(Qt::Key_Right);
    EXPECT_EQ(selected(), photos({2}));
    key(Qt::Key_Down);
    EXPECT_EQ(selected(), photos({2 + columns}));
    key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(selected().size(), static_cast<std::size_t>(columns + 1));

    click(0);
    click(1, Qt::ControlModifier);
    key(Qt::Key_Return);
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_EQ(edited[0], (std::vector<std::string>{LibraryFolder::name(0), LibraryFolder::name(1)}));

    keyText("4");
    EXPECT_EQ(library->model->rating(library->url(LibraryFolder::name(0))), 4);
    EXPECT_EQ(library->model->rating(library->url(LibraryFolder::name(1))), 4);
    keyText("6");
    keyText("$", Qt::ShiftModifier);
    EXPECT_EQ(library->model->rating(library->url(LibraryFolder::name(0))), 4);
    keyText("0");
    EXPECT_EQ(library->model->rating(library->url(LibraryFolder::name(0))), 0);

    key(Qt::Key_Escape);
    EXPECT_TRUE(selected().empty());
    key(Qt::Key_Return);
    EXPECT_EQ(edited.size(), 1u);
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selected().size(), 12u);

    // Double-clicking edits that photograph alone.
    QTest::mouseDClick(view->grid()->viewport(), Qt::LeftButton, Qt::NoModifier, tileCentre(5));
    ASSERT_EQ(edited.size(), 2u);
    EXPECT_EQ(edited[1], (std::vector<std::string>{LibraryFolder::name(5)}));

    // The stars of a tile set and clear its rating only.
    const QRect third = view->grid()->starRect(7, 3);
    QTest::mouseClick(view->grid()->viewport(), Qt::LeftButton, Qt::NoModifier, third.center());
    EXPECT_EQ(library->model->rating(library->url(LibraryFolder::name(7))), 3);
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
    QTest::keyClicks(view->searchField(), "00011");
    EXPECT_EQ(library->model->search(), "00011");
    ASSERT_EQ(library->model->visibleItems().size(), 1u);
    EXPECT_EQ(library->model->rating(library->url(LibraryFolder::name(0))), 0);
    QTest::keyClicks(view->searchField(), "x");
    EXPECT_EQ(view->content(), LibraryView::Content::noMatches);
    EXPECT_TRUE(previews.held.empty());
    EXPECT_FALSE(view->selectAllAction()->isEnabled());
    test::screenshot(view.get(), "library-no-matches");
}

TEST_F(LibraryViewTest, TrashConfirmationMovesOrKeeps)
{
    make(6);
    library->open();
    click(1);
    key(Qt::Key_Backspace);
    ASSERT_TRUE(
        waitUntil([&] { return view->trashConfirmation() && view->trashConfirmation()->isVisible(); }));
    EXPECT_EQ(view->trashConfirmation()->text(), "Move 1 Image to Trash?");
    test::screenshot(view.get(), "library-trash-confirmation");
    QAbstractButton* cancel = nullptr;
    for (auto* button : view->trashConfirmation()->buttons())
        if (button->text() == "Cancel")
            cancel = button;
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return view->trashConfirmation() == nullptr; }));
    EXPECT_TRUE(moved.empty());
    EXPECT_TRUE(view->trashURLs().empty());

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
    std::unique_ptr<QMenu> unselected(view->itemContextMenu(items[6], nullptr));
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
    five->popup(view->mapToGlobal(tileCentre(2)));
    ASSERT_TRUE(waitUntil([&] { return five->isVisible(); }));
    QTest::qWait(100);
    test::screenshot(view.get(), "library-context-menu");
    five->close();
}

TEST_F(LibraryViewTest, StatesHeaderAndSidebar)
{
    make(3, [](LibraryModel::Services& services) {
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
    test::screenshot(view.get(), "library-no-folder");

    library->open();
    EXPECT_EQ(view->content(), LibraryView::Content::grid);
    QTest::qWait(50);
    std::vector<std::string> crumbs;
    for (auto* button : view->findChildren<QPushButton*>("crumb"))
        crumbs.push_back(button->text().toStdString());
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
    EXPECT_TRUE(previews.held.empty());
    test::screenshot(view.get(), "library-loading");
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
    QTest::qWait(50);
    auto rows = [&](const std::string& prefix) {
        std::vector<QAbstractButton*> out;
        for (auto* button : view->findChildren<QAbstractButton*>())
            if (button->objectName().startsWith(QString::fromStdString((library->root / prefix).string())))
                out.push_back(button);
        return out;
    };
    EXPECT_EQ(rows("r").size(), 8u);
    // Only the open folder's row is highlighted.
    int highlighted = 0;
    for (auto* row : rows("r"))
        highlighted += row->property("highlighted").toBool();
    EXPECT_EQ(highlighted, 1);

    EXPECT_NE(view->findChild<QLabel*>("favoritesHint"), nullptr);
    library->model->toggleFavorite(library->root / "r3");
    QTest::qWait(50);
    EXPECT_EQ(view->findChild<QLabel*>("favoritesHint"), nullptr);

    auto* clear = [&]() -> QAbstractButton* {
        for (auto* button : view->findChildren<QAbstractButton*>())
            if (button->text() == "Clear Filters")
                return button;
        return nullptr;
    }();
    ASSERT_NE(clear, nullptr);
    EXPECT_TRUE(clear->isHidden());
    library->model->setRatingFilter(2);
    EXPECT_FALSE(clear->isHidden());
    library->model->setSearch("x");
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(library->model->ratingFilter(), -1);
    EXPECT_EQ(library->model->search(), "");
    EXPECT_TRUE(clear->isHidden());
    test::screenshot(view.get(), "library-sidebar");
}

TEST_F(LibraryViewTest, TenThousandTilesStayVirtual)
{
    make(0,
         [](LibraryModel::Services& services) {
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
    const int pitch =
        LibraryGrid::tileHeight(LibraryGrid::tileWidth(grid->viewport()->width())) + LibraryGrid::rowSpacing;
    const std::size_t bound = static_cast<std::size_t>(
        (grid->viewport()->height() / pitch + 2 + 2 * LibraryGrid::marginRows) * columns);
    EXPECT_GT(grid->liveTiles().size(), 0u);
    EXPECT_LE(grid->liveTiles().size(), bound);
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
    EXPECT_EQ(FilesFolderTree::leadingInset(3), 41);
    EXPECT_EQ(FilesFolderTree::leadingInset(0), 5);
    const auto rows = tree->rowWidgets();
    ASSERT_FALSE(rows.isEmpty());
    std::unique_ptr<QMenu> menu(tree->makeMenu(0, nullptr));
    std::vector<std::string> titles;
    for (auto* action : menu->actions())
        titles.push_back(action->text().toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"Open Folder", "Add to Favorites", "Show in File Manager"}));
    test::screenshot(view.get(), "library-folder-tree");
}

} // namespace
} // namespace orvel
