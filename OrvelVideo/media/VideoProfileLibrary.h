#pragma once

#include "OrvelCore/tables/FilmLUT.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvel {

class NativeProfileStore;

// The film and print tables of a profile id for video renders: native
// profiles from the store (which caches them itself), built-in looks made
// once here and kept until memory is short. No lock: each owner calls it
// from its own serial queue.
class VideoProfileLibrary {
public:
    explicit VideoProfileLibrary(NativeProfileStore& native);
    VideoProfileLibrary();

    // The tables, or none for "original" and ids nothing knows. Passes the
    // native store's error on.
    std::optional<std::vector<FilmLUT>> load(const std::string& id);
    // Forgets the built-in looks' tables.
    void releaseMemory();

    // Ids a video render can draw: the named ones that need no tables,
    // native profiles and built-in looks.
    static bool supports(const std::string& id, const NativeProfileStore& native);

    // How many built-in looks' tables were made, for tests.
    int madeLooks() const { return madeLooks_; }

private:
    NativeProfileStore& native_;
    std::map<std::string, std::vector<FilmLUT>> ownTables_;
    int madeLooks_ = 0;
};

} // namespace orvel
