#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

// One image file of the open folder, as the listing found it.
struct LibraryItem {
    // Always standardized (DirectoryPath): whoever makes an item makes it so.
    std::filesystem::path url;
    std::string name;
    std::int64_t byteCount = 0;
    std::optional<std::chrono::system_clock::time_point> modifiedDate;
    std::optional<std::string> fileIdentity;
    std::optional<std::int64_t> pixelWidth;
    std::optional<std::int64_t> pixelHeight;

    // The standardized path: the key of every map and set of the library.
    const std::string& id() const { return url.native(); }
    // "6000 × 4000", or "Dimensions pending" until both are known.
    std::string dimensionsText() const;
};

// The sort menu; the raw value is the title shown.
enum class LibrarySortOrder { nameAscending, nameDescending, newest, oldest, rating, largest };
// The format menu; the raw value is the title shown.
enum class LibraryFileFilter { all, raw, jpeg, tiff, png, heic, other };

inline constexpr std::array allLibrarySortOrders = {
    LibrarySortOrder::nameAscending, LibrarySortOrder::nameDescending, LibrarySortOrder::newest,
    LibrarySortOrder::oldest,        LibrarySortOrder::rating,         LibrarySortOrder::largest};
inline constexpr std::array allLibraryFileFilters = {
    LibraryFileFilter::all, LibraryFileFilter::raw, LibraryFileFilter::jpeg,  LibraryFileFilter::tiff,
    LibraryFileFilter::png, LibraryFileFilter::heic, LibraryFileFilter::other};

std::string_view rawValue(LibrarySortOrder order);
std::string_view rawValue(LibraryFileFilter filter);
// Exactly one of the raw values (case and dashes included), else none.
std::optional<LibrarySortOrder> librarySortOrder(std::string_view rawValue);
std::optional<LibraryFileFilter> libraryFileFilter(std::string_view rawValue);

// The library's own settings file, "Library/preferences.json".
struct LibraryPreferences {
    // A preferences file larger than this is not read: ratings for a hundred
    // thousand photographs fit in a few megabytes.
    static constexpr std::int64_t maxFileBytes = 16 * 1024 * 1024;

    std::int64_t version = 1;
    std::vector<std::string> favorites;
    std::vector<std::string> recent;
    std::map<std::string, std::int64_t> ratings;
    std::string sort = "Name A\u2013Z";
    std::string fileFilter = "All Images";
    std::int64_t ratingFilter = -1;
    std::optional<std::string> lastFolder;

    // Compact JSON, keys in field order, "lastFolder" left out when absent.
    std::string encoded() const;
    // None when the text is not such a record: a missing required key, a
    // value of the wrong type, or a sort or filter that is not a raw value.
    // The version is not checked here.
    static std::optional<LibraryPreferences> decoded(std::string_view text);

    // What reading the file found.
    enum class FileState { missing, unreadable, read };
    struct ReadResult;
    // Reads the file: only a regular file of at most maxFileBytes, decoded,
    // of version 1, counts as read; anything else there is unreadable.
    static ReadResult read(const std::filesystem::path& file);
};

struct LibraryPreferences::ReadResult {
    FileState state = FileState::missing;
    LibraryPreferences preferences; // fresh values unless read
};

} // namespace orvel
