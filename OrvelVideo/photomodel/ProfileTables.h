#pragma once

#include "OrvelCore/tables/NativeProfileStore.h"
#include "OrvelVideo/render/engine/RenderEngine.h"

#include <string>

namespace orvel {

// The tables a render uses for profile `id`: the imported ones when there
// are, else the native ones, else none. Throws what loading throws.
inline FilmTables profileTables(NativeProfileStore* store, const std::string& id, const FilmTables& imported)
{
    if (imported)
        return imported;
    if (store && store->contains(id))
        return store->load(id);
    return std::nullopt;
}

} // namespace orvel
