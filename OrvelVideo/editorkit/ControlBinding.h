#pragma once

#include <functional>
#include <memory>
#include <utility>

class QWidget;

namespace orvel {

// Where a control reads and writes its value: a getter and a setter, and
// whether the value may be edited at all. Controls read through `get` to
// show a value and call `set` only for a user's action, never to show one.
template <typename T> struct ControlBinding {
    std::function<T()> get;
    std::function<void(const T&)> set;
    bool enabled = true;

    T value() const { return get ? get() : T{}; }
    void write(const T& value) const
    {
        if (set)
            set(value);
    }

    // A binding to a variable that outlives the control.
    static ControlBinding of(T& variable)
    {
        return {[&variable] { return variable; }, [&variable](const T& value) { variable = value; }, true};
    }
    // A binding to a value of its own, as a control without a model shows.
    static ControlBinding holding(T initial)
    {
        auto cell = std::make_shared<T>(std::move(initial));
        return {[cell] { return *cell; }, [cell](const T& value) { *cell = value; }, true};
    }
};

// A control that shows a bound value and reads it again when told: the
// owner calls refresh() after the model changed.
class BoundControl {
public:
    virtual ~BoundControl() = default;
    virtual void refresh() = 0;
};

// Refreshes every bound control inside `root` (not `root` itself); a bound
// control refreshes the ones it is made of.
void refreshBoundControls(QWidget* root);

// Enables or disables the widget itself; a disabled parent still disables it.
void setOwnEnabled(QWidget* widget, bool enabled);

} // namespace orvel
