/*
 * Turns pointer positions, arrow keys and accessibility requests into writes of one bound number.
 * They meet in changed(), which rounds, compares with the bound value, writes, refreshes the
 * painted copy shown_ and emits edited(). A drag is the span in which dragging_ is true; gesture_
 * reports its begin and end to a host, if there is one. Whatever can interrupt a drag calls
 * endDrag(), which may be called at any time and does nothing when no drag is open.
 */
#include "OrvelVideo/editorkit/FilmParameterSlider.h"

#include "OrvelVideo/editorkit/EditorTheme.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace orvel {

namespace {

QColor grey(int level, qreal opacity = 1)
{
    QColor colour = QColor::fromRgb(level, level, level);
    colour.setAlphaF(opacity);
    return colour;
}

void fillBar(QPainter& painter, const QRectF& bar, const QColor& colour)
{
    QPainterPath path;
    path.addRoundedRect(bar, 1, 1);
    painter.fillPath(path, colour);
}

} // namespace

FilmParameterSlider::FilmParameterSlider(QWidget* parent) : QWidget(parent)
{
    installControlAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

FilmParameterSlider::FilmParameterSlider(ControlBinding<double> value, double minimum, double maximum,
                                         double step, const QString& label, QWidget* parent)
    : FilmParameterSlider(parent)
{
    // The binding is set last, so that its refresh announces a value whose range, step and label
    // are already in place.
    setRange(minimum, maximum);
    setStep(step);
    setLabel(label);
    setBinding(std::move(value));
}

FilmParameterSlider::~FilmParameterSlider()
{
    // An open drag is closed while the slider is still whole. If the host is already going, its
    // gesture finds no host and reports nothing.
    endDrag();
}

void FilmParameterSlider::setBinding(ControlBinding<double> value)
{
    binding_ = std::move(value);
    setOwnEnabled(this, binding_.enabled);
    refresh();
}

void FilmParameterSlider::setRange(double minimum, double maximum)
{
    if (minimum == minimum_ && maximum == maximum_)
        return;
    minimum_ = minimum;
    maximum_ = maximum;
    update();
}

void FilmParameterSlider::setStep(double step)
{
    step_ = step;
}

void FilmParameterSlider::setLabel(const QString& label)
{
    if (accessibleName() != label)
        setAccessibleName(label);
}

void FilmParameterSlider::refresh()
{
    const double value = binding_.value();
    if (value == shown_)
        return;
    shown_ = value;
    update();
    QAccessibleValueChangeEvent event(this, shown_);
    QAccessible::updateAccessibility(&event);
}

QString FilmParameterSlider::accessibleValueText() const
{
    return QString::number(shown_, 'f', 2);
}

QStringList FilmParameterSlider::accessibleActionNames() const
{
    return {QAccessibleActionInterface::increaseAction(), QAccessibleActionInterface::decreaseAction()};
}

void FilmParameterSlider::doAccessibleAction(const QString& name)
{
    // Steps start from the bound value, not shown_, so a value changed since the last refresh is
    // not overwritten with a stale one.
    if (name == QAccessibleActionInterface::increaseAction())
        changed(binding_.value() + increment());
    else if (name == QAccessibleActionInterface::decreaseAction())
        changed(binding_.value() - increment());
}

std::optional<AccessibleValueSource::Number> FilmParameterSlider::accessibleNumber() const
{
    return Number{shown_, minimum_, maximum_, increment()};
}

void FilmParameterSlider::setAccessibleNumber(double value)
{
    changed(value);
}

double FilmParameterSlider::increment() const
{
    // Without a step, a hundredth of the range is used: 0.01 for 0 to 1, or 2 for 0 to 200.
    return step_ > 0 ? step_ : (maximum_ - minimum_) / 100;
}

double FilmParameterSlider::rounded(double raw, double minimum, double maximum, double step)
{
    const double s = std::max(step, 0.000001);
    // Steps are counted from zero, not from the minimum: with a step of 0.25 and a minimum of 0.1,
    // 0.3 gives round(1.2) = 1 and so 0.25. The clamp comes after, so an end of the range can be
    // reached even when it is no multiple of the step: 0.96 becomes 1.0, then 0.9 if that is the
    // maximum.
    double v = s * std::round(raw / s);
    v = std::max(minimum, v);
    return std::min(v, maximum);
}

double FilmParameterSlider::valueAt(double x) const
{
    // At a width of 110 the track runs from 5 to 105, so x = 30 in a range of 0 to 200 gives 50.
    // Positions beyond the track give values outside the range (x = 0 gives -10), which changed()
    // clamps.
    const double left = knobWidth / 2;
    const double track = std::max(width() - knobWidth, 1.0);
    return minimum_ + (x - left) / track * (maximum_ - minimum_);
}

double FilmParameterSlider::positionOf(double value) const
{
    const double left = knobWidth / 2;
    const double track = std::max(width() - knobWidth, 1.0);
    // The lower bound keeps an empty range from dividing by zero.
    const double span = std::max(maximum_ - minimum_, 0.000001);
    return left + track * (value - minimum_) / span;
}

void FilmParameterSlider::changed(double raw)
{
    // The comparison uses the rounded value, so pointer moves within one step neither write nor
    // emit. After a write, refresh() reads the binding again and shows what it really holds.
    const double v = rounded(raw, minimum_, maximum_, step_);
    if (v == binding_.value())
        return;
    binding_.write(v);
    refresh();
    emit edited();
}

void FilmParameterSlider::endDrag()
{
    if (!dragging_)
        return;
    dragging_ = false;
    // Reset first: the host's answer may come back here.
    const auto gesture = std::move(gesture_);
    if (gesture)
        gesture->end();
}

void FilmParameterSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    const QRectF bar = QRectF(rect());
    const QRectF track(bar.left() + knobWidth / 2, bar.center().y() - 1,
                       std::max(bar.width() - knobWidth, 1.0), 2);
    fillBar(painter, track, enabled ? grey(30) : grey(43));

    // The fill grows from zero, or from the end of the range nearer to zero.
    double anchor;
    // For -1 to 1 the fill starts at 0, in the middle: with a track from 5 to 105, a value of 0.5
    // fills from 55 to 80. A range of 2 to 10 fills from its left end, and -10 to -2 from its
    // right end.
    if (maximum_ < 0)
        anchor = std::max(maximum_, minimum_);
    else
        anchor = minimum_ <= 0 ? 0 : minimum_;
    const double span = std::max(maximum_ - minimum_, 0.000001);
    const double ax = track.left() + track.width() * (anchor - minimum_) / span;
    const double vx = track.left() + track.width() * (shown_ - minimum_) / span;
    QColor fill = EditorTheme::accent();
    fill.setAlphaF(enabled ? 1.0 : 0.25);
    fillBar(painter, QRectF(std::min(ax, vx), track.top(), std::abs(vx - ax), 2), fill);

    // A bound value outside the range leaves the knob at the track's end.
    const double knob = std::clamp(vx, track.left(), track.right());
    painter.setPen(Qt::NoPen);
    painter.setBrush(enabled ? grey(181) : grey(75));
    painter.drawEllipse(QRectF(knob - 4, bar.center().y() - 4, 8, 8));
}

void FilmParameterSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || dragging_) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    dragging_ = true;
    // The begin is reported before the first write, so the jump to the pointer belongs to the
    // drag. Without a host the slider drags just the same and gesture_ stays empty.
    if (ParameterEditGestureHost* host = ParameterEditGestureHost::find(this))
        gesture_ = std::make_unique<ParameterEditGestureHost::Gesture>(*host);
    // The host's answer may have disabled or hidden the slider.
    if (dragging_)
        changed(valueAt(event->position().x()));
}

void FilmParameterSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_)
        return;
    // A release that never arrived (the grab went elsewhere) ends the drag.
    if (!(event->buttons() & Qt::LeftButton)) {
        endDrag();
        return;
    }
    changed(valueAt(event->position().x()));
}

void FilmParameterSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (!dragging_ || event->button() != Qt::LeftButton)
        return;
    // The last value is written before the drag ends, so that the host receives it inside the same
    // edit.
    changed(valueAt(event->position().x()));
    endDrag();
}

void FilmParameterSlider::keyPressEvent(QKeyEvent* event)
{
    // The result still passes through rounding: with a step of 0.5, a bound 0.7 goes up to 1.2 and
    // lands on 1.0.
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        changed(binding_.value() - increment());
        return;
    case Qt::Key_Right:
    case Qt::Key_Up:
        changed(binding_.value() + increment());
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void FilmParameterSlider::hideEvent(QHideEvent* event)
{
    endDrag();
    QWidget::hideEvent(event);
}

void FilmParameterSlider::changeEvent(QEvent* event)
{
    // Qt sends this event also when a parent is disabled, so that ends the drag too.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        endDrag();
    QWidget::changeEvent(event);
}

bool FilmParameterSlider::event(QEvent* event)
{
    switch (event->type()) {
    // With the mouse grab or the window's activation lost, the release may not arrive here; the
    // drag ends now, and later moves are ignored.
    case QEvent::UngrabMouse:
    case QEvent::WindowDeactivate:
        endDrag();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

} // namespace orvel
