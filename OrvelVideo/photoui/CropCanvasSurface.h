#pragma once

#include "OrvelCore/crop/CropInteractionGeometry.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace orvel {

// What the crop surface shows and where its changes go. Every gesture reaches
// the host as `begin`, any number of `update` or `rotate`, then `end`;
// `finish` stands alone.
struct CropCanvasConfiguration {
    QImage image; // null while it is being prepared
    RectD frame;  // unit coordinates of the crop plane
    SizeD pixelSize;
    std::optional<double> aspectRatio;
    QString ratioTitle;
    std::function<void()> begin;
    std::function<void(RectD)> update;
    std::function<void()> end;
    std::function<void()> finish;
    double rotation = 0;
    std::function<void(double)> rotate;
};

// The photograph fitted into the canvas while crop editing is on, dimmed
// outside the crop frame, with the frame (border and thirds), a handle at each
// corner to resize, a rotation zone diagonally outside each corner, and the
// bar with the ratio, a hint and "Done". All frame arithmetic comes from the
// crop interaction geometry. A drag cut off without a release (the surface
// hidden or destroyed, the window deactivated) still ends its gesture once.
class CropCanvasSurface : public QWidget {
    Q_OBJECT
public:
    using Corner = CropInteractionGeometry::Corner;
    enum class Gesture { none, move, resize, rotate };

    explicit CropCanvasSurface(QWidget* parent = nullptr);
    ~CropCanvasSurface() override;

    void setConfiguration(CropCanvasConfiguration configuration);
    const CropCanvasConfiguration& configuration() const { return configuration_; }
    // Gives the photo canvas keyboard focus; called on every drag change.
    void setFocusCanvas(std::function<void()> focusCanvas) { focusCanvas_ = std::move(focusCanvas); }

    // Where a photograph of `source` size is drawn in a surface of `bounds`:
    // centred, 12 points from the sides, in the band from 44 points below
    // the top to 24 above the bottom.
    static RectD imageBounds(SizeD source, SizeD bounds);
    RectD imageBounds() const;
    // The frame as drawn.
    RectD displayedFrame() const;
    // "<w> by <h> pixels" of the frame's pixel size, truncated; a product
    // that is not finite or does not fit counts 0.
    static QString frameValue(const RectD& frame, SizeD pixelSize);

    // One accessible step: a corner pulled out (+1) or pushed in (−1) by 1 %
    // of the plane, or the rotation changed by ±0.1 degree.
    void adjustCorner(Corner corner, int step);
    void adjustRotation(int step);

    Gesture gesture() const { return gesture_; }
    QWidget* cornerHandle(Corner corner) const;
    QWidget* rotationHandle(Corner corner) const;
    QWidget* frameArea() const;
    QPushButton* doneButton() const { return done_; }

    static QCursor rotationCursor();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeChildren();
    void press(Gesture gesture, std::optional<Corner> corner, QPointF point);
    void change(QPointF point);
    void release();
    void cutOff();

    CropCanvasConfiguration configuration_;
    std::function<void()> focusCanvas_;

    Gesture gesture_ = Gesture::none;
    std::optional<Corner> corner_;
    QPointF pressPoint_;
    std::optional<RectD> gestureStart_;
    std::optional<SizeD> gestureDisplaySize_;
    std::optional<double> rotationStart_;
    std::optional<PointD> rotationCentre_;

    QWidget* frameArea_ = nullptr;
    std::array<QWidget*, 4> rotationHandles_{};
    std::array<QWidget*, 4> cornerHandles_{};
    QWidget* preparing_ = nullptr;
    QWidget* bar_ = nullptr;
    QLabel* ratio_ = nullptr;
    QPushButton* done_ = nullptr;

    mutable QImage scaled_;
    mutable qint64 scaledKey_ = 0;
};

} // namespace orvel
