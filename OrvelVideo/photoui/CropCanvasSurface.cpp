/*
 * Draws the photograph with a crop frame over it and turns mouse drags and accessible actions into
 * new frames or rotation values. It never changes the frame itself: results go out through the
 * callbacks in `configuration_`, and a later `setConfiguration` brings in what is to be shown.
 * Transparent child widgets over the frame and its corners take the pointer, and one event filter
 * feeds their mouse events through press, change and release. A gesture opens with the `begin`
 * callback and closes with one `end`, even when the button release never arrives. Geometry comes
 * from `CropInteractionGeometry`, with the frame held as fractions of the picture.
 */
#include "OrvelVideo/photoui/CropCanvasSurface.h"

#include "OrvelVideo/editorkit/BusyIndicator.h"
#include "OrvelVideo/editorkit/EditorTheme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <mutex>

namespace orvel {
namespace {

namespace geometry = CropInteractionGeometry;

QRectF qt(const RectD& rect)
{
    return {rect.x, rect.y, rect.width, rect.height};
}

// Gives the square centred on a point, rounded to whole pixels. A centre of (100, 50) with side 28
// starts at (86, 36).
QRect around(PointD centre, int side)
{
    return QRect(int(std::lround(centre.x - side / 2.0)), int(std::lround(centre.y - side / 2.0)), side,
                 side);
}

// The title's length is passed explicitly, so its data needs no terminating zero.
QString lowerTitle(CropInteractionGeometry::Corner corner)
{
    return QString::fromUtf8(geometry::title(corner).data(), qsizetype(geometry::title(corner).size()))
        .toLower();
}

// A transparent area of the surface that only takes the pointer, with the
// accessible steps and value of what it stands for.
class CropHitArea final : public QWidget {
public:
    explicit CropHitArea(QWidget* parent) : QWidget(parent)
    {
        // The area paints nothing of its own, so the picture and frame the surface draws beneath
        // it stay visible.
        setAttribute(Qt::WA_NoSystemBackground);
        // Moves without the button come too, so a lost release is noticed.
        setMouseTracking(true);
    }
    // Set for corner and rotation areas only; it receives +1 or -1. Its presence also decides the
    // accessible role and actions, so set it before an accessible interface is made for the area.
    std::function<void(int)> adjust;
    // Set for the frame area only. It is called at each query, so the answer follows the current
    // configuration.
    std::function<QString()> value;
};

// Offers a hit area to assistive technology: one with `adjust` is a button that can be increased
// and decreased, one without is a graphic. The role is fixed at construction, while actions and
// value are looked up at each call.
class CropHitAccessible final : public QAccessibleWidget {
public:
    explicit CropHitAccessible(CropHitArea* area)
        : QAccessibleWidget(area, area->adjust ? QAccessible::Button : QAccessible::Graphic), area_(area)
    {
    }

    QStringList actionNames() const override
    {
        if (!area_->adjust)
            return QAccessibleWidget::actionNames();
        return {increaseAction(), decreaseAction()};
    }

    void doAction(const QString& name) override
    {
        // Names other than the two step actions, and all names on an area without `adjust`, go to
        // the base class, which handles the usual widget actions.
        if (area_->adjust && name == increaseAction())
            area_->adjust(+1);
        else if (area_->adjust && name == decreaseAction())
            area_->adjust(-1);
        else
            QAccessibleWidget::doAction(name);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value && area_->value)
            return area_->value();
        return QAccessibleWidget::text(kind);
    }

private:
    CropHitArea* area_;
};

// Qt asks an installed factory about objects of other classes too. Returning null for those lets
// Qt go on to its other factories. `CropHitArea` has no `Q_OBJECT`, so the cast has to be a
// `dynamic_cast` and not a `qobject_cast`.
QAccessibleInterface* hitAreaAccessible(const QString&, QObject* object)
{
    if (auto* area = dynamic_cast<CropHitArea*>(object))
        return new CropHitAccessible(area);
    return nullptr;
}

CropHitArea* hitArea(QWidget* parent)
{
    // The accessibility factory is global to the process, so it is installed once however many
    // surfaces and areas are made.
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(hitAreaAccessible); });
    return new CropHitArea(parent);
}

