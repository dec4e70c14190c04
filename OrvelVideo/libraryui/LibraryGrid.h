#pragma once

#include "OrvelVideo/library/LibraryRecords.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPixmap>

#include <array>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvel {

class LibraryModel;
class PhotoPreviewStore;

// The scrolling grid of photograph tiles: drawn by us, with only the rows
// near the viewport live. A tile becoming live requests its thumbnail and
// its "files" preview; leaving (scrolled away, gone from the visible list,
// the grid hidden or destroyed) withdraws both, always in pairs.
class LibraryGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int sideMargin = 22;
    static constexpr int topMargin = 4;
    static constexpr int bottomMargin = 24;
    static constexpr int columnSpacing = 16;
    static constexpr int rowSpacing = 18;
    static constexpr int maximumTileWidth = 240;
    // Rows kept live above and below the viewport.
    static constexpr int marginRows = 1;

    struct Callbacks {
        std::function<void(const std::vector<std::filesystem::path>&)> edit;
        std::function<void(const std::vector<std::filesystem::path>&)> trash;
        std::function<void(const LibraryItem&, const QPoint& globalPosition)> contextMenu;
    };

    LibraryGrid(LibraryModel& library, PhotoPreviewStore& previews, Callbacks callbacks,
                QWidget* parent = nullptr);
    ~LibraryGrid() override;

    void setEditedIDs(std::set<std::string> ids);

    static int columnCount(int width);
    static int tileWidth(int width);
    static int tileHeight(int tileWidth);

    int columns() const { return columnCount(viewport()->width()); }
    // The tile's rectangle in viewport coordinates.
    QRect tileRect(int index) const;
    QRect starRect(int index, int star) const;
    int indexAt(const QPoint& viewportPosition) const;
    // The items whose thumbnail and preview are requested now.
    const std::map<std::string, std::filesystem::path>& liveTiles() const { return live_; }
    void scrollToItem(const std::string& id);
    QString helpText(const LibraryItem& item) const;
    // The item's dimensions as its tile tells them: the library's text, or
    // for a file that could not be read "Cannot read: " and why.
    QString dimensionsText(const LibraryItem& item) const;
    // Why the item's file could not be read; empty while nothing says so.
    QString unreadableReason(const LibraryItem& item) const;

    // For assistive technology: the library shown, a tile's default action
    // (select it alone and edit it) and a star's press.
    LibraryModel& library() const { return library_; }
    void activateTile(const std::string& id);
    void pressStar(const std::string& id, int star);

    // Withdraws every request (the grid is about to go away or hide).
    void withdrawAll();
    // Re-reads the visible list after the model published it.
    void itemsChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void updateScrollRange();
    void updateLiveTiles();
    void paintTile(QPainter& painter, const LibraryItem& item, const QRect& rect);
    const QPixmap& chrome(const QSize& size, bool selected);
    const QPixmap& starRow(int rating);
    const QPixmap& texts(const LibraryItem& item, int width);

    LibraryModel& library_;
    PhotoPreviewStore& previews_;
    Callbacks callbacks_;
    std::set<std::string> editedIDs_;
    std::map<std::string, std::filesystem::path> live_;
    // The live tiles' pictures at their drawn size, so that scrolling does
    // not scale them again on every frame.
    struct Scaled {
        qint64 source = 0;
        QSize size;
        QImage image;
    };
    std::unordered_map<std::string, Scaled> scaled_;
    struct Texts {
        QString signature;
        QPixmap pixmap;
    };
    std::unordered_map<std::string, Texts> texts_;
    std::array<QPixmap, 2> chrome_;
    std::array<QPixmap, 6> stars_;
};

} // namespace orvel
