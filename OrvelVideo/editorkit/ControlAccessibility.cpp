/*
 * Connects painted controls to Qt's accessibility: a factory, installed once, wraps a widget that
 * also implements AccessibleValueSource in an interface that forwards text, state, actions and
 * number to it. What the control does not answer falls through to QAccessibleWidget. For other
 * objects the factory returns null, which lets Qt try its other factories.
 */
#include "OrvelVideo/editorkit/ControlAccessibility.h"

#include <QAccessibleWidget>
#include <QWidget>
#include <mutex>

namespace orvel {

QStringList AccessibleValueSource::accessibleActionNames() const
{
    const QString action = accessibleAction();
    return action.isEmpty() ? QStringList() : QStringList{action};
}

void AccessibleValueSource::doAccessibleAction(const QString& name)
{
    // A control without an action reports an empty name, so an empty request would match it if it
    // were not excluded first.
    if (!name.isEmpty() && name == accessibleAction())
        accessibleTrigger();
}

namespace {

// Asks the control itself on every call rather than keeping a reference to
// it: while the widget is being destroyed it is no longer the control, and the
// cast then finds nothing to ask.
class ValueAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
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
        if (const AccessibleValueSource* control = source()) {
            if (const std::optional<bool> checked = control->accessibleChecked()) {
                state.checkable = true;
                state.checked = *checked;
            }
            // Runs after the checked flags are set, so the control has the last word on the whole
            // state.
            control->addAccessibleState(state);
        }
        return state;
    }

    // The control's own actions, while it is enabled, before the widget's.
    QStringList actionNames() const override
    {
        QStringList names;
        if (const AccessibleValueSource* control = source(); control && widget()->isEnabled())
            names = control->accessibleActionNames();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override
    {
        // The name is matched before the enabled test, so a disabled control swallows its own
        // action instead of handing it to the widget's fallback.
        if (AccessibleValueSource* control = source(); control && !name.isEmpty() &&
                                                       control->accessibleActionNames().contains(name)) {
            if (widget()->isEnabled())
                control->doAccessibleAction(name);
            return;
        }
        QAccessibleWidget::doAction(name);
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The value interface is offered only while the control has a number. The cast must stay:
        // the result travels as void*, and with two base classes the value interface may lie at
        // another address than this.
        if (type == QAccessible::ValueInterface)
            if (const AccessibleValueSource* control = source(); control && control->accessibleNumber())
                return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QVariant currentValue() const override { return number().value; }
    void setCurrentValue(const QVariant& value) override
    {
        if (AccessibleValueSource* control = source(); control && widget()->isEnabled() && value.canConvert<double>())
            control->setAccessibleNumber(value.toDouble());
    }
    QVariant maximumValue() const override { return number().maximum; }
    QVariant minimumValue() const override { return number().minimum; }
    QVariant minimumStepSize() const override { return number().step; }

private:
    AccessibleValueSource* source() const { return dynamic_cast<AccessibleValueSource*>(widget()); }
    AccessibleValueSource::Number number() const
    {
        // Without a control or a number, the value, range and step all read as 0.
        const AccessibleValueSource* control = source();
        return control ? control->accessibleNumber().value_or(AccessibleValueSource::Number{})
                       : AccessibleValueSource::Number{};
    }
};

QAccessibleInterface* makeAccessible(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    // AccessibleValueSource is not a QObject, so qobject_cast cannot find it; dynamic_cast crosses
    // over to it from the widget's other base.
    auto* source = dynamic_cast<AccessibleValueSource*>(object);
    if (!widget || !source)
        return nullptr;
    return new ValueAccessible(widget, source->accessibleRole());
}

} // namespace

void installControlAccessibility()
{
    // Each further install would register the factory again; call_once also covers simultaneous
    // first calls.
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(makeAccessible); });
}

} // namespace orvel
