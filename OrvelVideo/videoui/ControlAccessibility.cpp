#include "OrvelVideo/videoui/ControlAccessibility.h"

#include <QAccessibleWidget>
#include <QWidget>
#include <mutex>

namespace orvel {

namespace {

class ValueAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    ValueAccessible(QWidget* widget, AccessibleValueSource& source)
        : QAccessibleWidget(widget, source.accessibleRole()), source_(source)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return source_.accessibleValueText();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        source_.addAccessibleState(state);
        return state;
    }

    // The control's own actions, while it is enabled, before the widget's.
    QStringList actionNames() const override
    {
        QStringList names = widget()->isEnabled() ? source_.accessibleActionNames() : QStringList();
        names += QAccessibleWidget::actionNames();
        return names;
    }

    void doAction(const QString& name) override
    {
        if (widget()->isEnabled() && source_.accessibleActionNames().contains(name)) {
            source_.doAccessibleAction(name);
            return;
        }
        QAccessibleWidget::doAction(name);
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface && source_.accessibleNumber())
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QVariant currentValue() const override { return number().value; }
    void setCurrentValue(const QVariant& value) override
    {
        if (widget()->isEnabled() && value.canConvert<double>())
            source_.setAccessibleNumber(value.toDouble());
    }
    QVariant maximumValue() const override { return number().maximum; }
    QVariant minimumValue() const override { return number().minimum; }
    QVariant minimumStepSize() const override { return number().step; }

private:
    AccessibleValueSource::Number number() const
    {
        return source_.accessibleNumber().value_or(AccessibleValueSource::Number{});
    }

    AccessibleValueSource& source_;
};

QAccessibleInterface* makeAccessible(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    auto* source = dynamic_cast<AccessibleValueSource*>(object);
    if (!widget || !source)
        return nullptr;
    return new ValueAccessible(widget, *source);
}

} // namespace

void installControlAccessibility()
{
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(makeAccessible); });
}

} // namespace orvel
