/*
 * Extends Qt's standard widget interface for painted controls that implement
 * AccessibleValueSource. The factory makes a ValueAccessible for such a widget; this adds the
 * control's value text, checked state and own action, and leaves the rest to QAccessibleWidget.
 */
#include "OrvelVideo/videoui/ControlAccessibility.h"

#include <QAccessibleWidget>
#include <QWidget>
#include <mutex>

namespace orvel {

namespace {

// Asks the control itself on every call rather than keeping a reference to
// it: while the widget is being destroyed it is no longer the control, and the
// cast then finds nothing to ask.
class ValueAccessible final : public QAccessibleWidget {
public:
    ValueAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            if (const AccessibleValueSource* control = source())
                return control->accessibleValueText();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // Without an answer from the control both flags stay as the base class set them, so a
        // pop-up is not announced as an unchecked box.
        if (const AccessibleValueSource* control = source())
            if (const std::optional<bool> checked = control->accessibleChecked()) {
                state.checkable = true;
                state.checked = *checked;
            }
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        // A disabled control does not offer its own action; the base class's names follow in
        // either case.
        if (const AccessibleValueSource* control = source(); control && widget()->isEnabled())
            if (const QString action = control->accessibleAction(); !action.isEmpty())
                names << action;
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override
    {
        // The name is matched before the enabled test, so the control's own action on a disabled
        // control ends here and is not passed on to the base class.
        if (AccessibleValueSource* control = source(); control && !name.isEmpty() &&
                                                       name == control->accessibleAction()) {
            if (widget()->isEnabled())
                control->accessibleTrigger();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    AccessibleValueSource* source() const { return dynamic_cast<AccessibleValueSource*>(widget()); }
};

// Both casts must succeed, otherwise Qt tries other factories. The role is read once, here, and
// stays fixed for the interface's life.
QAccessibleInterface* makeAccessible(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    auto* source = dynamic_cast<AccessibleValueSource*>(object);
    if (!widget || !source)
        return nullptr;
    return new ValueAccessible(widget, source->accessibleRole());
}

} // namespace

void installControlAccessibility()
{
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(makeAccessible); });
}

} // namespace orvel
