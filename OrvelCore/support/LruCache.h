#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace orvel {

// A small thread-safe cache in least-recently-used order, bounded by an item
// count and a total cost (usually bytes). Inserting evicts the least recently
// used items until both limits hold again; the item just inserted always
// stays, so one item dearer than the whole cost limit still serves the next
// lookup instead of being built again every time.
template <typename Key, typename Value, typename Hash = std::hash<Key>> class LruCache {
public:
    LruCache(std::size_t countLimit, std::uint64_t costLimit) : countLimit_(countLimit), costLimit_(costLimit)
    {
    }

    // A copy of the value, which becomes the most recently used.
    std::optional<Value> find(const Key& key)
    {
        std::lock_guard lock(mutex_);
        const auto found = index_.find(key);
        if (found == index_.end())
            return std::nullopt;
        order_.splice(order_.begin(), order_, found->second);
        return found->second->value;
    }

    void insert(const Key& key, Value value, std::uint64_t cost)
    {
        std::lock_guard lock(mutex_);
        if (const auto found = index_.find(key); found != index_.end()) {
            totalCost_ -= found->second->cost;
            order_.erase(found->second);
            index_.erase(found);
        }
        order_.push_front(Item{key, std::move(value), cost});
        index_.emplace(key, order_.begin());
        totalCost_ += cost;
        while (order_.size() > 1 && (order_.size() > countLimit_ || totalCost_ > costLimit_)) {
            totalCost_ -= order_.back().cost;
            index_.erase(order_.back().key);
            order_.pop_back();
        }
    }

    void clear()
    {
        std::lock_guard lock(mutex_);
        order_.clear();
        index_.clear();
        totalCost_ = 0;
    }

    std::size_t count() const
    {
        std::lock_guard lock(mutex_);
        return order_.size();
    }

    std::uint64_t totalCost() const
    {
        std::lock_guard lock(mutex_);
        return totalCost_;
    }

private:
    struct Item {
        Key key;
        Value value;
        std::uint64_t cost;
    };

    const std::size_t countLimit_;
    const std::uint64_t costLimit_;
    mutable std::mutex mutex_;
    std::list<Item> order_; // most recently used first
    std::unordered_map<Key, typename std::list<Item>::iterator, Hash> index_;
    std::uint64_t totalCost_ = 0;
};

} // namespace orvel
