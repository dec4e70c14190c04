#pragma once

#include "OrvelVideo/library/LibraryRecords.h"

#include <QWidget>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

class QAbstractButton;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMessageBox;
class QStackedWidget;
class QVBoxLayout;
class QHBoxLayout;

namespace orvel {

class FilesFolderTree;
class LibraryGrid;
class LibraryModel;
class PhotoPreviewStore;
class SelectionCommandAnchor;

// The "Files" workspace of the photo window: the sidebar with folders,
// favourites, recents, filters and the footer; the header with the title,
// breadcrumbs, the favourite toggle and the Edit button; the search bar; the
// error banner; and the content area (the grid, or the loading or an empty
// state). It shows the library's published state and acts only through the
// library's operations and the five callbacks.
class LibraryView : public QWidget {
    Q_OBJECT
public:
    using URLs = std::vector<std::filesystem::path>;
    using Action = std::function<void(const URLs&)>;

    static constexpr int sidebarWidth = 260;

    LibraryView(LibraryModel& library, PhotoPreviewStore& previews, bool hasCopiedEdits,
                std::set<std::string> editedIDs, Action editSelection, Action exportEdits, Action pasteCopied,
                Action clearCopied, Action saveSeries, QWidget* parent = nullptr);
    ~LibraryView() override;

    void setHasCopiedEdits(bool value) { hasCopiedEdits_ = value; }
    void setEditedIDs(std::set<std::string> ids);

    // The content area's state.
    enum class Content { noFolder, loading, grid, folderNotRead, emptyFolder, noMatches };
    Content content() const { return content_; }

    LibraryGrid* grid() const { return grid_; }
    FilesFolderTree* folderTree() const { return tree_; }
    QLineEdit* searchField() const { return searchField_; }
    QAbstractButton* editButton() const { return editButton_; }
    QAction* selectAllAction() const;
    QMessageBox* trashConfirmation() const { return confirmation_; }
    const URLs& trashURLs() const { return trashURLs_; }
    bool gridFocused() const;

    // The context menu of a tile, as a right click shows it.
    QMenu* itemContextMenu(const LibraryItem& item, QWidget* parent);
    // Raises the trash confirmation for `urls` (the Delete key and the menu).
    void confirmTrash(const URLs& urls);

    // Texts.
    static QString imagesText(std::size_t count); // "1 Image", "5 Images"
    static QString headerTitle(const std::optional<std::filesystem::path>& folder);
    static QString crumbName(const std::filesystem::path& crumb);
    static QString ratingFilterTitle(std::int64_t value);

private:
    QWidget* makeSidebar();
    QWidget* makeHeader();
    QWidget* makeSearchBar();
    QWidget* makeStatePage();
    void refreshSidebar();
    void refreshHeader();
    void refreshCrumbs();
    void refreshFilters();
    void refreshContent();
    void refreshFooter();
    void refreshSearchBar();
    void refreshBanner();
    void showState(const QString& symbol, const QString& title, const QString& detail, bool choose,
                   bool loading);

    LibraryModel& library_;
    PhotoPreviewStore& previews_;
    bool hasCopiedEdits_;
    std::set<std::string> editedIDs_;
    Action editSelection_;
    Action exportSelection_;
    Action pasteEdits_;
    Action clearEdits_;
    Action saveSeries_;
    URLs trashURLs_;
    Content content_ = Content::noFolder;

    // Sidebar.
    QAbstractButton* back_ = nullptr;
    QAbstractButton* forward_ = nullptr;
    QAbstractButton* up_ = nullptr;
    QVBoxLayout* favorites_ = nullptr;
    QVBoxLayout* recents_ = nullptr;
    FilesFolderTree* tree_ = nullptr;
    QComboBox* fileFilter_ = nullptr;
    QComboBox* ratingFilter_ = nullptr;
    QAbstractButton* clearFilters_ = nullptr;
    QLabel* counts_ = nullptr;
    QLabel* selection_ = nullptr;
    QLabel* hint_ = nullptr;
    QWidget* footerBusy_ = nullptr;
    // Header and search bar.
    QLabel* title_ = nullptr;
    QHBoxLayout* crumbs_ = nullptr;
    QAbstractButton* favorite_ = nullptr;
    QAbstractButton* editButton_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QAbstractButton* clearSearch_ = nullptr;
    QComboBox* sort_ = nullptr;
    QAbstractButton* refresh_ = nullptr;
    // Banner and content.
    QWidget* banner_ = nullptr;
    QLabel* bannerText_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    LibraryGrid* grid_ = nullptr;
    QWidget* statePage_ = nullptr;
    QLabel* stateSymbol_ = nullptr;
    QLabel* stateTitle_ = nullptr;
    QLabel* stateDetail_ = nullptr;
    QAbstractButton* stateButton_ = nullptr;
    QAbstractButton* cancelButton_ = nullptr;
    QMessageBox* confirmation_ = nullptr;
    SelectionCommandAnchor* selectAll_ = nullptr;
};

} // namespace orvel
