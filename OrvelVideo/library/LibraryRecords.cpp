/*
 * Turns the library settings into JSON and back, and supplies the titles and the dimensions text
 * shown for items. The menu titles double as the stored values for sort and filter, so the same
 * tables serve encoding, checking and display. Decoding is all or nothing: one bad value rejects
 * the whole text. Reading a file adds the size limit and the version check, and tells a file that
 * is not there from one that cannot be used.
 */
#include "OrvelVideo/library/LibraryRecords.h"


#include "OrvelCore/support/FileRead.h"

#include <nlohmann/json.hpp>

namespace orvel {

namespace {

// Indexed by the enum's value, so the order must match its declaration. The titles are also saved
// in the settings: after a changed title, a file holding the old one no longer decodes.
constexpr std::array<std::string_view, 6> sortTitles = {"Name A\u2013Z",   "Name Z\u2013A",  "Newest First",
                                                        "Oldest First",    "Highest Rated", "Largest First"};
// In enum order and saved in the settings, like the sort titles.
constexpr std::array<std::string_view, 7> filterTitles = {"All Images", "RAW", "JPEG", "TIFF",
                                                          "PNG",        "HEIC", "Other Formats"};

bool isInteger(const nlohmann::json& value)
{
    // True for signed and unsigned whole numbers, false for 4.0, which JSON parses as a float.
    return value.is_number_integer();
}

// One element that is not a string rejects the whole array, while an empty array gives an empty
// list.
std::optional<std::vector<std::string>> stringArray(const nlohmann::json& value)
{
    if (!value.is_array())
        return std::nullopt;
    std::vector<std::string> strings;
    for (const auto& element : value) {
        if (!element.is_string())
            return std::nullopt;
        strings.push_back(element.get<std::string>());
    }
    return strings;
}

} // namespace

std::string LibraryItem::dimensionsText() const
{
    if (!pixelWidth || !pixelHeight)
        return "Dimensions pending";
    return std::to_string(*pixelWidth) + " \u00D7 " + std::to_string(*pixelHeight);
}

std::string_view rawValue(LibrarySortOrder order)
{
    return sortTitles[static_cast<std::size_t>(order)];
}

std::string_view rawValue(LibraryFileFilter filter)
{
    return filterTitles[static_cast<std::size_t>(filter)];
}

std::optional<LibrarySortOrder> librarySortOrder(std::string_view value)
{
    for (const auto order : allLibrarySortOrders)
        if (rawValue(order) == value)
            return order;
    return std::nullopt;
}

std::optional<LibraryFileFilter> libraryFileFilter(std::string_view value)
{
    for (const auto filter : allLibraryFileFilters)
        if (rawValue(filter) == value)
            return filter;
    return std::nullopt;
}

std::string LibraryPreferences::encoded() const
{
    // The ordered variant keeps the keys as inserted; the plain json type would sort them by name.
    nlohmann::ordered_json json;
    json["version"] = version;
    json["favorites"] = favorites;
    json["recent"] = recent;
    // Created up front so that the key is written even without ratings, as decoding rejects a text
    // that lacks it.
    json["ratings"] = nlohmann::ordered_json::object();
    for (const auto& [id, stars] : ratings)
        json["ratings"][id] = stars;
    json["sort"] = sort;
    json["fileFilter"] = fileFilter;
    json["ratingFilter"] = ratingFilter;
    if (lastFolder)
        json["lastFolder"] = *lastFolder;
    // Names that are not UTF-8 cannot be listed, but a file of another
    // program may hold one: write it replaced rather than fail.
    return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<LibraryPreferences> LibraryPreferences::decoded(std::string_view text)
{
    // With exceptions turned off, a syntax error gives a discarded value, tested on the next line.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    // This must come before the lookups below: indexing a const json object with a key it lacks is
    // undefined.
    for (const char* key : {"version", "favorites", "recent", "ratings", "sort", "fileFilter", "ratingFilter"})
        if (!json.contains(key))
            return std::nullopt;
    LibraryPreferences preferences;
    // Types are checked before get is called, since get throws on a mismatch.
    if (!isInteger(json["version"]) || !isInteger(json["ratingFilter"]) || !json["ratings"].is_object()
        || !json["sort"].is_string() || !json["fileFilter"].is_string())
        return std::nullopt;
    preferences.version = json["version"].get<std::int64_t>();
    preferences.ratingFilter = json["ratingFilter"].get<std::int64_t>();
    auto favorites = stringArray(json["favorites"]);
    auto recent = stringArray(json["recent"]);
    if (!favorites || !recent)
        return std::nullopt;
    preferences.favorites = std::move(*favorites);
    preferences.recent = std::move(*recent);
    for (const auto& [id, stars] : json["ratings"].items()) {
        // For example, ratings of {"a": 4, "b": "5"} reject the whole record rather than lose b.
        if (!isInteger(stars))
            return std::nullopt;
        preferences.ratings[id] = stars.get<std::int64_t>();
    }
    preferences.sort = json["sort"].get<std::string>();
    preferences.fileFilter = json["fileFilter"].get<std::string>();
    if (!librarySortOrder(preferences.sort) || !libraryFileFilter(preferences.fileFilter))
        return std::nullopt;
    // The key may be absent, but a null under it is rejected like other values that are not
    // strings.
    if (json.contains("lastFolder")) {
        if (!json["lastFolder"].is_string())
            return std::nullopt;
        preferences.lastFolder = json["lastFolder"].get<std::string>();
    }
    return preferences;
}

LibraryPreferences::ReadResult LibraryPreferences::read(const std::filesystem::path& file)
{
    ReadResult result;
    std::error_code missing;
    // The link itself is examined, not its target, so a dangling link goes on to be unreadable
    // instead of missing.
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, missing)))
        return result;
    // Set ahead of the checks, so that each early return from here on reports unreadable.
    result.state = FileState::unreadable;
    std::string text;
    try {
        text = readFileBytes(file, maxFileBytes);
    } catch (const FileReadError&) {
        return result;
    }
    const auto preferences = decoded(text);
    // A well-formed record of version 2 ends here too, and its values are not handed out.
    if (!preferences || preferences->version != 1)
        return result;
    result.state = FileState::read;
    result.preferences = *preferences;
    return result;
}

} // namespace orvel
