#pragma once

#include "OrvelCore/support/LruCache.h"
#include "OrvelCore/tables/FilmLUT.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvel {

// One table file of a native profile, as the catalog describes it.
struct NativeProfileMember {
    std::string exposure; // "under", "normal" or "over"
    std::string file;     // relative to the profile's directory
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t bitsPerComponent = 0;
    std::int64_t bitsPerPixel = 0;
    std::int64_t inferredCubeSize = 0; // the decoded table's size must equal it
    std::string sha256;                // of the file's bytes, hexadecimal, either case
};

// One profile of the catalog.
struct NativeProfileEntry {
    std::string id; // the profile id recipes store
    std::string title;
    std::string kind;      // "film" or "print"
    std::string directory; // relative to the store root
    std::optional<std::int64_t> colorType;
    std::optional<std::int64_t> filmType;
    std::map<std::string, std::string> metadata;
    std::vector<NativeProfileMember> members;
};

void to_json(nlohmann::json& out, const NativeProfileMember& member);
void from_json(const nlohmann::json& in, NativeProfileMember& member);
void to_json(nlohmann::json& out, const NativeProfileEntry& entry);
void from_json(const nlohmann::json& in, NativeProfileEntry& entry);

// The film and print profiles that ship with the application: "catalog.json"
// in the store root, and three Hald PNG tables a profile. The catalog is read
// and checked once, all or nothing; tables load on demand, each file checked
// against its digest once per process, and the latest results stay cached.
// Safe to use from several threads at once.
class NativeProfileStore {
public:
    // The application's store on the resource folder "NativeProfiles".
    static NativeProfileStore& shared();

    // Reads the catalog of the given root (the resource folder's
    // "NativeProfiles" without one). Never throws: a catalog that cannot be
    // used leaves the store empty with loadError set.
    explicit NativeProfileStore(std::optional<std::filesystem::path> resourceDirectory = std::nullopt);

    const std::vector<NativeProfileEntry>& entries() const { return entries_; }
    const std::vector<NativeProfileEntry>& filmEntries() const { return filmEntries_; }
    const std::vector<NativeProfileEntry>& printEntries() const { return printEntries_; }
    // The root, absolute, with symbolic links resolved.
    const std::filesystem::path& resourceDirectory() const { return resourceDirectory_; }
    const std::optional<std::string>& loadError() const { return loadError_; }

    const NativeProfileEntry* entry(std::string_view id) const;
    bool contains(std::string_view id) const { return entry(id) != nullptr; }

    // The tables [under, normal, over] of a profile, marked for native
    // sampling. Throws FilmLUTError::invalid or FileReadError.
    std::vector<FilmLUT> load(const std::string& id);

    // Drops the cached tables (under memory pressure); digests stay verified.
    void evictCachedTables() { cache_.clear(); }

    static constexpr std::size_t cacheCountLimit = 4;
    static constexpr std::uint64_t cacheCostLimit = 64ull * 1024 * 1024;

private:
    std::vector<NativeProfileEntry> entries_;
    std::vector<NativeProfileEntry> filmEntries_;
    std::vector<NativeProfileEntry> printEntries_;
    std::filesystem::path resourceDirectory_;
    std::optional<std::string> loadError_;
    std::unordered_map<std::string, std::size_t> index_; // id → position in entries_
    LruCache<std::string, std::shared_ptr<const std::vector<FilmLUT>>> cache_{cacheCountLimit,
                                                                              cacheCostLimit};
    std::mutex lock_;                       // serialises loading, hashing and verifiedMembers
    std::set<std::string> verifiedMembers_; // resolved path + ":" + lower-case digest
};

} // namespace orvel
