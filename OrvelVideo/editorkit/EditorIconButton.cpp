/*
 * Paints an icon button by hand and passes its clicks to a replaceable callback. The setters
 * compare before they store, so pushing the same state again causes no repaint. A real change
 * leads to paintEvent(), which reads the symbol, the selection and the enabled state afresh.
 */
#include "OrvelVideo/editorkit/EditorIconButton.h"

#include "OrvelVideo/editorkit/EditorTheme.h"

#include <QPainter>
#include <QPainterPath>

namespace orvel {

EditorIconButton::EditorIconButton(const QString& symbol, const QString& label, std::function<void()> action,
                                   QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), action_(std::move(action))
{
    setFixedSize(32, 32);
    setFocusPolicy(Qt::TabFocus);
    setLabel(label);
    // The lambda reads action_ at click time, so a callback replaced through setAction() needs no
    // new connection.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_)
            action_();
    });
}

void EditorIconButton::setSymbol(const QString& symbol)
{
    if (symbol == symbol_)
        return;
    symbol_ = symbol;
    update();
}

void EditorIconButton::setLabel(const QString& label)
{
    if (toolTip() != label)
        setToolTip(label);
    if (accessibleName() != label)
        setAccessibleName(label);
}

void EditorIconButton::setSelected(bool selected)
{
    if (selected == selected_)
        return;
    selected_ = selected;
    update();
}

void EditorIconButton::setDisabled(bool disabled)
{
    // WA_ForceDisabled holds the button's own request; isEnabled() is also false under a disabled
    // parent and would mask it.
    if (testAttribute(Qt::WA_ForceDisabled) != disabled)
        setEnabled(!disabled);
}

void EditorIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.35);
    const QRectF face = QRectF(rect());
    if (selected_) {
        QPainterPath background;
        background.addRoundedRect(face, 5, 5);
        // 0.12 * 255 is 30.6, so the alpha is 31.
        painter.fillPath(background, QColor(255, 255, 255, qRound(0.12 * 255)));
    }
    EditorTheme::drawSymbol(painter, face, symbol_, selected_ ? QColor(Qt::white) : EditorTheme::primary(),
                            17);
}

} // namespace orvel
