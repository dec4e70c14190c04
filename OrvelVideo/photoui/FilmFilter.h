#pragma once

#include "OrvelVideo/sharedmodel/PresetItem.h"

#include <QString>

#include <set>
#include <string>
#include <vector>

namespace orvel {

// What the film browser shows of the presets: a collection ("All Films" for
// every one), a name search, favourites only or not, and the name order.
struct FilmFilter {
    static constexpr const char* allFilms = "All Films";

    QString search;
    QString category = QString::fromLatin1(allFilms);
    bool sortAscending = true;
    bool favoritesOnly = false;

    bool operator==(const FilmFilter&) const = default;
};

namespace filmbrowser {

// The presets the film grid shows, in order: those of the chosen collection
// (compared exactly), whose name contains the search (case-insensitively,
// accents counting, never trimmed; an empty search matches all) and, with
// favourites only, that are favourites; "original" first, the others by the
// code points of their composed names in the chosen direction, equal names
// in the model's order.
std::vector<PresetItem> visiblePresets(const std::vector<PresetItem>& presets,
                                       const std::set<std::string>& favoriteIDs, const FilmFilter& filter);

// The collection pop-up's options: "All Films", then every distinct
// collection of the presets in the same code point order.
std::vector<QString> categories(const std::vector<PresetItem>& presets);

// The code point order of the film browser: the composed forms' code points.
bool nameLess(const QString& a, const QString& b);

} // namespace filmbrowser

} // namespace orvel
