#include "OrvelVideo/videoui/ControlAccessibility.h"

#include <QAccessibleWidget>
#include <QWidget>
#include <mutex>

namespace orvel {

namespace {

class ValueAccessible final : public QAccessibleWidget {
public:
    ValueAccessible(QWidget* widget, const AccessibleValueSource& source)
        : QAccessibleWidget(widget, source.accessibleRole()), source_(source)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return source_.accessibleValueText();
        return QAccessibleWidget::text(kind);
    }

private:
    const AccessibleValueSource& source_;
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
