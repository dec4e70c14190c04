/*
 * Reads a catalogue of film and print profiles from a resource folder, checks it as a whole, and
 * hands out three decoded tables for a profile id. The constructor parses the JSON through the
 * from_json functions, runs checkEntry on each entry and only then fills the lists and the id
 * index, which stay unchanged afterwards. load looks in the cache first, then under the lock
 * resolves each member file, checks its digest, decodes it and caches the result. Paths taken from
 * the catalogue go through relativeURL both when they are checked and when they are loaded.
 */
#include "OrvelCore/tables/NativeProfileStore.h"

#include "OrvelCore/services/MemoryPressureMonitor.h"

#include "OrvelCore/support/FileRead.h"
#include "OrvelCore/support/JsonFields.h"
#include "OrvelCore/support/ResourceLocator.h"
#include "OrvelCore/support/Sha256.h"

#include <set>

namespace orvel {
namespace {

namespace jf = jsonfields;

// The bundled catalogue lists a few dozen profiles.
constexpr std::size_t maxCatalogBytes = 4 << 20;
using nlohmann::json;

// load walks this array, so it sets the order of the returned tables: index 0 under, 1 normal, 2
// over, whatever order the catalogue lists them in.
const char* const exposures[] = {"under", "normal", "over"};

// Only A to Z change, whatever the locale, which is enough for hexadecimal digits.
std::string lowerCase(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// weakly_canonical resolves the links of the part that exists and tidies the rest as text, so a
// missing file gives no error here; it shows up when the file is read.
std::filesystem::path resolved(const std::filesystem::path& path)
{
    return std::filesystem::weakly_canonical(std::filesystem::absolute(path));
}

// url must already be resolved: only root is resolved here, and the rest is a comparison of text.
bool isWithin(const std::filesystem::path& url, const std::filesystem::path& root)
{
    std::string prefix = resolved(root).string();
    // Without the closing slash a root of /data/profiles would also accept /data/profiles2/x. With
    // it, the root itself does not count as within.
    if (!prefix.ends_with('/'))
        prefix += '/';
    return url.string().starts_with(prefix);
}

// A catalog path made into a file inside root: a relative path of plain parts
// only, which after resolving its symbolic links must still lie inside root.
std::filesystem::path relativeURL(std::string_view path, const std::filesystem::path& root)
{
    bool valid = !path.empty() && path.front() != '/' && path.find('\\') == std::string_view::npos;
    // Takes the parts between slashes one at a time. "film/a.png" gives "film" and "a.png" and
    // passes; "film//a" and "film/" each give an empty part and "film/../a" gives "..", so those
    // three are refused.
    for (std::size_t start = 0; valid;) {
        const std::size_t end = path.find('/', start);
        const std::string_view part = path.substr(start, end == std::string_view::npos ? end : end - start);
        valid = !part.empty() && part != "." && part != "..";
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    if (!valid)
        throw FilmLUTError::invalid("Invalid relative path in the native profile catalog.");
    // The text check cannot see a symbolic link below root that points elsewhere, so the resolved
    // path is tested as well.
    auto url = resolved(root / std::filesystem::path(path));
    if (!isWithin(url, root))
        throw FilmLUTError::invalid("A native profile path escapes its resource directory.");
    return url;
}

// A missing key and an explicit null both mean that there is no value.
std::optional<std::int64_t> optionalInteger(const json& object, const char* key, const std::string& path)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    return jf::integer(*found, jf::childPath(path, key));
}

// A SHA-256 digest has 32 bytes of two digits each, hence the 64 characters.
bool isHexDigest(const std::string& text)
{
    if (text.size() != 64)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

void checkEntry(const NativeProfileEntry& entry, const std::filesystem::path& root,
                std::set<std::string>& seen)
{
    // The insert comes last in the chain, so seen takes in an id only when the fields tested
    // before it are valid, and a second entry with the same id fails here.
    if (entry.id.empty() || entry.title.empty() || (entry.kind != "film" && entry.kind != "print") ||
        !seen.insert(entry.id).second)
        throw FilmLUTError::invalid("The native profile catalog contains an invalid or duplicate entry.");
    const auto directory = relativeURL(entry.directory, root);
    std::set<std::string> present;
    for (const auto& member : entry.members)
        present.insert(member.exposure);
    // Both tests are needed: under, under, over has three members but a set of two, while a fourth
    // member repeating normal leaves the set complete but makes the count four.
    if (entry.members.size() != 3 || present != std::set<std::string>{"under", "normal", "over"})
        throw FilmLUTError::invalid("Native profile " + entry.title +
                                    " must contain under, normal, and over tables.");
    for (const auto& member : entry.members) {
        // Called for its exceptions alone; the path is dropped and load works it out again. The
        // file need not exist at this point.
        relativeURL(member.file, directory);
        if (!isHexDigest(member.sha256) || member.inferredCubeSize < FilmLUT::minimumSize ||
            member.inferredCubeSize > FilmLUT::maximumSize || member.width < 1 ||
            member.height != member.width || (member.bitsPerComponent != 8 && member.bitsPerComponent != 16))
            throw FilmLUTError::invalid("The native profile catalog has invalid table metadata.");
    }
}

// The cost of one profile in the cache, counted against cacheCostLimit. It covers the texels only,
// not titles or other overhead.
std::uint64_t entryBytes(const std::vector<FilmLUT>& tables)
{
    std::uint64_t bytes = 0;
    for (const auto& table : tables)
        bytes += table.rgba().size() * sizeof(FilmLUT::Entry);
    return bytes;
}

} // namespace

void to_json(json& out, const NativeProfileMember& member)
{
    out = json{{"exposure", member.exposure},
               {"file", member.file},
               {"width", member.width},
               {"height", member.height},
               {"bitsPerComponent", member.bitsPerComponent},
               {"bitsPerPixel", member.bitsPerPixel},
               {"inferredCubeSize", member.inferredCubeSize},
               {"sha256", member.sha256}};
}

void from_json(const json& in, NativeProfileMember& member)
{
    // Paths in messages are left empty: the catalog's messages name no position.
    const auto text = [&](const char* key) { return jf::string(jf::member(in, key, ""), key); };
    const auto integer = [&](const char* key) { return jf::integer(jf::member(in, key, ""), key); };
    member.exposure = text("exposure");
    member.file = text("file");
    member.width = integer("width");
    member.height = integer("height");
    member.bitsPerComponent = integer("bitsPerComponent");
    member.bitsPerPixel = integer("bitsPerPixel");
    member.inferredCubeSize = integer("inferredCubeSize");
    member.sha256 = text("sha256");
}

void to_json(json& out, const NativeProfileEntry& entry)
{
    out = json{{"id", entry.id},
               {"title", entry.title},
               {"kind", entry.kind},
               {"directory", entry.directory},
               {"metadata", entry.metadata},
               {"members", entry.members}};
    // Absent values are left out rather than written as null; from_json reads either form back as
    // absent.
    if (entry.colorType)
        out["colorType"] = *entry.colorType;
    if (entry.filmType)
        out["filmType"] = *entry.filmType;
}

void from_json(const json& in, NativeProfileEntry& entry)
{
    const auto text = [&](const char* key) { return jf::string(jf::member(in, key, ""), key); };
    entry.id = text("id");
    entry.title = text("title");
    entry.kind = text("kind");
    entry.directory = text("directory");
    entry.colorType = optionalInteger(in, "colorType", "");
    entry.filmType = optionalInteger(in, "filmType", "");
    // emplace keeps a value that is already there, so an entry that is being reused has to be
    // emptied first.
    entry.metadata.clear();
    for (const auto& [key, value] : jf::object(jf::member(in, "metadata", ""), "metadata").items())
        entry.metadata.emplace(key, jf::string(value, jf::childPath("metadata", key)));
    const auto& members = jf::member(in, "members", "");
    if (!members.is_array())
        jf::wrongType("members", "an array");
    entry.members.clear();
    for (const auto& member : members)
        entry.members.push_back(member.get<NativeProfileMember>());
}

NativeProfileStore& NativeProfileStore::shared()
{
    static NativeProfileStore store;
    // The application's store gives its tables back when the system runs short
    // of memory; made after the store, so it stops before the store goes.
    static const MemoryPressureMonitor pressure([](bool underPressure) {
        if (underPressure)
            store.evictCachedTables();
    });
    return store;
}

NativeProfileStore::NativeProfileStore(std::optional<std::filesystem::path> resourceDirectory)
{
    try {
        resourceDirectory_ =
            resolved(resourceDirectory ? *resourceDirectory : orvel::resourceDirectory() / "NativeProfiles");
        const auto catalogURL = relativeURL("catalog.json", resourceDirectory_);
        const json catalog = json::parse(readFileBytes(catalogURL, maxCatalogBytes));
        if (!catalog.is_array())
            jf::wrongType("", "an array of profiles");
        std::vector<NativeProfileEntry> entries = catalog.get<std::vector<NativeProfileEntry>>();
        std::set<std::string> seen;
        for (const auto& entry : entries)
            checkEntry(entry, resourceDirectory_, seen);

        // Reached only after every entry has passed. index_ stores positions and entry() hands out
        // pointers into entries_, so the vector must not be reordered or resized after this.
        entries_ = std::move(entries);
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            index_.emplace(entries_[i].id, i);
            (entries_[i].kind == "film" ? filmEntries_ : printEntries_).push_back(entries_[i]);
        }
    } catch (const std::exception& error) {
        // One bad entry disables every native profile.
        entries_.clear();
        filmEntries_.clear();
        printEntries_.clear();
        index_.clear();
        loadError_ = error.what();
    }
}

// Null for an unknown id, and for every id when the catalogue could not be used. The pointer stays
// valid as long as the store does.
const NativeProfileEntry* NativeProfileStore::entry(std::string_view id) const
{
    const auto found = index_.find(std::string(id));
    return found == index_.end() ? nullptr : &entries_[found->second];
}

std::vector<FilmLUT> NativeProfileStore::load(const std::string& id)
{
    // The caller gets a vector of its own, so an eviction afterwards does not affect it.
    if (auto cached = cache_.find(id))
        return **cached;
    std::lock_guard guard(lock_);
    // Another thread may have loaded the same profile while this one waited for the lock; without
    // the second look it would be read and decoded twice.
    if (auto cached = cache_.find(id))
        return **cached;

    const NativeProfileEntry* profile = entry(id);
    if (!profile)
        throw FilmLUTError::invalid("Native profile not found: " + id);
    const auto directory = relativeURL(profile->directory, resourceDirectory_);

    auto tables = std::make_shared<std::vector<FilmLUT>>();
    tables->reserve(3);
    for (const char* exposure : exposures) {
        const NativeProfileMember* member = nullptr;
        for (const auto& candidate : profile->members)
            if (candidate.exposure == exposure) {
                member = &candidate;
                break;
            }
        if (!member)
            throw FilmLUTError::invalid("Native profile " + profile->title + " is missing its " + exposure +
                                        " table.");
        const auto memberURL = relativeURL(member->file, directory);
        if (!isWithin(memberURL, resourceDirectory_))
            throw FilmLUTError::invalid("A native profile member is outside its resource directory.");

        // The bytes that are hashed are the bytes that are decoded, so a file
        // swapped between the two steps cannot slip through.
        const std::string bytes = readFileBytes(memberURL, FilmLUT::maxHaldPngFileBytes);
        const std::string digest = lowerCase(member->sha256);
        const std::string key = memberURL.string() + ":" + digest;
        if (!verifiedMembers_.contains(key)) {
            if (hexString(sha256(bytes)) != digest)
                throw FilmLUTError::invalid("Native profile integrity check failed: " + profile->title +
                                            " / " + exposure);
            // Recorded only after a match, so a file that failed is hashed again at the next load.
            verifiedMembers_.insert(key);
        }
        FilmLUT table = FilmLUT::decodeHaldPNG(bytes, profile->title);
        // The true size is known only after decoding, which is why checkEntry could test no more
        // than the range of the catalogue's figure.
        if (table.size() != member->inferredCubeSize)
            throw FilmLUTError::invalid("Native profile table size does not match its catalog.");
        table.setNativeSampling(true);
        tables->push_back(std::move(table));
    }
    // Reached only when all three tables have passed, so a partial profile is never cached.
    // Members verified before a failure stay verified.
    cache_.insert(id, tables, entryBytes(*tables));
    return *tables;
}

} // namespace orvel
