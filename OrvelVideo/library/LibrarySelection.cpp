/*
 * Applies clicks, arrow keys and whole-list commands to a shared set of selected IDs. The callers
 * pass the current list of IDs with each operation, because ranges and steps depend on its order
 * and the set has none of its own. Arrow keys work out a target and then act as a click on it. The
 * anchor stays put while Shift ranges grow or shrink, and the lead follows the last item clicked
 * or reached. The rating functions at the end are separate and work on copies of the map.
 */
#include "OrvelVideo/library/LibrarySelection.h"

#include "OrvelCore/services/DirectoryPath.h"
#include "OrvelVideo/sharedmodel/Publish.h"

#include <algorithm>
#include <unordered_set>

namespace fs = std::filesystem;

namespace orvel {

// The set is held by reference and must outlive this object.
LibrarySelection::LibrarySelection(std::set<ItemID>& selected, std::function<void()> changed)
    : selected_(selected), changed_(std::move(changed))
{
}

void LibrarySelection::set(std::set<ItemID> ids)
{
    // The other methods change the set through this one call, which passes the change callback
    // along; writing to selected_ directly would bypass it.
    publishVia<Emission::onChange>(selected_, std::move(ids), changed_);
}

std::vector<fs::path> LibrarySelection::urls(const std::vector<LibraryItem>& items) const
{
    std::vector<fs::path> urls;
    for (const auto& item : items)
        if (selected_.count(item.id()))
            urls.push_back(item.url);
    return urls;
}

std::int64_t LibrarySelection::byteCount(const std::vector<LibraryItem>& items) const
{
    std::int64_t total = 0;
    for (const auto& item : items)
        if (selected_.count(item.id()))
            total += item.byteCount;
    return total;
}

void LibrarySelection::clear()
{
    set({});
    anchor_.reset();
    lead_.reset();
}

void LibrarySelection::retain(const IDs& ids)
{
    const std::unordered_set<ItemID> present(ids.begin(), ids.end());
    std::set<ItemID> kept;
    for (const auto& id : selected_)
        if (present.count(id))
            kept.insert(id);
    set(std::move(kept));
    // With a, c, d left of a selection of b, c, d anchored at b, the anchor moves to c, the first
    // selected ID in list order.
    if (anchor_ && !present.count(*anchor_)) {
        anchor_.reset();
        for (const auto& id : ids)
            if (selected_.count(id)) {
                anchor_ = id;
                break;
            }
    }
    // Done after the anchor is settled, since a vanished lead takes its place, which may be none.
    if (lead_ && !present.count(*lead_))
        lead_ = anchor_;
}

void LibrarySelection::selectAll(const IDs& ids)
{
    set(std::set<ItemID>(ids.begin(), ids.end()));
    if (ids.empty()) {
        anchor_.reset();
        lead_.reset();
    } else {
        anchor_ = ids.front();
        lead_ = ids.back();
    }
}

void LibrarySelection::invert(const IDs& ids)
{
    // Built from the given list, so selected IDs outside it are dropped: with b selected in a, b,
    // c, the result is a and c, and both anchor and lead become a.
    std::set<ItemID> inverted;
    for (const auto& id : ids)
        if (!selected_.count(id))
            inverted.insert(id);
    set(std::move(inverted));
    anchor_.reset();
    for (const auto& id : ids)
        if (selected_.count(id)) {
            anchor_ = id;
            break;
        }
    lead_ = anchor_;
}

void LibrarySelection::select(const ItemID& id, SelectionModifier modifiers, const IDs& ids)
{
    const auto position = std::find(ids.begin(), ids.end(), id);
    // An ID outside the list changes nothing, not even the lead.
    if (position == ids.end())
        return;
    lead_ = id;
    if (holds(modifiers, SelectionModifier::shift) && anchor_) {
        const auto anchor = std::find(ids.begin(), ids.end(), *anchor_);
        // If the anchor has left the list, the click is handled below as one without Shift.
        if (anchor != ids.end()) {
            auto first = std::min(position, anchor);
            auto last = std::max(position, anchor);
            // The end of a range is exclusive, hence the added one: an anchor at position 4 and a
            // click at 1 select 1 to 4. The anchor is left alone, so the next Shift click starts
            // from it again.
            std::set<ItemID> range(first, last + 1);
            if (holds(modifiers, SelectionModifier::command)) {
                auto selection = selected_;
                selection.insert(range.begin(), range.end());
                set(std::move(selection));
            } else {
                set(std::move(range));
            }
            return;
        }
    }
    if (holds(modifiers, SelectionModifier::command)) {
        auto selection = selected_;
        // erase returns 0 when the ID was not selected, and then it is added. The anchor moves
        // here in both cases.
        if (!selection.erase(id))
            selection.insert(id);
        set(std::move(selection));
        anchor_ = id;
        return;
    }
    set({id});
    anchor_ = id;
}

void LibrarySelection::move(std::int64_t by, const IDs& ids, bool extending)
{
    if (ids.empty())
        return;
    const auto count = static_cast<std::int64_t>(ids.size());
    std::int64_t target;
    // Without a lead in the list, a step of 1 lands on the first item and a step of -1 on the
    // last: for five items, 5 - 1 is position 4.
    const auto lead = lead_ ? std::find(ids.begin(), ids.end(), *lead_) : ids.end();
    if (lead != ids.end())
        target = (lead - ids.begin()) + by;
    else
        target = by >= 1 ? by - 1 : count + by;
    // Steps past an end stop there: from position 2 of four items, a step of 3 gives 5, cut to 3.
    target = std::clamp<std::int64_t>(target, 0, count - 1);
    select(ids[static_cast<std::size_t>(target)], extending ? SelectionModifier::shift : SelectionModifier::none,
           ids);
}

std::int64_t libraryRating(const LibraryRatings& ratings, const fs::path& url)
{
    // The keys are standardized paths, so the lookup has to use the same form.
    const auto found = ratings.find(DirectoryPath::standardized(url));
    return found == ratings.end() ? 0 : found->second;
}

LibraryRatings withLibraryRating(LibraryRatings ratings, std::int64_t value, const std::vector<fs::path>& urls)
{
    const auto stored = std::clamp<std::int64_t>(value, 0, 5);
    for (const auto& url : urls) {
        const auto id = DirectoryPath::standardized(url);
        // The value as given is tested: 0 and -2 remove the entry, while 9 is stored as 5. Unrated
        // items thus get no entry holding 0.
        if (value < 1)
            ratings.erase(id);
        else
            ratings[id] = stored;
    }
    return ratings;
}

} // namespace orvel
