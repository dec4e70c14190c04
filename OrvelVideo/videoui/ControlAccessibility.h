#pragma once

#include <QAccessible>
#include <QString>

namespace orvel {

// A painted control that tells assistive technology its role and value text
// (a check box's "On"/"Off", a pop-up's shown title).
class AccessibleValueSource {
public:
    virtual ~AccessibleValueSource() = default;
    virtual QAccessible::Role accessibleRole() const = 0;
    virtual QString accessibleValueText() const = 0;
};

// Lets Qt's accessibility ask those controls; runs once, from their constructors.
void installControlAccessibility();

} // namespace orvel
