#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace orvel {

// Which items of a lazily drawn list or grid are on screen: given the items
// near the visible part after each scroll, resize or change of the list, it
// calls `appear` for those that came and `disappear` for those that went,
// always in pairs (every appearance is matched by one disappearance, at the
// latest on clear()). Each item is a key and the value the calls need.
template <class Value> class VisibilityTracker {
public:
    using Call = std::function<void(const std::string& key, const Value& value)>;
    using Items = std::vector<std::pair<std::string, Value>>;

    VisibilityTracker(Call appear, Call disappear) : appear_(std::move(appear)), disappear_(std::move(disappear))
    {
    }
    VisibilityTracker(const VisibilityTracker&) = delete;
    VisibilityTracker& operator=(const VisibilityTracker&) = delete;

    // The items shown now: those no longer shown disappear first, then the
    // new ones appear, each in list order.
    void update(const Items& items)
    {
        std::map<std::string, Value> next;
        for (const auto& [key, value] : items)
            next.emplace(key, value);
        for (auto it = live_.begin(); it != live_.end();) {
            if (!next.contains(it->first)) {
                auto gone = *it;
                it = live_.erase(it);
                disappear_(gone.first, gone.second);
            } else {
                ++it;
            }
        }
        for (const auto& [key, value] : items) {
            if (live_.emplace(key, value).second)
                appear_(key, value);
        }
    }

    // Every item disappears (the view hides or goes away).
    void clear() { update({}); }

    bool contains(const std::string& key) const { return live_.contains(key); }
    const std::map<std::string, Value>& live() const { return live_; }

    // The items of a row of `count` items, the first at `lead`, one every
    // `pitch`, each `extent` long, that meet the visible stretch from
    // `offset` of `length`, widened by `margin` on both sides: [first, end).
    static std::pair<std::size_t, std::size_t> range(double offset, double length, double lead, double pitch,
                                                     double extent, std::size_t count, double margin)
    {
        if (count == 0 || pitch <= 0 || length <= 0)
            return {0, 0};
        const double from = offset - margin - lead - extent;
        const double to = offset + length + margin - lead;
        const double first = std::max(0.0, std::floor(from / pitch) + 1);
        const double end = std::min(double(count), std::ceil(to / pitch));
        if (end <= first)
            return {0, 0};
        return {std::size_t(first), std::size_t(end)};
    }

private:
    Call appear_;
    Call disappear_;
    std::map<std::string, Value> live_;
};

} // namespace orvel
