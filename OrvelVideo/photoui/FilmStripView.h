#pragma once

#include "OrvelVideo/photoui/VisibilityTracker.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QWidget>

#include <filesystem>
#include <string>
#include <unordered_map>

class QAbstractButton;
class QLabel;
class QMenu;

namespace orvel {

class BusyIndicator;
class EditorModel;
class LibraryModel;
class PhotoPreviewStore;

// The scrolling row of the film strip's tiles, drawn by us: a tile per
// photograph of the series (picture, edited mark, name), white-bordered
// when open, grey-bordered and spinning while it opens. Only the tiles near
// the visible part hold thumbnail and "strip" preview demand.
class FilmStripArea : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int tileWidth = 90;
    static constexpr int pictureHeight = 75;
    static constexpr int nameGap = 3;
    static constexpr int spacing = 6;
    static constexpr int padding = 6;
    static constexpr int pitch = tileWidth + spacing;

    FilmStripArea(EditorModel& model, LibraryModel& library, PhotoPreviewStore& previews,
                  QWidget* parent = nullptr);
    ~FilmStripArea() override;

    // The picture of tile `index` in viewport coordinates.
    QRect pictureRect(int index) const;
    int indexAt(const QPoint& viewportPosition) const;
    // The tile's context menu, as a right click shows it.
    QMenu* tileMenu(int index, QWidget* parent);
    // A tile's tooltip: the file's name, and why the library could not read
    // it when it could not.
    QString tileHelp(int index) const;
    // Scrolls the tile to the middle of the visible part.
    void centre(int index);
    // The photographs whose thumbnail and preview are asked for now.
    const std::map<std::string, std::filesystem::path>& demand() const { return tracker_.live(); }
    BusyIndicator* busyIndicator() const { return busy_; }

    void seriesChanged();
    void updateDemand();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void updateScrollRange();
    void placeBusy();
    const QImage& scaledPicture(const std::string& id, const QImage& source, QSize size);
    int tileTop() const;

    EditorModel& model_;
    LibraryModel& library_;
    PhotoPreviewStore& previews_;
    VisibilityTracker<std::filesystem::path> tracker_;
    struct Scaled {
        qint64 source = 0;
        QSize size;
        QImage image;
    };
    std::unordered_map<std::string, Scaled> scaled_;
    BusyIndicator* busy_ = nullptr;
};

// The film strip under the photo canvas: a header with the count, the
// position of the open photograph and the chevrons that step through the
// series, over the row of tiles.
class FilmStripView : public QWidget {
    Q_OBJECT
public:
    static constexpr int headerHeight = 28;

    FilmStripView(EditorModel& model, LibraryModel& library, PhotoPreviewStore& previews,
                  QWidget* parent = nullptr);

    FilmStripArea* strip() const { return strip_; }
    QLabel* countLabel() const { return count_; }
    QLabel* indexLabel() const { return index_; }
    QAbstractButton* previousButton() const { return previous_; }
    QAbstractButton* nextButton() const { return next_; }

    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EditorModel& model_;
    FilmStripArea* strip_;
    QLabel* count_;
    QLabel* index_;
    QAbstractButton* previous_;
    QAbstractButton* next_;
};

} // namespace orvel
