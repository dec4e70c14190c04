#pragma once

#include <QAccessible>
#include <QString>

#include <optional>

namespace orvel {

// A painted control that tells assistive technology its role and value text
// (a check box's "On"/"Off", a pop-up's shown title).
class AccessibleValueSource {
public:
    virtual ~AccessibleValueSource() = default;
    virtual QAccessible::Role accessibleRole() const = 0;
    virtual QString accessibleValueText() const = 0;
    // A control that is checked or not (a check box) says which; the others
    // say nothing.
    virtual std::optional<bool> accessibleChecked() const { return std::nullopt; }
    // The control's own action as assistive technology names it (a check
    // box's toggle, a pop-up's show-menu), empty for none, and running it, as
    // a click does.
    virtual QString accessibleAction() const { return {}; }
    virtual void accessibleTrigger() {}
};

// Lets Qt's accessibility ask those controls; runs once, from their constructors.
void installControlAccessibility();

} // namespace orvel
