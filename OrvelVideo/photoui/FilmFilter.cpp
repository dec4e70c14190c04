/*
 * Builds the preset list for the film grid and the entries of its collection menu. Each preset
 * passes the cheap collection and favourites tests before the name search; the survivors get one
 * precomputed sort key, are sorted through pointers and are copied into the result at the end.
 * Names and searches in plain ASCII avoid the Unicode conversions, while everything else goes
 * through QString.
 */
#include "OrvelVideo/photoui/FilmFilter.h"

#include <QList>

#include <algorithm>
#include <optional>
#include <string_view>

namespace orvel::filmbrowser {

namespace {

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The composed form's code points; plain ASCII needs no normalisation.
std::u32string sortKey(const QString& name)
{
    const bool ascii = std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x80; });
    const QString composed = ascii ? name : name.normalized(QString::NormalizationForm_C);
    // Whole code points are compared, not UTF-16 units: U+1F600 is stored as D83D DE00 and would
    // otherwise sort before U+FB01.
    const QList<uint> points = composed.toUcs4();
    return std::u32string(points.begin(), points.end());
}

std::u32string sortKey(const std::string& name)
{
    if (isAscii(name))
        return std::u32string(name.begin(), name.end());
    return sortKey(QString::fromStdString(name));
}

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Whether the name holds the search, letter case aside; `asciiSearch` is the
// search in lower case when it is plain ASCII.
bool nameContains(const std::string& name, const QString& search, const std::optional<std::string>& asciiSearch)
{
    // Both sides must be ASCII here; one accented letter in either sends the pair to Qt's case
    // folding.
    if (asciiSearch && isAscii(name)) {
        const auto found = std::search(name.begin(), name.end(), asciiSearch->begin(), asciiSearch->end(),
                                       [](char a, char b) { return lowerAscii(a) == b; });
        // An empty search is found at begin(), which equals end() for an empty name, so that match
        // needs its own test.
        return found != name.end() || asciiSearch->empty();
    }
    return QString::fromStdString(name).contains(search, Qt::CaseInsensitive);
}

} // namespace

bool nameLess(const QString& a, const QString& b)
{
    return sortKey(a) < sortKey(b);
}

std::vector<PresetItem> visiblePresets(const std::vector<PresetItem>& presets,
                                       const std::set<std::string>& favoriteIDs, const FilmFilter& filter)
{
    const bool everyCollection = filter.category == QLatin1String(FilmFilter::allFilms);
    const std::string category = filter.category.toStdString();
    std::optional<std::string> asciiSearch;
    if (const std::string search = filter.search.toStdString(); isAscii(search)) {
        asciiSearch = search;
        std::transform(asciiSearch->begin(), asciiSearch->end(), asciiSearch->begin(), lowerAscii);
    }

    struct Kept {
        // Points into `presets`, which stays unchanged during the call, so sorting moves no whole
        // presets.
        const PresetItem* item;
        std::u32string key;
    };
    std::vector<Kept> kept;
    kept.reserve(presets.size());
    for (const PresetItem& item : presets) {
        if (!everyCollection && item.category != category)
            continue;
        if (filter.favoritesOnly && !favoriteIDs.contains(item.id))
            continue;
        if (!filter.search.isEmpty() && !nameContains(item.name, filter.search, asciiSearch))
            continue;
        kept.push_back({&item, sortKey(item.name)});
    }
    const bool ascending = filter.sortAscending;
    // Descending order swaps the operands instead of negating the result. Equal keys, and two
    // "original" items, then compare false both ways, as a strict weak ordering requires, and the
    // stable sort keeps their order.
    std::stable_sort(kept.begin(), kept.end(), [ascending](const Kept& a, const Kept& b) {
        const bool aOriginal = a.item->id == "original";
        const bool bOriginal = b.item->id == "original";
        if (aOriginal || bOriginal)
            return aOriginal && !bOriginal;
        return ascending ? a.key < b.key : b.key < a.key;
    });
    std::vector<PresetItem> result;
    result.reserve(kept.size());
    for (const Kept& k : kept)
        result.push_back(*k.item);
    return result;
}

std::vector<QString> categories(const std::vector<PresetItem>& presets)
{
    std::set<std::string> distinct;
    for (const PresetItem& item : presets)
        distinct.insert(item.category);
    std::vector<QString> names;
    names.reserve(distinct.size() + 1);
    for (const std::string& name : distinct)
        names.push_back(QString::fromStdString(name));
    std::stable_sort(names.begin(), names.end(), nameLess);
    // Inserted after the sort, so no collection name can come before it.
    names.insert(names.begin(), QString::fromLatin1(FilmFilter::allFilms));
    return names;
}

} // namespace orvel::filmbrowser
