#pragma once

#include "OrvelVideo/editorkit/ControlAccessibility.h"
#include "OrvelVideo/editorkit/ControlBinding.h"

#include <QWidget>

namespace orvel {

// The editor's check box: a 22 × 22 well in the input colour with a check
// mark while on. A click or the space bar writes the opposite of the bound
// value.
class FilmCheckbox : public QWidget, public BoundControl, public AccessibleValueSource {
    Q_OBJECT
public:
    explicit FilmCheckbox(ControlBinding<bool> isOn = ControlBinding<bool>::holding(false),
                          const QString& label = {}, QWidget* parent = nullptr);

    void setBinding(ControlBinding<bool> isOn);
    void setLabel(const QString& label);
    void refresh() override;

    // The value shown.
    bool isOn() const { return shown_; }
    QSize sizeHint() const override { return {22, 22}; }

    QAccessible::Role accessibleRole() const override { return QAccessible::CheckBox; }
    QString accessibleValueText() const override;
    std::optional<bool> accessibleChecked() const override { return shown_; }
    QString accessibleAction() const override { return QAccessibleActionInterface::toggleAction(); }
    void accessibleTrigger() override { toggle(); }

signals:
    // The user changed the value (after it was written).
    void activated();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void toggle();

    ControlBinding<bool> binding_;
    bool shown_ = false;
    bool pressed_ = false;
};

} // namespace orvel
