#pragma once

#include "OrvelVideo/videomodel/PreviewPlayer.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QWidget>
#include <cstdint>
#include <functional>

namespace orvel {

// The player's picture: its source's shown frame, fitted with its aspect
// kept and letterboxed on black. At actual size the frame is drawn with the
// widget's device pixel ratio, so one pixel of the video covers one device
// pixel of the screen.
class VideoPlayerSurface : public QWidget {
    Q_OBJECT
public:
    explicit VideoPlayerSurface(QWidget* parent = nullptr);

    void setSource(VideoFrameSource* source);
    VideoFrameSource* source() const { return source_; }
    void setActualSize(bool actualSize);
    bool actualSize() const { return actualSize_; }
    // The number of the frame painted last; 0 before the first.
    std::uint64_t paintedSequence() const { return painted_; }

    // Where a frame of `image` pixels lands in `box` when fitted.
    static QRectF fittedRect(const QSizeF& image, const QRectF& box);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<VideoFrameSource> source_;
    QMetaObject::Connection frameConnection_;
    bool actualSize_ = false;
    std::uint64_t painted_ = 0;
};

// The scroll area around the player's picture. In fit mode the picture fills
// the visible area; at actual size it is the video's pixel size in device
// pixels, centred on a canvas at least as large as the visible area, and
// scrolls when larger (scroll bars only then). A change of mode, size or
// device pixel ratio centres the canvas again; otherwise the user's scroll
// position stays. It reports the source's readiness to `ready`, always on a
// later turn of the event loop.
class VideoViewport : public QAbstractScrollArea {
    Q_OBJECT
public:
    struct Layout {
        QSize canvas;
        QRect picture; // in canvas coordinates
        bool operator==(const Layout&) const = default;
    };

    explicit VideoViewport(QWidget* parent = nullptr);
    VideoViewport(VideoFrameSource* source, std::function<void(bool ready)> ready, QWidget* parent = nullptr);

    // Swaps the source (the player) and reports its readiness.
    void setSource(VideoFrameSource* source);
    void configure(bool actualSize, const QSizeF& pixelSize);

    bool actualSize() const { return actualSize_; }
    QSizeF pixelSize() const { return pixelSize_; }
    VideoPlayerSurface* video() const { return video_; }
    const Layout& currentLayout() const { return layout_; }
    QPoint scrollPosition() const;
    bool centerOnLayout() const { return centerOnLayout_; }

    // The canvas and picture for a visible area of `visible` points.
    static Layout layoutFor(bool actualSize, const QSizeF& pixelSize, qreal ratio, const QSize& visible);

protected:
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool event(QEvent* event) override;

private:
    void relayout();
    void placeVideo();
    void reportReady();

    VideoPlayerSurface* video_;
    std::function<void(bool)> ready_;
    QMetaObject::Connection readyConnection_;
    bool actualSize_ = false;
    QSizeF pixelSize_;
    bool centerOnLayout_ = true;
    qreal ratio_ = 0;
    bool layingOut_ = false;
    bool centreClearing_ = false;
    Layout layout_;
};

} // namespace orvel
