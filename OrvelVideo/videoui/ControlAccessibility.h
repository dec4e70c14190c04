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
    virtual void addAccessibleState(QAccessible::State&) const {}
    // Names as QAccessibleActionInterface gives them (pressAction() ...).
    virtual QStringList accessibleActionNames() const { return {}; }
    virtual void doAccessibleAction(const QString&) {}
    virtual std::optional<Number> accessibleNumber() const { return std::nullopt; }
    // Sets the value as the user would (rounded and limited by the control).
    virtual void setAccessibleNumber(double) {}
};

// Lets Qt's accessibility ask those controls; runs once, from their constructors.
void installControlAccessibility();

} // namespace orvel
