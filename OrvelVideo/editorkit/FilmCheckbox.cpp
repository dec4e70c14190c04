/*
 * Paints and drives a two-state control whose real value lives in a binding, with shown_ as the
 * painted copy. Left clicks, the space bar and the accessibility trigger end in toggle(), which
 * writes to the binding and lets refresh() read it back. shown_ changes in refresh() alone, so a
 * value changed from outside stays unseen until that is called.
 */
#include "OrvelVideo/editorkit/FilmCheckbox.h"

#include "OrvelVideo/editorkit/EditorTheme.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace orvel {

FilmCheckbox::FilmCheckbox(ControlBinding<bool> isOn, const QString& label, QWidget* parent) : QWidget(parent)
{
    installControlAccessibility();
    setFixedSize(22, 22);
    setFocusPolicy(Qt::TabFocus);
    setLabel(label);
    setBinding(std::move(isOn));
}

void FilmCheckbox::setBinding(ControlBinding<bool> isOn)
{
    binding_ = std::move(isOn);
    setOwnEnabled(this, binding_.enabled);
    refresh();
}

void FilmCheckbox::setLabel(const QString& label)
{
    if (accessibleName() != label)
        setAccessibleName(label);
}

void FilmCheckbox::refresh()
{
    const bool on = binding_.value();
    if (on == shown_)
        return;
    // shown_ is set before the events because accessibleValueText() reads it; an unchanged value
    // sends neither event.
    shown_ = on;
    update();
    QAccessibleValueChangeEvent event(this, accessibleValueText());
    QAccessible::updateAccessibility(&event);
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent checkedChange(this, changed);
    QAccessible::updateAccessibility(&checkedChange);
}

QString FilmCheckbox::accessibleValueText() const
{
    return shown_ ? QStringLiteral("On") : QStringLiteral("Off");
}

void FilmCheckbox::toggle()
{
    // The new state is read back, not assumed: if the binding keeps its old value, the mark stays
    // as it was.
    binding_.write(!binding_.value());
    refresh();
    emit activated();
}

void FilmCheckbox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF well(0, 0, 22, 22);
    QPainterPath path;
    path.addRoundedRect(well, 6, 6);
    painter.fillPath(path, EditorTheme::input());
    if (shown_)
        EditorTheme::drawSymbol(painter, well, QStringLiteral("checkmark"), QColor(235, 235, 235), 14);
}

void FilmCheckbox::mousePressEvent(QMouseEvent* event)
{
    // A second button cancels the click: left down, then right down, sets pressed_ to false, so
    // the left release toggles nothing.
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void FilmCheckbox::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click =
        pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click)
        toggle();
    event->accept();
}

void FilmCheckbox::keyPressEvent(QKeyEvent* event)
{
    // Auto-repeat is left out so that a held space bar toggles once.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        toggle();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace orvel
