#pragma once

#include <QAccessible>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvel {

// A painted control that tells assistive technology its role and value text
// (a check box's "On"/"Off", a pop-up's shown title), the states it has
// beyond a widget's own (checked, expanded) and the actions it offers
// besides taking the focus (press, toggle, show the menu, step a value).
class AccessibleValueSource {
public:
    // A numeric value and its range, for a control that has one (a slider).
    struct Number {
        double value = 0;
        double minimum = 0;
        double maximum = 0;
        double step = 0;
    };

    virtual ~AccessibleValueSource() = default;
    virtual QAccessible::Role accessibleRole() const = 0;
    virtual QString accessibleValueText() const = 0;
    // A control that is checked or not (a check box) says which; the others
    // say nothing.
    virtual std::optional<bool> accessibleChecked() const { return std::nullopt; }
    // States besides checked (expandable, expanded ...).
    virtual void addAccessibleState(QAccessible::State&) const {}
    // The control's own action as assistive technology names it (a check
    // box's toggle, a pop-up's show-menu), empty for none, and running it, as
    // a click does.
    virtual QString accessibleAction() const { return {}; }
    virtual void accessibleTrigger() {}
    // All of its actions, by the names QAccessibleActionInterface gives them;
    // by default the one above.
    virtual QStringList accessibleActionNames() const;
    virtual void doAccessibleAction(const QString& name);
    // A control with a number for a value (a slider) gives it with its range,
    // and takes one as the user's hand would (rounded and limited by it).
    virtual std::optional<Number> accessibleNumber() const { return std::nullopt; }
    virtual void setAccessibleNumber(double) {}
};

// Lets Qt's accessibility ask those controls; runs once, from their constructors.
void installControlAccessibility();

} // namespace orvel
