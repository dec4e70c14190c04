/*
 * Sorts the listed items once and then filters them as often as needed. Sorting stores just the
 * item IDs, so filtering finds the items again through the index given to it and copies those that
 * pass. A change of filter, search or rating filter therefore needs no new sort, whereas a rating
 * changed under the rating order shows in the order after the next sort.
 */
#include "OrvelVideo/library/LibraryOrder.h"

#include "OrvelVideo/library/LibraryListing.h"

#include <algorithm>
#include <set>

namespace orvel {

void LibraryOrder::sort(const std::vector<LibraryItem>& items, const LibraryNameKeys& keys, LibrarySortOrder order,
                        const Ratings& ratings)
{
    // Positions are sorted instead of the items, so that one number still leads to both an item
    // and its key; keys must have an entry for each item, in the same order.
    std::vector<std::size_t> sorted(items.size());
    for (std::size_t i = 0; i < sorted.size(); ++i)
        sorted[i] = i;
    auto ratingOf = [&](const LibraryItem& item) {
        const auto found = ratings.find(item.id());
        return found == ratings.end() ? std::int64_t(0) : found->second;
    };
    // The comparison has to be a strict ordering, so two entries that tie on everything must
    // answer false both ways; they then keep their listed order.
    std::stable_sort(sorted.begin(), sorted.end(), [&](std::size_t left, std::size_t right) {
        const auto& ka = keys[left];
        const auto& kb = keys[right];
        const auto& a = items[left];
        const auto& b = items[right];
        auto byNameAscending = [&] {
            const int byName = ka.compareName(kb);
            return byName != 0 ? byName < 0 : ka.compareID(kb) < 0;
        };
        switch (order) {
        case LibrarySortOrder::nameAscending:
            return byNameAscending();
        // Just the name is reversed here: items whose names compare equal still go by ascending
        // ID, as in the other orders.
        case LibrarySortOrder::nameDescending: {
            const int byName = ka.compareName(kb);
            return byName != 0 ? byName > 0 : ka.compareID(kb) < 0;
        }
        case LibrarySortOrder::newest:
        case LibrarySortOrder::oldest: {
            // Equal dates, two missing ones included, fall back to the name.
            if (a.modifiedDate == b.modifiedDate)
                return byNameAscending();
            // A missing date counts as the earliest possible time, which puts the item last under
            // newest and first under oldest.
            const auto distantPast = std::chrono::system_clock::time_point::min();
            const auto da = a.modifiedDate.value_or(distantPast);
            const auto db = b.modifiedDate.value_or(distantPast);
            return order == LibrarySortOrder::newest ? da > db : da < db;
        }
        case LibrarySortOrder::rating: {
            // An item without an entry counts as 0 stars, so unrated items come after the rated
            // ones, by name.
            const auto ra = ratingOf(a), rb = ratingOf(b);
            return ra != rb ? ra > rb : byNameAscending();
        }
        case LibrarySortOrder::largest:
            return a.byteCount != b.byteCount ? a.byteCount > b.byteCount : byNameAscending();
        }
        return false;
    });
    orderedIDs_.clear();
    orderedIDs_.reserve(sorted.size());
    for (const auto position : sorted)
        orderedIDs_.push_back(items[position].id());
}

std::vector<LibraryItem> LibraryOrder::visible(const std::vector<LibraryItem>& items,
                                               const std::unordered_map<ItemID, std::size_t>& indexByID,
                                               LibraryFileFilter filter, const std::string& search,
                                               std::int64_t ratingFilter, const Ratings& ratings) const
{
    const auto& raw = libraryRawExtensions();
    // These are the extensions that the named cases below accept. One added to a case but not here
    // would show under Other Formats too.
    static const std::set<std::string> namedFormats = {"jpg", "jpeg", "tif", "tiff", "png", "heic", "heif"};
    const LibrarySearch searchText(search);
    std::vector<LibraryItem> visible;
    visible.reserve(orderedIDs_.size());
    for (const auto& id : orderedIDs_) {
        // An ID sorted earlier may no longer be in the index; it is skipped. The positions in the
        // index must belong to this same items vector.
        const auto position = indexByID.find(id);
        if (position == indexByID.end())
            continue;
        const auto& item = items[position->second];
        if (filter != LibraryFileFilter::all) {
            const auto extension = libraryLowerExtension(item.id());
            bool admitted = false;
            switch (filter) {
            case LibraryFileFilter::all:
                admitted = true;
                break;
            case LibraryFileFilter::raw:
                admitted = raw.count(extension) > 0;
                break;
            case LibraryFileFilter::jpeg:
                admitted = extension == "jpg" || extension == "jpeg";
                break;
            case LibraryFileFilter::tiff:
                admitted = extension == "tif" || extension == "tiff";
                break;
            case LibraryFileFilter::png:
                admitted = extension == "png";
                break;
            case LibraryFileFilter::heic:
                admitted = extension == "heic" || extension == "heif";
                break;
            case LibraryFileFilter::other:
                // Other means neither a raw extension nor one of the named formats.
                admitted = !raw.count(extension) && !namedFormats.count(extension);
                break;
            }
            if (!admitted)
                continue;
        }
        if (!searchText.matches(item.name))
            continue;
        if (ratingFilter >= 0) {
            const auto found = ratings.find(id);
            const auto stars = found == ratings.end() ? std::int64_t(0) : found->second;
            // With a filter of 3, an item with 2 stars is dropped and one with 3 is kept; with 0,
            // an item with 1 star is dropped. A negative filter skips this block.
            if (ratingFilter == 0 ? stars != 0 : stars < ratingFilter)
                continue;
        }
        visible.push_back(item);
    }
    return visible;
}

} // namespace orvel
