#pragma once

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvel {

// The order of names in a file browser, the same in every locale: letter case
// ignored through Unicode case folding, runs of ASCII digits compared by
// their value ("Clip 2" before "Clip 10"), and names that still compare
// equal ordered by their bytes. Bytes that are not UTF-8 read as U+FFFD.
namespace filenameorder {

// A name prepared for comparison: its case-folded code points.
std::u32string key(std::string_view name);

// Negative, zero or positive as `a` sorts before, with or after `b`; zero
// only for equal bytes.
int compare(std::string_view a, std::string_view b);
int compareKeys(const std::u32string& a, std::string_view aBytes, const std::u32string& b, std::string_view bBytes);

inline bool less(std::string_view a, std::string_view b)
{
    return compare(a, b) < 0;
}

// Sorts `items` by the name `nameOf` gives, stably, preparing each name once.
template <class T, class NameOf> void sort(std::vector<T>& items, NameOf nameOf)
{
    std::vector<std::string> names;
    std::vector<std::u32string> keys;
    names.reserve(items.size());
    keys.reserve(items.size());
    for (const auto& item : items) {
        names.emplace_back(nameOf(item));
        keys.push_back(key(names.back()));
    }
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t left, std::size_t right) {
        return compareKeys(keys[left], names[left], keys[right], names[right]) < 0;
    });
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (const auto index : order)
        sorted.push_back(std::move(items[index]));
    items = std::move(sorted);
}

} // namespace filenameorder
} // namespace orvel
