#pragma once

#include "OrvelVideo/library/LibraryRecords.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvel {

// The keyboard modifiers a selection click carries (the Ctrl key stands for
// the platform's command modifier).
enum class SelectionModifier : unsigned { none = 0, shift = 1, command = 2 };
inline SelectionModifier operator|(SelectionModifier a, SelectionModifier b)
{
    return static_cast<SelectionModifier>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
inline bool holds(SelectionModifier set, SelectionModifier flag)
{
    return (static_cast<unsigned>(set) & static_cast<unsigned>(flag)) != 0;
}

// The desktop selection over a list of item IDs: clicks with and without
// Shift and Ctrl, arrow keys, select all and invert, with the anchor a Shift
// range starts from and the lead (the focused item). The selected set is the
// model's published one, kept here by reference; every change to it is told
// through `changed`. GUI thread only.
class LibrarySelection {
public:
    using ItemID = std::string;
    using IDs = std::vector<ItemID>;

    LibrarySelection(std::set<ItemID>& selected, std::function<void()> changed);

    const std::optional<ItemID>& lead() const { return lead_; }
    // Nothing selected, and neither an anchor nor a lead.
    bool isEmpty() const { return selected_.empty() && !anchor_ && !lead_; }

    void clear();
    // Keeps what of the selection is in `ids`.
    void retain(const IDs& ids);
    void selectAll(const IDs& ids);
    void invert(const IDs& ids);
    void select(const ItemID& id, SelectionModifier modifiers, const IDs& ids);
    void move(std::int64_t by, const IDs& ids, bool extending);

    // Of `items`, those selected, in their order.
    std::vector<std::filesystem::path> urls(const std::vector<LibraryItem>& items) const;
    std::int64_t byteCount(const std::vector<LibraryItem>& items) const;

private:
    void set(std::set<ItemID> ids);

    std::set<ItemID>& selected_;
    std::function<void()> changed_;
    std::optional<ItemID> anchor_;
    std::optional<ItemID> lead_;
};

// Ratings by item ID, 1 to 5 stars; an item without one has 0.
using LibraryRatings = std::map<std::string, std::int64_t>;
std::int64_t libraryRating(const LibraryRatings& ratings, const std::filesystem::path& url);
// `ratings` with `value` (clamped to 0...5; below 1 removes) for `urls`.
LibraryRatings withLibraryRating(LibraryRatings ratings, std::int64_t value,
                                 const std::vector<std::filesystem::path>& urls);

} // namespace orvel
