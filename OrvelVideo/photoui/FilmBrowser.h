#pragma once

#include "OrvelVideo/photoui/FilmFilter.h"
#include "OrvelVideo/photoui/VisibilityTracker.h"

#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace orvel {

class EditorIconButton;
class EditorModel;
class FilmPopup;
class PresetTile;
class SnapshotBrowser;

// The left column of the photo editor: on the "Films" tab the films and
// presets as a two-column grid of tiles, narrowed by collection, name and
// favourites and ordered by name; on the "Snapshots" tab the snapshot
// browser. The filter lives as long as the browser, whatever the tab. Only
// the tiles near the visible part ask for their thumbnails.
class FilmBrowser : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 260;
    static constexpr int columnSpacing = 6;
    static constexpr int rowSpacing = 13;

    // `workspaceMenu` is the window's menu button shown in the title row.
    FilmBrowser(EditorModel& model, QWidget* workspaceMenu, QWidget* parent = nullptr);
    ~FilmBrowser() override;

    const FilmFilter& filter() const { return filter_; }
    void setFilter(FilmFilter filter);
    // The presets the grid shows now, in order.
    const std::vector<PresetItem>& shown() const { return shown_; }

    EditorIconButton* favoritesButton() const { return favorites_; }
    EditorIconButton* addButton() const { return add_; }
    QLineEdit* searchField() const { return search_; }
    QAbstractButton* clearSearchButton() const { return clearSearch_; }
    FilmPopup* collectionPopup() const { return collection_; }
    QPushButton* sortButton() const { return sort_; }
    QScrollArea* scrollArea() const { return scroll_; }
    SnapshotBrowser* snapshotBrowser() const { return snapshots_; }
    QWidget* filmsPage() const { return films_; }
    QWidget* emptyState() const { return empty_; }
    // The grid or the empty state, whichever shows.
    QStackedWidget* content() const { return content_; }
    QLabel* emptyTitle() const { return emptyTitle_; }
    QLabel* emptyHint() const { return emptyHint_; }
    QLabel* emptySymbol() const { return emptySymbol_; }
    QString emptySymbolName() const { return emptySymbolName_; }
    PresetTile* tile(const std::string& id) const;
    // The presets that hold a thumbnail request now.
    const std::map<std::string, std::string>& demand() const { return tracker_.live(); }

    void refresh();
    void rebuild();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeHeader(QWidget* workspaceMenu);
    void layoutTiles();
    void updateDemand();
    void refreshControls();

    EditorModel& model_;
    FilmFilter filter_;
    std::vector<PresetItem> shown_;
    std::map<std::string, PresetTile*> tiles_;
    VisibilityTracker<std::string> tracker_;
    // The thumbnail aspect ratio the tiles were last laid out for: it
    // follows the open photograph.
    double laidOutAspect_ = 0;

    QStackedWidget* pages_ = nullptr;
    QWidget* films_ = nullptr;
    SnapshotBrowser* snapshots_ = nullptr;
    EditorIconButton* favorites_ = nullptr;
    EditorIconButton* add_ = nullptr;
    QLineEdit* search_ = nullptr;
    QAbstractButton* clearSearch_ = nullptr;
    FilmPopup* collection_ = nullptr;
    QPushButton* sort_ = nullptr;
    QStackedWidget* content_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* grid_ = nullptr;
    QWidget* empty_ = nullptr;
    QLabel* emptySymbol_ = nullptr;
    QString emptySymbolName_;
    QLabel* emptyTitle_ = nullptr;
    QLabel* emptyHint_ = nullptr;
};

} // namespace orvel
