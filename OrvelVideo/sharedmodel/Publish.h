#pragma once

#include <utility>

namespace orvel {

// When a published value's change signal is sent.
enum class Emission {
    // On every assignment, also when the value stays the same: the
    // listeners run their work each time the setter is called.
    everyAssignment,
    // Only when the new value differs from the old one.
    onChange,
};

// When two values are the same for onChange; the values of an
// everyAssignment field need no comparison.
struct SameValue {
    template <class T, class U> bool operator()(const T& a, const U& b) const { return a == b; }
};

// Stores `value` in `field` and calls `notify` as `emission` says. Returns
// whether it was called. `same` says when two values are the same (QImage,
// for one, compares by picture rather than by pixels).
template <Emission emission, class T, class V, class Notify, class Same = SameValue>
bool publishVia(T& field, V&& value, Notify&& notify, Same same = {})
{
    if constexpr (emission == Emission::onChange) {
        if (same(field, value))
            return false;
    }
    field = std::forward<V>(value);
    notify();
    return true;
}

// The same, sending `owner`'s change signal.
template <Emission emission, class Owner, class T, class V, class Signal, class Same = SameValue>
bool publish(Owner& owner, T& field, V&& value, Signal signal, Same same = {})
{
    return publishVia<emission>(field, std::forward<V>(value), [&] { (owner.*signal)(); }, same);
}

} // namespace orvel