long long pixels(double product)
{
    // Converting a double outside the range of `long long` is undefined, and that range ends near
    // 9.22e18. Values that are not finite or too large therefore give 0. In range, 3000.5 becomes
    // 3000.
    if (!std::isfinite(product) || std::fabs(product) >= 9.2e18)
        return 0;
    return static_cast<long long>(product); // truncated towards zero
}

} // namespace

CropCanvasSurface::CropCanvasSurface(QWidget* parent) : QWidget(parent)
{
    // Qt no longer clears the background before painting, so `paintEvent` must fill the whole
    // widget, including when there is no image.
    setAttribute(Qt::WA_OpaquePaintEvent);

    // The order of creation is the stacking order: the frame area lies lowest, the rotation zones
    // above it and the corner handles on top. Where they overlap, a corner press resizes instead
    // of rotating or moving.
    CropHitArea* frame = hitArea(this);
    frame->value = [this] { return frameValue(configuration_.frame, configuration_.pixelSize); };
    frameArea_ = frame;
    frameArea_->setToolTip(
        QStringLiteral("Drag to move the crop frame. Arrow keys move it by one source pixel."));
    frameArea_->setAccessibleName(QStringLiteral("Crop frame"));
    frameArea_->setCursor(Qt::OpenHandCursor);
    frameArea_->installEventFilter(this);
    for (Corner corner : geometry::allCorners) {
        CropHitArea* zone = hitArea(this);
        zone->adjust = [this](int step) { adjustRotation(step); };
        zone->setToolTip(QStringLiteral("Drag outside this corner to rotate the crop. The frame "
                                        "automatically fits inside the photograph."));
        zone->setAccessibleName(QStringLiteral("Rotate from ") + lowerTitle(corner) +
                                QStringLiteral(" crop corner"));
        zone->setCursor(rotationCursor());
        zone->installEventFilter(this);
        rotationHandles_[std::size_t(corner)] = zone;
    }
    for (Corner corner : geometry::allCorners) {
        CropHitArea* handle = hitArea(this);
        handle->adjust = [this, corner](int step) { adjustCorner(corner, step); };
        const QString text = QStringLiteral("Resize ") + lowerTitle(corner) + QStringLiteral(" crop corner");
        handle->setToolTip(text);
        handle->setAccessibleName(text);
        handle->setAccessibleDescription(
            QStringLiteral("Precise crop dimensions are also available in the Crop controls."));
        // Equal signs mean the corner lies on the diagonal falling from top left to bottom right,
        // which is the direction `SizeFDiagCursor` shows. The other two corners take the opposite
        // diagonal.
        const bool falling = geometry::horizontalSign(corner) == geometry::verticalSign(corner);
        handle->setCursor(falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
        handle->installEventFilter(this);
        cornerHandles_[std::size_t(corner)] = handle;
    }

    preparing_ = new QWidget(this);
    preparing_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* preparingLayout = new QVBoxLayout(preparing_);
    preparingLayout->setSpacing(10);
    preparingLayout->addStretch();
    auto* spinner = new BusyIndicator(16, preparing_);
    preparingLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* preparingText = new QLabel(QStringLiteral("Preparing crop frame…"), preparing_);
    preparingText->setFont(EditorTheme::font(12));
    preparingText->setStyleSheet(QStringLiteral("color: %1").arg(EditorTheme::secondary().name()));
    preparingLayout->addWidget(preparingText, 0, Qt::AlignHCenter);
    preparingLayout->addStretch();

    bar_ = new QWidget(this);
    auto* bar = new QHBoxLayout(bar_);
    bar->setContentsMargins(10, 0, 10, 0);
    bar->setSpacing(10);
    auto* symbol = new QLabel(bar_);
    symbol->setPixmap(EditorTheme::icon(QStringLiteral("crop"), EditorTheme::primary()).pixmap(14, 14));
    bar->addWidget(symbol);
    auto* title = new QLabel(QStringLiteral("Crop"), bar_);
    title->setFont(EditorTheme::font(12, QFont::Medium));
    bar->addWidget(title);
    ratio_ = new QLabel(bar_);
    ratio_->setFont(EditorTheme::font(11));
    ratio_->setTextFormat(Qt::PlainText);
    bar->addWidget(ratio_);
    bar->addStretch();
    auto* hint = new QLabel(QStringLiteral("Drag outside a corner to rotate"), bar_);
    hint->setFont(EditorTheme::font(11));
    bar->addWidget(hint);
    for (QLabel* secondary : {ratio_, hint})
        secondary->setStyleSheet(QStringLiteral("color: %1").arg(EditorTheme::secondary().name()));
    title->setStyleSheet(QStringLiteral("color: %1").arg(EditorTheme::primary().name()));
    done_ = new QPushButton(QStringLiteral("Done"), bar_);
    done_->setFont(EditorTheme::font(11));
    // Clicking the button leaves the keyboard focus where it was.
    done_->setFocusPolicy(Qt::NoFocus);
    done_->setToolTip(
        QStringLiteral("Finish cropping. Return also finishes when the photograph is focused."));
    // The callback is looked up at the click, so a new configuration needs no new connection.
    connect(done_, &QPushButton::clicked, this, [this] {
        if (configuration_.finish)
            configuration_.finish();
    });
    bar->addWidget(done_);
    // With the configuration still empty there is no image, so this hides the hit areas and shows
    // the preparing message.
    placeChildren();
}

// Ends a drag still in progress so that its `begin` gets its `end`. Whatever the `end` callback
// uses must therefore still exist when the surface is destroyed.
CropCanvasSurface::~CropCanvasSurface()
{
    cutOff();
}

QCursor CropCanvasSurface::rotationCursor()
{
    const QPixmap pixmap = EditorTheme::icon(QStringLiteral("arrow.clockwise"), Qt::white).pixmap(18, 18);
    // An icon that yields no pixmap leaves a plain cross as the cursor.
    if (pixmap.isNull())
        return QCursor(Qt::CrossCursor);
    return QCursor(pixmap, pixmap.width() / 2, pixmap.height() / 2);
}

// Fits the picture into the widget with 12 pixels free at the left and right, 44 at the top for
// the bar and 24 at the bottom. For a 2000 by 1000 source in 1024 by 768, the area is 1000 by 700
// and the scale min(0.5, 0.7) = 0.5, giving 1000 by 500 at (12, 144). Sizes that are not finite
// count as 1, and the lower limits of 1 keep the scale positive and the divisions away from zero.
RectD CropCanvasSurface::imageBounds(SizeD source, SizeD bounds)
{
    const double w = std::isfinite(source.width) ? source.width : 1;
    const double h = std::isfinite(source.height) ? source.height : 1;
    const SizeD area{std::max(bounds.width - 24, 1.0), std::max(bounds.height - 68, 1.0)};
    const double s = std::min(area.width / std::max(w, 1.0), area.height / std::max(h, 1.0));
    return {(bounds.width - w * s) / 2, 44 + (area.height - h * s) / 2, w * s, h * s};
}

RectD CropCanvasSurface::imageBounds() const
{
    // The proportions come from the image actually drawn; the configured pixel size stands in
    // until there is one.
    const SizeD source = configuration_.image.isNull() ? configuration_.pixelSize
                                                       : SizeD{double(configuration_.image.width()),
                                                               double(configuration_.image.height())};
    return imageBounds(source, {double(width()), double(height())});
}

RectD CropCanvasSurface::displayedFrame() const
{
    return geometry::displayed(configuration_.frame, imageBounds(), configuration_.pixelSize);
}

// The frame is in fractions of the photograph: 0.5 by 0.25 of 6000 by 4000 reads "3000 by 1000
// pixels".
QString CropCanvasSurface::frameValue(const RectD& frame, SizeD pixelSize)
{
    return QStringLiteral("%1 by %2 pixels")
        .arg(pixels(frame.width * pixelSize.width))
        .arg(pixels(frame.height * pixelSize.height));
}

QWidget* CropCanvasSurface::cornerHandle(Corner corner) const
{
    return cornerHandles_[std::size_t(corner)];
}

QWidget* CropCanvasSurface::rotationHandle(Corner corner) const
{
    return rotationHandles_[std::size_t(corner)];
}

QWidget* CropCanvasSurface::frameArea() const
{
    return frameArea_;
}

// May be called during a drag. The gesture's start values are kept apart from the configuration,
// so replacing it does not shift the drag's origin.
void CropCanvasSurface::setConfiguration(CropCanvasConfiguration configuration)
{
    configuration_ = std::move(configuration);
    ratio_->setText(configuration_.ratioTitle);
    frameArea_->setAccessibleDescription(frameValue(configuration_.frame, configuration_.pixelSize));
    placeChildren();
    update();
}

// Lays out every child from the current frame and widget size, so it must run after either
// changes.
void CropCanvasSurface::placeChildren()
{
    const bool hasImage = !configuration_.image.isNull();
    const RectD d = displayedFrame();
    frameArea_->setGeometry(qt(d).toRect());
    frameArea_->setVisible(hasImage);
    for (Corner corner : geometry::allCorners) {
        const PointD p = geometry::point(corner, d);
        QWidget* zone = rotationHandles_[std::size_t(corner)];
        // The zone's centre lies 27 pixels diagonally outside the corner. For a top left corner at
        // (100, 100) the zone covers 53 to 93 on each axis and the handle 86 to 114; the handle,
        // being on top, wins the shared strip.
        zone->setGeometry(around(
            {p.x + 27 * geometry::horizontalSign(corner), p.y + 27 * geometry::verticalSign(corner)}, 40));
        zone->setVisible(hasImage);
        QWidget* handle = cornerHandles_[std::size_t(corner)];
        handle->setGeometry(around(p, 28));
        handle->setVisible(hasImage);
    }
    preparing_->setGeometry(rect());
    preparing_->setVisible(!hasImage);
    bar_->setGeometry(6, 6, std::max(width() - 12, 0), 32);
    // A rotation zone can reach up to 47 pixels beyond its corner and so under the bar. Keeping
    // the bar on top leaves its button clickable.
    bar_->raise();
}

void CropCanvasSurface::resizeEvent(QResizeEvent*)
{
    placeChildren();
}

// ---- Gestures.

bool CropCanvasSurface::eventFilter(QObject* watched, QEvent* event)
{
    auto* area = qobject_cast<QWidget*>(watched);
    const QEvent::Type type = event->type();
    if (!area || (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
                  type != QEvent::MouseMove && type != QEvent::MouseButtonRelease))
        return QWidget::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    // The areas move with the frame during a drag, so positions local to them would shift under a
    // still pointer. Surface coordinates stay comparable with the press point.
    const QPointF point = area->mapTo(this, mouse->position());
    // Qt delivers the second press of a double click as `MouseButtonDblClick`, so it has to start
    // a gesture as well.
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        if (mouse->button() != Qt::LeftButton || configuration_.image.isNull())
            return true;
        if (area == frameArea_) {
            press(Gesture::move, std::nullopt, point);
        } else {
            for (Corner corner : geometry::allCorners) {
                if (area == cornerHandles_[std::size_t(corner)])
                    press(Gesture::resize, corner, point);
                else if (area == rotationHandles_[std::size_t(corner)])
                    press(Gesture::rotate, corner, point);
            }
        }
    } else if (type == QEvent::MouseMove) {
        // A move without the button means the release went elsewhere (a
        // popup took the mouse): the gesture ends there.
        if (gesture_ != Gesture::none && !(mouse->buttons() & Qt::LeftButton))
            cutOff();
        else if (gesture_ != Gesture::none)
            change(point);
    } else if (mouse->button() == Qt::LeftButton && gesture_ != Gesture::none) {
        // Only the left button ends the gesture; releasing another one during a drag changes
        // nothing.
        release();
    }
    // Press, move and release events are consumed even when nothing was done with them, so they do
    // not travel on to the parent widgets.
    return true;
}

