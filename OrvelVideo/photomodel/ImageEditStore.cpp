/*
 * Keeps the edits of photographs on disk as one record per path, with the profile packages the
 * records name and an index of edited paths, and reads and writes whole series files. Public calls
 * turn a path into a key and hand the work to one serial worker, which is why the sets and maps
 * need no lock and a load sees the saves queued before it. A save stores the packages first, then
 * the record that names them, then the index. Series text is streamed through a reader that
 * collects the entries as JSON and decodes them only once the version has been accepted.
 */
#include "OrvelVideo/photomodel/ImageEditStore.h"

#include "OrvelCore/app/AppIdentity.h"
#include "OrvelCore/services/DirectoryPath.h"
#include "OrvelCore/support/AtomicFile.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/FileRead.h"
#include "OrvelCore/support/Folders.h"
#include "OrvelCore/support/JsonFields.h"
#include "OrvelCore/support/SetAside.h"
#include "OrvelCore/support/Sha256.h"
#include "OrvelVideo/photomodel/JsonDom.h"
#include "OrvelVideo/photomodel/ProfilePackages.h"
#include "OrvelVideo/photomodel/StoredFiles.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace orvel {
namespace {

namespace fs = std::filesystem;
namespace jf = jsonfields;
using nlohmann::json;

const char* const unsupportedRecord = "Unsupported saved image settings";
const char* const indexName = "index.json";

// Describes the state of an opened file by size, modification time and inode; a cached package
// counts as current only while this text stays the same. Size 10, modified at 5 s and 7 ns, inode
// 42 gives "10|5.000000007|42".
std::string stampOf(const storedfiles::RegularFile& file)
{
    char text[96];
    std::snprintf(text, sizeof text, "%" PRIu64 "|%" PRId64 ".%09" PRId64 "|%" PRIu64, file.size,
                  file.modifiedSeconds, file.modifiedNanoseconds, file.inode);
    return text;
}

} // namespace

json storedImageEditToJson(const StoredImageEdit& edit)
{
    // Starts as an array so that an edit without profiles is stored as [] and not as null.
    json ids = json::array();
    for (const auto& id : edit.profileIDs)
        ids.push_back(id.text());
    return json{{"version", edit.version},
                {"sourcePath", edit.sourcePath},
                {"recipe", edit.recipe},
                {"profileIDs", std::move(ids)}};
}

// Does not judge the version or the path: readRecord and decodeSavedImageSeries each apply their
// own rule to them.
StoredImageEdit storedImageEditFromJson(const json& value)
{
    const jf::ObjectReader object(value, "");
    StoredImageEdit edit;
    edit.version = object.integer("version");
    edit.sourcePath = object.string("sourcePath");
    edit.recipe = object.member("recipe").get<EditRecipe>();
    const auto& ids = object.array("profileIDs");
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // The index becomes part of the path, so an error points at the element: a bad third
        // identifier is reported under index 2.
        const auto path = jf::childPath(object.pathOf("profileIDs"), std::to_string(i));
        const auto id = Uuid::parse(jf::string(ids[i], path));
        if (!id)
            jf::wrongType(path, "a UUID");
        edit.profileIDs.push_back(*id);
    }
    return edit;
}

ImageEditStore::ImageEditStore(std::optional<std::filesystem::path> directory)
    : directory_(directory ? *directory : AppIdentity::dataDirectory() / "ImageEdits"),
      worker_(std::string(workerLabel), WorkPriority::utility)
{
    const auto index = directory_ / indexName;
    // A missing index is the normal first start; it leaves the set empty and nothing to set aside.
    if (!storedfiles::exists(index))
        return;
    try {
        const auto document =
            jf::parse(storedfiles::readRegular(index, storedfiles::documentLimit), indexName);
        jf::array(document, "");
        // Collected in a local set first, so that a wrong element halfway through leaves paths_
        // empty instead of half filled.
        std::set<std::string> paths;
        for (const auto& path : document)
            paths.insert(jf::string(path, ""));
        paths_ = std::move(paths);
    } catch (const std::exception&) {
        // Starts empty; the file is kept aside before a save replaces it.
        indexNeedsSettingAside_ = true;
    }
}

ImageEditStore::~ImageEditStore() = default;

// Runs on the caller's thread, so a relative path is completed with the directory current at the
// time of the call and not when the queued job runs. If completing it fails, the path is
// standardized as given.
std::string ImageEditStore::pathKey(const std::filesystem::path& url)
{
    std::error_code error;
    const auto absolute = url.is_absolute() ? url : fs::absolute(url, error);
    return DirectoryPath::standardized(error ? url : absolute);
}

