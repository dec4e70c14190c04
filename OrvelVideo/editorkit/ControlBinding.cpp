/*
 * Refreshes the bound controls in a widget tree, and sets a widget's own enabled state
 * independently of its parent's.
 */
#include "OrvelVideo/editorkit/ControlBinding.h"

#include <QWidget>

namespace orvel {

void refreshBoundControls(QWidget* root)
{
    if (!root)
        return;
    for (QObject* child : root->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget)
            continue;
        if (auto* control = dynamic_cast<BoundControl*>(widget))
            control->refresh();
        else
            refreshBoundControls(widget);
    }
}

void setOwnEnabled(QWidget* widget, bool enabled)
{
    // WA_ForceDisabled records the widget's own setting, whereas isEnabled() also reflects its
    // parents. Equality here means the setting is the opposite of the one wanted.
    if (widget->testAttribute(Qt::WA_ForceDisabled) == enabled)
        widget->setEnabled(enabled);
}

} // namespace orvel