void CropCanvasSurface::press(Gesture gesture, std::optional<Corner> corner, QPointF point)
{
    // Closes a gesture left open before the new one is recorded. It must come first, because
    // `release` sets `gesture_` back to none.
    cutOff();
    gesture_ = gesture;
    corner_ = corner;
    pressPoint_ = point;
    // Runs a first change with no distance, so `begin` and the first result are sent at the press
    // and not at the first move.
    change(point);
}

// Computes each result from the press point and the values saved on the first change, not from the
// previous result. Rounding and limits therefore do not add up over a drag, even though the
// configuration may be replaced after each step.
void CropCanvasSurface::change(QPointF point)
{
    if (focusCanvas_)
        focusCanvas_();
    if (gesture_ == Gesture::rotate) {
        if (!rotationStart_) {
            rotationStart_ = configuration_.rotation;
            const RectD d = displayedFrame();
            // The centre is saved because the displayed frame may change while rotating; a moving
            // centre would make the angle jump.
            rotationCentre_ = PointD{d.x + d.width / 2, d.y + d.height / 2};
            if (configuration_.begin)
                configuration_.begin();
        }
        const double angle = geometry::rotation({pressPoint_.x(), pressPoint_.y()}, {point.x(), point.y()},
                                                *rotationCentre_, *rotationStart_);
        if (configuration_.rotate)
            configuration_.rotate(angle);
        return;
    }
    if (!gestureStart_) {
        gestureStart_ = configuration_.frame;
        const RectD bounds = imageBounds();
        // The picture's size on screen is held for the whole gesture, so resizing the widget does
        // not change the scale of the drag.
        gestureDisplaySize_ = SizeD{bounds.width, bounds.height};
        if (configuration_.begin)
            configuration_.begin();
    }
    const PointD translation = geometry::normalizedTranslation(
        {point.x() - pressPoint_.x(), point.y() - pressPoint_.y()}, *gestureDisplaySize_);
    // A move has no corner, so an empty `corner_` selects moving; rotation has already returned
    // above.
    const RectD frame = corner_ ? geometry::resized(*gestureStart_, *corner_, translation,
                                                    configuration_.pixelSize, configuration_.aspectRatio)
                                : geometry::moved(*gestureStart_, translation, configuration_.pixelSize);
    if (configuration_.update)
        configuration_.update(frame);
}