// Hashing gives each key a name of fixed length without separators: 64 digits and ".json", 69
// characters, however long the path is.
std::string ImageEditStore::recordName(std::string_view key)
{
    return hexString(sha256(key)) + ".json";
}

fs::path ImageEditStore::recordURL(std::string_view key) const
{
    return directory_ / recordName(key);
}

fs::path ImageEditStore::profileURL(const Uuid& id) const
{
    return directory_ / "Profiles" / (id.text() + ".orvelprofile");
}

std::set<std::string> ImageEditStore::editedPaths()
{
    IOJobCancellation cancellation;
    // The lambda returns paths_ by value, so the caller gets a copy taken on the worker that later
    // saves do not change.
    return worker_.run(cancellation, [this](IOJobCancellation&) { return paths_; });
}

void ImageEditStore::save(const std::filesystem::path& url, EditRecipe recipe,
                          std::vector<FilmProfilePackage> profiles, std::optional<bool> isEdited,
                          Completion completion)
{
    auto key = pathKey(url);
    // The job owns its arguments, so the caller's objects may go as soon as this returns. It is
    // mutable because the recipe is moved on into write.
    worker_.enqueue([this, key = std::move(key), recipe = std::move(recipe), profiles = std::move(profiles),
                     isEdited]() mutable { write(key, std::move(recipe), profiles, isEdited); },
                    [completion = std::move(completion)](std::exception_ptr error) {
                        // Calling an empty std::function throws, so a save without a completion
                        // has to be skipped here.
                        if (completion)
                            completion(error);
                    });
}

namespace {

// Shared by load and setAsideUnusableRecord, so that a record refused when loading is also one
// that a save sets aside. The stored path must equal the key, which rejects a record lying under
// another photograph's name.
StoredImageEdit readRecord(const fs::path& file, const std::string& key)
{
    const auto bytes = storedfiles::readRegular(file, storedfiles::documentLimit);
    auto edit = storedImageEditFromJson(jf::parse(bytes, file.filename().string()));
    if (edit.version != 1 || edit.sourcePath != key)
        throw RenderError(unsupportedRecord);
    edit.recipe.validate();
    return edit;
}

} // namespace

void ImageEditStore::setAsideUnusableRecord(const std::string& key)
{
    const auto file = recordURL(key);
    if (!storedfiles::exists(file))
        return;
    try {
        // Read only for the exception it may throw; a usable record stays in place and is simply
        // replaced by the save.
        readRecord(file, key);
    } catch (const std::exception&) {
        setFileAside(file);
    }
}

// Runs on the worker. The recipe is validated before anything is created, so an invalid one leaves
// the disk untouched. An exception further down skips the remaining steps: when the record cannot
// be written, paths_ and the index stay as they were, though packages may already be stored.
void ImageEditStore::write(const std::string& key, EditRecipe recipe,
                           const std::vector<FilmProfilePackage>& profiles, std::optional<bool> isEdited)
{
    recipe.validate();
    createFolders(directory_ / "Profiles");

    StoredImageEdit edit{1, key, std::move(recipe), {}};
    for (const auto& package : profilepackages::referencedPackages(edit.recipe, profiles)) {
        // If the file for identifier A holds other tables, the package is stored as B. The
        // recipe's mentions of A then become B and B goes into profileIDs, so the record names the
        // package the recipe was made with.
        const Uuid stored = storeProfile(package);
        if (stored != package.identifier)
            profilepackages::renameProfileID(edit.recipe, package.identifier, stored);
        edit.profileIDs.push_back(stored);
    }

    // Has to come before the write, which would otherwise replace the unreadable content for good.
    setAsideUnusableRecord(key);
    writeFileAtomically(recordURL(key), storedImageEditToJson(edit).dump());

    // An explicit flag wins over the comparison. An unedited photograph still keeps its record; it
    // only leaves the index.
    const bool edited = isEdited ? *isEdited : !(edit.recipe == EditRecipe::initial());
    if (edited)
        paths_.insert(key);
    else
        paths_.erase(key);

    const auto index = directory_ / indexName;
    if (indexNeedsSettingAside_) {
        if (storedfiles::exists(index))
            setFileAside(index);
        // Cleared only after setting aside has succeeded; if that throws, the next save tries
        // again before it replaces the index.
        indexNeedsSettingAside_ = false;
    }
    json list = json::array();
    for (const auto& path : paths_)
        list.push_back(path);
    writeFileAtomically(index, list.dump());
}

