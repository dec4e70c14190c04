#pragma once

#include <functional>
#include <utility>

namespace orvel {

// A value of the workspace model that a control shows and changes: the
// getter reads the model, the setter is the model's own (recorded) edit.
// Made afresh on each call; it holds the model by pointer, so it must not
// outlive it. Converts to any control binding built from a getter, a setter
// and an enabled state.
template <typename T> struct Binding {
    std::function<T()> get;
    std::function<void(const T&)> set;

    T operator()() const { return get(); }

    template <typename Control>
    requires requires(std::function<T()> g, std::function<void(const T&)> s) { Control{g, s, true}; }
    operator Control() const { return Control{get, set, true}; }
};

} // namespace orvel