void CropCanvasSurface::release()
{
    const bool open = gestureStart_ || rotationStart_;
    // All gesture state is cleared before `end` is called. If that callback hides the surface or
    // leads to `cutOff` in another way, nothing is open any more and `end` is not sent twice.
    gesture_ = Gesture::none;
    gestureStart_.reset();
    gestureDisplaySize_.reset();
    rotationStart_.reset();
    rotationCentre_.reset();
    if (open && configuration_.end)
        configuration_.end();
}

// Ends whatever is in progress and does nothing otherwise, so it can be called from several places
// without a check.
void CropCanvasSurface::cutOff()
{
    if (gesture_ != Gesture::none || gestureStart_ || rotationStart_)
        release();
}

// A hidden surface cannot count on receiving the release, so the drag ends here.
void CropCanvasSurface::hideEvent(QHideEvent* event)
{
    cutOff();
    QWidget::hideEvent(event);
}

void CropCanvasSurface::changeEvent(QEvent* event)
{
    // A dialog or another window taking over ends the drag: no release
    // would come.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        cutOff();
    QWidget::changeEvent(event);
}

// Performs one accessible step as a complete gesture with `begin`, `update` and `end`. Only the
// sign of `step` matters: positive moves the corner outwards by 0.01 of the picture on each axis,
// negative inwards. On a 6000 pixel wide photograph that asks for 60 pixels, before `resized`
// applies the aspect ratio and its own limits.
void CropCanvasSurface::adjustCorner(Corner corner, int step)
{
    if (configuration_.image.isNull())
        return;
    const double s = step > 0 ? 1 : -1;
    const PointD translation{s * geometry::horizontalSign(corner) * 0.01,
                             s * geometry::verticalSign(corner) * 0.01};
    if (configuration_.begin)
        configuration_.begin();
    if (configuration_.update)
        configuration_.update(geometry::resized(configuration_.frame, corner, translation,
                                                configuration_.pixelSize, configuration_.aspectRatio));
    if (configuration_.end)
        configuration_.end();
}

