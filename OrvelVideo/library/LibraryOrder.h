#pragma once

#include "OrvelVideo/library/LibraryNames.h"
#include "OrvelVideo/library/LibraryRecords.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvel {

// The order of the listed items under the sort menu, and which of them the
// format menu, the rating filter and the search let through.
class LibraryOrder {
public:
    using ItemID = std::string;
    using Ratings = std::map<ItemID, std::int64_t>;

    // Sorts `items` (whose sort keys are `keys`, by position); ties go by
    // name, then by path.
    void sort(const std::vector<LibraryItem>& items, const LibraryNameKeys& keys, LibrarySortOrder order,
              const Ratings& ratings);
    void clear() { orderedIDs_.clear(); }

    // The sorted items that pass; a rating filter of -1 lets every item
    // through, 0 only those without stars, n those with n or more.
    std::vector<LibraryItem> visible(const std::vector<LibraryItem>& items,
                                     const std::unordered_map<ItemID, std::size_t>& indexByID,
                                     LibraryFileFilter filter, const std::string& search, std::int64_t ratingFilter,
                                     const Ratings& ratings) const;

private:
    std::vector<ItemID> orderedIDs_;
};

} // namespace orvel
