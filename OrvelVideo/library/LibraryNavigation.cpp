/*
 * Keeps browser-style folder history and edits the favourite and recent lists. Leaving a folder
 * feeds the Back list, and going back or forward moves one entry between the two lists through one
 * shared step. Folders are compared in standardized form, while the lists keep the paths as they
 * were given.
 */
#include "OrvelVideo/library/LibraryNavigation.h"

#include "OrvelCore/services/DirectoryPath.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace orvel {

namespace {

bool samePath(const fs::path& a, const fs::path& b)
{
    return DirectoryPath::standardized(a) == DirectoryPath::standardized(b);
}

} // namespace

void LibraryNavigation::leave(const std::optional<fs::path>& current, const fs::path& target)
{
    // Without a current folder, or when the target is the same one, both lists stay as they are.
    if (current && !samePath(*current, target)) {
        backStack_.push_back(*current);
        // The front entry is the oldest: with a limit of 2, leaving A, B and C keeps B and C.
        if (backStack_.size() > backLimit_)
            backStack_.erase(backStack_.begin());
        forwardStack_.clear();
    }
}

std::optional<fs::path> LibraryNavigation::step(Folders& from, Folders& to, const std::optional<fs::path>& current)
{
    // Returning before the push keeps the current folder out of the other list when there is
    // nowhere to go.
    if (from.empty())
        return std::nullopt;
    const auto target = from.back();
    from.pop_back();
    if (current)
        to.push_back(*current);
    return target;
}

bool LibraryNavigation::beginChoosing()
{
    if (choosing_)
        return false;
    choosing_ = true;
    return true;
}

bool LibraryNavigation::holds(const Folders& folders, const fs::path& folder)
{
    return std::any_of(folders.begin(), folders.end(), [&](const fs::path& entry) { return samePath(entry, folder); });
}

LibraryNavigation::Folders LibraryNavigation::toggled(Folders favorites, const fs::path& folder)
{
    if (holds(favorites, folder))
        std::erase_if(favorites, [&](const fs::path& entry) { return samePath(entry, folder); });
    else
        favorites.push_back(folder);
    return favorites;
}

LibraryNavigation::Folders LibraryNavigation::visited(Folders recent, const fs::path& folder, std::size_t limit)
{
    // Removing the old entry first keeps a revisited folder from being listed twice.
    std::erase_if(recent, [&](const fs::path& entry) { return samePath(entry, folder); });
    recent.insert(recent.begin(), folder);
    if (recent.size() > limit)
        recent.resize(limit);
    return recent;
}

LibraryNavigation::Folders LibraryNavigation::without(Folders folders, const fs::path& folder)
{
    std::erase_if(folders, [&](const fs::path& entry) { return samePath(entry, folder); });
    return folders;
}

} // namespace orvel