void CropCanvasSurface::adjustRotation(int step)
{
    if (configuration_.image.isNull())
        return;
    if (configuration_.begin)
        configuration_.begin();
    // Passes an absolute rotation, not a difference: a step up from 2.0 sends 2.1.
    if (configuration_.rotate)
        configuration_.rotate(configuration_.rotation + (step > 0 ? 0.1 : -0.1));
    if (configuration_.end)
        configuration_.end();
}

// ---- Drawing.

void CropCanvasSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), EditorTheme::workspace());
    if (!configuration_.image.isNull()) {
        const QRectF bounds = qt(imageBounds());
        const double ratio = devicePixelRatioF();
        const QSize device(std::max(1, int(std::lround(bounds.width() * ratio))),
                           std::max(1, int(std::lround(bounds.height() * ratio))));
        // Smooth scaling is costly, so the result is kept until the image or its size in device
        // pixels changes. Dragging the frame alone reuses it. A picture 1000 wide at a pixel ratio
        // of 2 is scaled to 2000.
        if (scaledKey_ != configuration_.image.cacheKey() || scaled_.size() != device) {
            // The target already has the right proportions. Ignoring the aspect ratio yields
            // exactly that size, which the comparison above needs in order to match next time.
            scaled_ = configuration_.image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                          .scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            scaledKey_ = configuration_.image.cacheKey();
        }
        painter.drawImage(bounds, scaled_);

        const QRectF d = qt(displayedFrame());
        QPainterPath dimming;
        // The frame lies inside both rectangles, so the odd-even rule leaves it unfilled and only
        // the picture around it is darkened.
        dimming.setFillRule(Qt::OddEvenFill);
        dimming.addRect(bounds);
        dimming.addRect(d);
        painter.fillPath(dimming, QColor(0, 0, 0, 140));

        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath grid;
        // Lines at one and two thirds: a frame 300 wide starting at 100 gets them at 200 and 300.
        for (int i = 1; i <= 2; ++i) {
            grid.moveTo(d.x() + d.width() * i / 3, d.top());
            grid.lineTo(d.x() + d.width() * i / 3, d.bottom());
            grid.moveTo(d.left(), d.y() + d.height() * i / 3);
            grid.lineTo(d.right(), d.y() + d.height() * i / 3);
        }
        painter.strokePath(grid,
                           QPen(QColor(255, 255, 255, 102), 0.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.setPen(QPen(QColor(255, 255, 255, 242), 1));
        painter.setBrush(Qt::NoBrush);
        // The half pixel inset keeps the one pixel outline inside the frame's edge instead of
        // straddling it.
        painter.drawRect(d.adjusted(0.5, 0.5, -0.5, -0.5));

        painter.setPen(QPen(QColor(0, 0, 0, 179), 1));
        painter.setBrush(Qt::white);
        for (Corner corner : geometry::allCorners) {
            const PointD p = geometry::point(corner, displayedFrame());
            // The visible square is 10 pixels wide, while the handle that takes the pointer is 28.
            painter.drawRect(QRectF(p.x - 5, p.y - 5, 10, 10));
        }
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(31, 31, 31));
    // This is the background of `bar_`, so the rectangle must match the geometry set in
    // `placeChildren`. It is drawn with or without an image.
    painter.drawRoundedRect(QRectF(6, 6, std::max(width() - 12, 0), 32), 6, 6);
}

} // namespace orvel
