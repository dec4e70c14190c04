#pragma once

#include "OrvelVideo/videoui/CardAccessibility.h"
#include "OrvelVideo/videoui/VideoPlaybackCalls.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QMenu;
class QPainter;

namespace orvel {

class VideoModel;
struct Rgba8Image;

// The Film Roll timeline: a ruler, every clip of the roll as a rounded block
// of contact frames with its name and length, the playhead and the red skim
// line, on a strip that scrolls sideways. A click or drag seeks, hovering
// skims, the strip scrolls by itself while the pointer rests near either
// edge, and a right click on a clip opens its menu. The document is virtual:
// only what is visible is painted, so a roll of hours at the finest zoom
// scrolls to its end. It asks the model for the contact frames of the clips
// on screen whenever that set (or their frames) changes. Assistive
// technology reads the clips as a list, the active one selected: pressing a
// clip seeks to its start, and the entries of its menu are its actions.
class FilmRollSurface : public QAbstractScrollArea, public AccessibleCards {
    Q_OBJECT
public:
    // Geometry of the drawing, in document points.
    static constexpr double blockTop = 30;
    static constexpr double blockHeight = 80;
    static constexpr double stripTop = 51;
    static constexpr double tileWidth = 88;
    static constexpr double tileHeight = 59;
    static constexpr double edgeBand = 120; // edge scrolling works above it
    static constexpr double edgeMargin = 24;
    static constexpr int edgeStep = 10;
    static constexpr int edgeInterval = 50; // ms

    explicit FilmRollSurface(VideoModel& model, QWidget* parent = nullptr);
    FilmRollSurface(VideoModel& model, VideoPlaybackCalls calls, QWidget* parent = nullptr);
    ~FilmRollSurface() override;

    // Follows the model: scale, document width, and the scroll position
    // that keeps the playhead (or the centre) in place across a zoom change
    // and follows the playhead during playback.
    void updateFromModel();

    double scale() const { return scale_; }
    bool dragging() const { return dragging_; }
    bool edgeScrolling() const { return edgeTimer_.isActive(); }
    const QString& contactRequest() const { return contactRequest_; }
    double documentWidth() const { return documentWidth_; }
    // The visible part of the document.
    QRectF visibleRect() const;
    // The roll's time under a document x, limited to the roll.
    double pointerTime(double x) const;

    // The menu of the clip under document x, or null for an empty roll.
    std::unique_ptr<QMenu> clipMenu(double x);

    // Paints the part `visible` of the document (the painter in document
    // coordinates) and notes the clips on screen.
    void paintDocument(QPainter& painter, const QRectF& visible);

    // A ruler label for a tick at `seconds` with ticks `step` apart.
    static QString rulerLabel(double seconds, double step);
    // A clip's label: its name, a spaced middle dot and its length.
    static QString clipLabel(const QString& name, double seconds);

    QString cardText(int card, QAccessible::Text kind) const override;
    void addCardState(int card, QAccessible::State& state) const override;
    QStringList cardActionNames(int card) const override;
    void doCardAction(int card, const QString& name) override;
    int cardCount() const override;
    QRect cardRect(int card) const override;
    int focusedCard() const override;
    void focusCard(int card) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct CachedTile {
        std::weak_ptr<const Rgba8Image> frame;
        QImage tile;
    };

    void rollChanged();
    double documentX(const QPoint& viewportPos) const;
    void updateEdgeTimer();
    void edgeTick();
    void stopEdgeTimer();
    void requestContactFrames(const std::vector<Uuid>& visible, const QString& signature);
    const QImage& tile(const std::shared_ptr<const Rgba8Image>& frame, qreal ratio);
    void act(QAction* item, int what);
    struct ClipEntry {
        QString title;
        int what;
        bool enabled;
    };
    // The entries of a clip's menu, in order (a separator after the second).
    std::vector<ClipEntry> clipEntries() const;
    void act(const Uuid& id, int what);

    VideoModel& model_;
    VideoPlaybackCalls calls_;
    double scale_;
    double documentWidth_ = 0;
    bool dragging_ = false;
    QTimer edgeTimer_;
    QString contactRequest_;
    // The start of each clip on the roll, and the roll's end last.
    std::vector<double> starts_;
    std::unordered_map<const Rgba8Image*, CachedTile> tiles_;
    qreal tileRatio_ = 0;
};

} // namespace orvel
