/*
 * Resolves a profile id to its film tables, asking the native store first and the built-in looks
 * second, so a native profile hides a built-in look of the same id; tables made from a look stay
 * in a map until releaseMemory().
 */
#include "OrvelVideo/media/VideoProfileLibrary.h"

#include "OrvelCore/tables/BuiltinLooks.h"
#include "OrvelCore/tables/NativeProfileStore.h"

#include <algorithm>

namespace orvel {

namespace {

const BuiltinLook* builtinLook(const std::string& id)
{
    const auto& looks = BuiltinLooks::all();
    const auto found = std::find_if(looks.begin(), looks.end(), [&](const BuiltinLook& look) { return look.id == id; });
    return found == looks.end() ? nullptr : &*found;
}

} // namespace

VideoProfileLibrary::VideoProfileLibrary(NativeProfileStore& native) : native_(native) {}

VideoProfileLibrary::VideoProfileLibrary() : VideoProfileLibrary(NativeProfileStore::shared()) {}

std::optional<std::vector<FilmLUT>> VideoProfileLibrary::load(const std::string& id)
{
    if (native_.contains(id))
        return native_.load(id);
    if (id == "original")
        return std::nullopt;
    const auto* look = builtinLook(id);
    if (!look)
        return std::nullopt;
    // A look's tables are made on the first request for its id, and again on the first one after
    // releaseMemory(). Callers get a copy, so clearing the map leaves their tables intact.
    auto held = ownTables_.find(id);
    if (held == ownTables_.end()) {
        held = ownTables_.emplace(id, look->tables()).first;
        ++madeLooks_;
    }
    return held->second;
}

void VideoProfileLibrary::releaseMemory()
{
    ownTables_.clear();
}

bool VideoProfileLibrary::supports(const std::string& id, const NativeProfileStore& native)
{
    // Passing here does not promise tables: "original" is accepted, yet load() gives none for it
    // unless the native store holds that id.
    for (const char* named : {"", "original", "linear", "cineon", "kodak:endura-glossy:paper"})
        if (id == named)
            return true;
    return native.contains(id) || builtinLook(id) != nullptr;
}

} // namespace orvel
