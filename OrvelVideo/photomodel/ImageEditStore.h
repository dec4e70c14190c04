#pragma once

#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/services/SerialIOWorker.h"
#include "OrvelCore/support/Uuid.h"
#include "OrvelCore/tables/FilmProfilePackage.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orvel {

// What the user did to one photograph: its recipe and the imported film
// profiles the recipe names, keyed by the photograph's standardized path.
struct StoredImageEdit {
    std::int64_t version = 1;
    std::string sourcePath;
    EditRecipe recipe;
    std::vector<Uuid> profileIDs;
    bool operator==(const StoredImageEdit&) const = default;
};

// The JSON object of a record: "version", "sourcePath", "recipe",
// "profileIDs" (all required, others ignored). Identifiers must be UUIDs.
nlohmann::json storedImageEditToJson(const StoredImageEdit& edit);
StoredImageEdit storedImageEditFromJson(const nlohmann::json& value);

// The edits of the photo workspace, one small record per photograph in the
// data directory's "ImageEdits" folder, the set of edited photographs in its
// "index.json" and the profile packages the records name in "Profiles/".
// Every operation runs on the store's own serial worker; save only queues.
//
// A file the store could not read is never replaced unseen: an unreadable
// index is set aside before the first save writes a new one, and an
// unreadable record before its photograph's record is written again. A
// package file on disk is never replaced by a package of other content under
// the same identifier: the newcomer is stored under a new identifier and the
// record's recipe names that one.
class ImageEditStore {
public:
    using Loaded = std::pair<StoredImageEdit, std::vector<FilmProfilePackage>>;
    using Completion = std::function<void(std::exception_ptr)>;

    static constexpr std::string_view workerLabel = "com.orvellab.image-edits";
    static constexpr std::size_t profileCacheLimit = 4;

    // Reads "index.json" (an unusable one gives an empty set); creates
    // nothing. Without a folder the store lives in the data directory.
    explicit ImageEditStore(std::optional<std::filesystem::path> directory = std::nullopt);
    ~ImageEditStore();

    const std::filesystem::path& directory() const { return directory_; }

    // The key of a photograph: its absolute path, standardized.
    static std::string pathKey(const std::filesystem::path& url);
    // "<SHA-256 of the key, lower-case hexadecimal>.json".
    static std::string recordName(std::string_view key);

    // Waits for every save queued before. Throws std::logic_error from the
    // store's own worker.
    std::set<std::string> editedPaths();

    // Queues the save and returns; `completion` runs once, on the store's
    // worker, with the first error or none. `isEdited` none: edited unless
    // the recipe equals the initial one.
    void save(const std::filesystem::path& url, EditRecipe recipe, std::vector<FilmProfilePackage> profiles,
              std::optional<bool> isEdited, Completion completion);

    // The photograph's record and its packages in the record's order, or
    // none without a record. Waits for the saves queued before; throws the
    // first read, decoding, validation or package error.
    std::optional<Loaded> load(const std::filesystem::path& url);

    // Waits for everything queued before (tests and shutdown).
    void flush() { worker_.flush(); }

private:
    struct CachedProfile {
        FilmProfilePackage package;
        std::string stamp;
    };

    std::filesystem::path recordURL(std::string_view key) const;
    std::filesystem::path profileURL(const Uuid& id) const;
    void write(const std::string& key, EditRecipe recipe, const std::vector<FilmProfilePackage>& profiles,
               std::optional<bool> isEdited);
    Uuid storeProfile(const FilmProfilePackage& package);
    FilmProfilePackage loadProfile(const Uuid& id);
    std::optional<FilmProfilePackage> packageOnDisk(const Uuid& id);
    void setAsideUnusableRecord(const std::string& key);

    std::filesystem::path directory_;
    // Everything below is touched on worker_ only.
    std::set<std::string> paths_;
    bool indexNeedsSettingAside_ = false;
    std::unordered_map<Uuid, FilmProfilePackage> writtenProfiles_;
    // Packages stored under a new identifier because another package held
    // theirs: first identifier → the identifiers given instead.
    std::multimap<Uuid, Uuid> renamedProfiles_;
    std::unordered_map<Uuid, CachedProfile> loadedProfiles_;
    std::vector<Uuid> loadedProfileOrder_;
    SerialIOWorker worker_;
};

// An image series: the photographs of one editing session with their
// recipes, as one ".orvelseries" file with the imported packages embedded.
struct SavedImageSeries {
    std::int64_t version = 1;
    std::string name;
    std::vector<StoredImageEdit> images;
    std::vector<FilmProfilePackage> importedProfiles;
};

// Writes the series (sorted keys, compact) atomically.
void writeSavedImageSeries(const SavedImageSeries& series, const std::filesystem::path& url);
// Reads a series and accepts it only whole: version 1 and at least one
// image ("Unsupported or empty image series"), every entry of version 1 with
// a path ("Invalid image series entry"), then every recipe valid and every
// profile it names available by `profileCheck` (given the recipe and the
// embedded packages; it throws its own message). Throws RenderError for the
// messages above and the read and decoding errors as they are.
SavedImageSeries readSavedImageSeries(
    const std::filesystem::path& url,
    const std::function<void(const EditRecipe&, const std::vector<FilmProfilePackage>&)>& profileCheck);
SavedImageSeries decodeSavedImageSeries(std::string_view text);

} // namespace orvel