// Turns every read, decoding or identifier error into none, which storeProfile treats as an
// identifier that is already taken.
std::optional<FilmProfilePackage> ImageEditStore::packageOnDisk(const Uuid& id)
{
    try {
        return loadProfile(id);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Returns the identifier the package is stored under. It looks first at what this store has
// written under the package's own identifier, then at the replacements given earlier, then at the
// file on disk, and only then makes a new identifier.
Uuid ImageEditStore::storeProfile(const FilmProfilePackage& package)
{
    const auto same = [&](const Uuid& id) {
        const auto written = writtenProfiles_.find(id);
        // A file removed behind the store's back is written again.
        return written != writtenProfiles_.end() &&
               profilepackages::sameTables(written->second, package, /*compareFormatVersion=*/true) &&
               storedfiles::exists(profileURL(id));
    };
    const Uuid& id = package.identifier;
    if (same(id))
        return id;
    // Without this lookup, each save of a clashing package would add another file. After A was
    // once stored as B, the next save finds B here. One identifier can clash with several
    // different packages, hence a range.
    for (auto [renamed, end] = renamedProfiles_.equal_range(id); renamed != end; ++renamed)
        if (same(renamed->second))
            return renamed->second;

    const auto file = profileURL(id);
    if (!storedfiles::exists(file)) {
        package.save(file);
        writtenProfiles_.insert_or_assign(id, package);
        return id;
    }
    // A file from an earlier run with the same tables is adopted without writing it again.
    if (const auto onDisk = packageOnDisk(id);
        onDisk && profilepackages::sameTables(*onDisk, package, /*compareFormatVersion=*/true)) {
        writtenProfiles_.insert_or_assign(id, package);
        return id;
    }
    // Another package (or a file that cannot be read) holds the identifier:
    // other photographs may use it, so the newcomer gets one of its own.
    FilmProfilePackage renamed = package;
    renamed.identifier = Uuid::random();
    writeFileAtomically(profileURL(renamed.identifier), encodeFilmProfilePackageJson(renamed),
                        ReplacePolicy::neverReplace);
    // Recorded after the write, so that a failed write leaves no replacement identifier without a
    // file.
    renamedProfiles_.emplace(id, renamed.identifier);
    // Copied out first because the next line moves the package, identifier included.
    const Uuid result = renamed.identifier;
    writtenProfiles_.insert_or_assign(result, std::move(renamed));
    return result;
}

FilmProfilePackage ImageEditStore::loadProfile(const Uuid& id)
{
    const auto url = profileURL(id);
    // Opened before the cache is consulted. The stamp comes from this open file, and the same one
    // is passed on to the loader, so stamp and content belong together.
    auto file = storedfiles::openRegular(url, storedfiles::documentLimit);
    const auto stamp = stampOf(*file);
    // Moves the identifier to the back. Erasing it first keeps it in the list only once, so the
    // list and the map stay equally long.
    const auto touch = [this, &id] {
        loadedProfileOrder_.erase(std::remove(loadedProfileOrder_.begin(), loadedProfileOrder_.end(), id),
                                  loadedProfileOrder_.end());
        loadedProfileOrder_.push_back(id);
    };
    if (const auto cached = loadedProfiles_.find(id);
        cached != loadedProfiles_.end() && cached->second.stamp == stamp) {
        touch();
        return cached->second.package;
    }
    auto package = profilepackages::load(url, std::move(file));
    // Checked before caching, so a package with another identifier never enters the cache under
    // this one.
    if (package.identifier != id)
        throw unreadableFileError(url, "it holds another film profile.");
    loadedProfiles_.insert_or_assign(id, CachedProfile{package, stamp});
    touch();
    // The front is the least recently used. With a limit of 4 and the order B, C, D, A, loading E
    // drops B.
    while (loadedProfileOrder_.size() > profileCacheLimit) {
        loadedProfiles_.erase(loadedProfileOrder_.front());
        loadedProfileOrder_.erase(loadedProfileOrder_.begin());
    }
    return package;
}

std::optional<ImageEditStore::Loaded> ImageEditStore::load(const std::filesystem::path& url)
{
    const auto key = pathKey(url);
    IOJobCancellation cancellation;
    // Capturing by reference is fine because run hands back the job's result, so key outlives the
    // job. One package that cannot be loaded fails the whole load.
    return worker_.run(cancellation, [&](IOJobCancellation&) -> std::optional<Loaded> {
        const auto file = recordURL(key);
        if (!storedfiles::exists(file))
            return std::nullopt;
        auto edit = readRecord(file, key);
        std::vector<FilmProfilePackage> packages;
        for (const auto& id : edit.profileIDs)
            packages.push_back(loadProfile(id));
        return Loaded{std::move(edit), std::move(packages)};
    });
}

// ---- Image series

namespace {

const char* const unsupportedSeries = "Unsupported or empty image series";
const char* const invalidEntry = "Invalid image series entry";

// Keys are written by hand in sorted order, and packages are appended straight to the text instead
// of being built as a DOM first.
void appendSeriesJson(std::string& out, const SavedImageSeries& series)
{
    out += "{\"images\":[";
    for (std::size_t i = 0; i < series.images.size(); ++i) {
        if (i)
            out += ',';
        out += storedImageEditToJson(series.images[i]).dump();
    }
    out += "],\"importedProfiles\":[";
    for (std::size_t i = 0; i < series.importedProfiles.size(); ++i) {
        if (i)
            out += ',';
        appendFilmProfilePackageJson(out, series.importedProfiles[i]);
    }
    out += "],\"name\":";
    // Going through json quotes the name and escapes its special characters.
    out += json(series.name).dump();
    out += ",\"version\":" + std::to_string(series.version) + "}";
}

// Sends each known member to its own reader and skips the others, so the members may come in any
// order.
class SeriesReader : public jsonsax::ObjectReader {
public:
    SeriesReader()
        : ObjectReader(""), version_(memberPath("version")), name_(memberPath("name")),
          images_(memberPath("images"), takeDom), profiles_(memberPath("importedProfiles"), takePackage)
    {
    }
    std::optional<SavedImageSeries> result;

protected:
    jsonsax::ValueReader& member(std::string_view key) override
    {
        if (key == "version")
            return version_;
        if (key == "name")
            return name_;
        if (key == "images")
            return images_;
        if (key == "importedProfiles")
            return profiles_;
        return skip();
    }
    void finish() override
    {
        // The first absent member in this order is reported: with both name and images absent, the
        // error names "name".
        for (const auto* missing :
             {version_.value ? nullptr : "version", name_.value ? nullptr : "name",
              images_.complete ? nullptr : "images", profiles_.complete ? nullptr : "importedProfiles"})
            if (missing)
                throw JsonDecodeError(jf::describe(memberPath(missing)) + " is missing");
        SavedImageSeries series;
        series.version = *version_.value;
        series.name = std::move(*name_.value);
        // Left undecoded here, so that a file of another version is reported as unsupported and
        // not as having a bad entry.
        entries = std::move(images_.items);
        series.importedProfiles = std::move(profiles_.items);
        result = std::move(series);
    }

public:
    std::vector<json> entries;

private:
    static json takeDom(jsonsax::DomReader& reader) { return std::move(*reader.value); }
    static FilmProfilePackage takePackage(FilmProfilePackageJsonReader& reader)
    {
        return std::move(*reader.result());
    }

    jsonsax::IntegerReader version_;
    jsonsax::StringReader name_;
    jsonsax::ArrayReader<jsonsax::DomReader, json, json (*)(jsonsax::DomReader&)> images_;
    jsonsax::ArrayReader<FilmProfilePackageJsonReader, FilmProfilePackage,
                         FilmProfilePackage (*)(FilmProfilePackageJsonReader&)>
        profiles_;
};

} // namespace

void writeSavedImageSeries(const SavedImageSeries& series, const std::filesystem::path& url)
{
    // The whole text is built before the file is touched, so an error while encoding leaves an
    // existing file as it was.
    std::string out;
    appendSeriesJson(out, series);
    writeFileAtomically(url, out);
}

SavedImageSeries decodeSavedImageSeries(std::string_view text)
{
    SeriesReader reader;
    jsonsax::parse(text, reader);
    auto series = std::move(*reader.result);
    if (series.version != 1 || reader.entries.empty())
        throw RenderError(unsupportedSeries);
    for (const auto& entry : reader.entries) {
        // An entry that is not a record at all is as invalid as one of
        // another version.
        StoredImageEdit edit;
        try {
            edit = storedImageEditFromJson(entry);
        } catch (const JsonDecodeError&) {
            // Only decoding errors are translated; anything else passes through unchanged.
            throw RenderError(invalidEntry);
        }
        if (edit.version != 1 || edit.sourcePath.empty())
            throw RenderError(invalidEntry);
        series.images.push_back(std::move(edit));
    }
    return series;
}

SavedImageSeries readSavedImageSeries(
    const std::filesystem::path& url,
    const std::function<void(const EditRecipe&, const std::vector<FilmProfilePackage>&)>& profileCheck)
{
    auto series = decodeSavedImageSeries(storedfiles::readRegular(url, storedfiles::documentLimit));
    // All entries are decoded by now, so a bad last entry is reported before an invalid recipe in
    // the first. Without a profileCheck, missing profiles go unnoticed here.
    for (const auto& image : series.images) {
        image.recipe.validate();
        if (profileCheck)
            profileCheck(image.recipe, series.importedProfiles);
    }
    return series;
}

} // namespace orvel
