#pragma once

#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/support/Uuid.h"
#include "OrvelCore/tables/FilmProfilePackage.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvel {

// Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC, the origin of
// stored dates.
inline constexpr double referenceDateOffset = 978307200.0;

// A named, complete set of tool settings with the imported film profiles it
// needs: an entry of the user's presets and the portable ".orvelpreset" file.
struct UserPreset {
    std::int64_t formatVersion = 1;
    Uuid id;
    std::string name;
    double createdAt = 0; // seconds since 2001-01-01 UTC
    EditRecipe recipe;
    std::vector<FilmProfilePackage> importedProfiles;

    // A new preset made now, under a new identifier; the name is kept as
    // given (callers trim it).
    static UserPreset make(std::string name, EditRecipe recipe,
                           std::vector<FilmProfilePackage> importedProfiles);

    // Throws RenderError: "Invalid preset name or format version" for another
    // version or a blank or too long name, the recipe's own error, and
    // "Unsupported embedded profile version" for an embedded package of
    // another version.
    void validate() const;

    // Same name, date, recipe and packages (by content).
    bool sameContent(const UserPreset& other) const;
};

// The JSON text of a preset file: pretty-printed with sorted keys; the
// embedded packages are written compactly, one a line.
std::string encodeUserPreset(const UserPreset& preset);
// Reads one preset document; the embedded packages are decoded straight
// into their tables, without a DOM.
// Throws JsonDecodeError or the package reader's errors; does not validate.
UserPreset decodeUserPreset(std::string_view text);

// The user's presets: one ".orvelpreset" file each in the data directory's
// "Presets" folder. `items` is sorted by name; `loadErrors` holds one line per
// file or folder that failed to load. Used from one thread (the editor's).
class PresetStore {
public:
    static constexpr std::size_t sharedProfileLimit = 8;

    // Loads the folder (the data directory's "Presets" without one); creates
    // nothing.
    explicit PresetStore(std::optional<std::filesystem::path> directory = std::nullopt);

    const std::vector<UserPreset>& items() const { return items_; }
    const std::vector<std::string>& loadErrors() const { return loadErrors_; }
    const std::filesystem::path& directory() const { return directory_; }
    const std::unordered_map<Uuid, FilmProfilePackage>& sharedProfiles() const { return sharedProfiles_; }
    const std::vector<Uuid>& recentProfiles() const { return recentProfiles_; }

    // Rebuilds the list from the folder. Never throws.
    void reload();

    // Reads and validates one preset file anywhere; changes nothing here.
    static UserPreset read(const std::filesystem::path& url);
    // Validates and writes one preset file atomically.
    static void write(const UserPreset& preset, const std::filesystem::path& url);

    // Stores the preset (compacted) in the folder and the list, replacing the
    // entry and file of the same id. A file in the way that this store could
    // not read, or that holds another preset, is set aside first. Returns the
    // stored preset. Throws on failure and leaves the list unchanged.
    const UserPreset& save(const UserPreset& preset);

    // Adds a preset read from elsewhere. When the list holds one of the same
    // id with other content, the newcomer is stored under a new id; an
    // identical one is not stored again. Returns the preset in the list.
    const UserPreset& importPreset(const UserPreset& preset);

private:
    UserPreset compact(const UserPreset& preset);
    void sort();
    std::filesystem::path targetFor(const Uuid& id) const;

    std::vector<UserPreset> items_;
    std::vector<std::string> loadErrors_;
    std::filesystem::path directory_;
    std::unordered_map<Uuid, FilmProfilePackage> sharedProfiles_;
    std::vector<Uuid> recentProfiles_;
    // The file each listed preset was read from or written to.
    std::unordered_map<Uuid, std::filesystem::path> files_;
};

} // namespace orvel
