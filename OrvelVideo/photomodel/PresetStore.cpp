/*
 * Keeps the user's presets as JSON files in one folder and as a name-sorted list in memory.
 * Loading decodes and validates each file, compacts its embedded profiles and records where it
 * came from, so that a later save returns to the same file. Saving validates, compacts and writes
 * to disk before it changes the list. Importing goes through the same save, after deciding whether
 * the preset is new, already held or in need of another id. Loading and saving both pass through a
 * small pool of recently used profile packages, from which presets with equal tables take the same
 * one.
 */
#include "OrvelVideo/photomodel/PresetStore.h"

#include "OrvelCore/app/AppIdentity.h"
#include "OrvelCore/support/AsciiCase.h"
#include "OrvelCore/support/AtomicFile.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/FileRead.h"
#include "OrvelCore/support/Folders.h"
#include "OrvelCore/support/JsonFields.h"
#include "OrvelCore/support/ParallelRows.h"
#include "OrvelCore/support/SetAside.h"
#include "OrvelVideo/photomodel/JsonDom.h"
#include "OrvelVideo/photomodel/PresetNames.h"
#include "OrvelVideo/photomodel/ProfilePackages.h"
#include "OrvelVideo/photomodel/StoredFiles.h"

#include <algorithm>
#include <chrono>

namespace orvel {
namespace {

namespace fs = std::filesystem;
namespace jf = jsonfields;
using nlohmann::json;

const char* const invalidPreset = "Invalid preset name or format version";
const char* const unsupportedEmbedded = "Unsupported embedded profile version";
const char* const extension = ".orvelpreset";

// Takes any JSON number as a double, because a whole number may be written without a fraction: 5
// and 5.0 both read as 5.0.
class NumberReader : public jsonsax::ValueReader {
public:
    explicit NumberReader(std::string path) : path_(std::move(path)) {}
    bool feed(const jsonsax::Event& event) override
    {
        switch (event.kind) {
        case jsonsax::EventKind::integer:
            value = static_cast<double>(event.integer);
            break;
        case jsonsax::EventKind::unsignedInteger:
            value = static_cast<double>(event.unsignedInteger);
            break;
        case jsonsax::EventKind::floating:
            value = event.floating;
            break;
        default:
            jf::wrongType(path_, "a number");
        }
        return true;
    }
    std::optional<double> value;

private:
    std::string path_;
};

// Decodes one preset while the text is parsed: member() picks the reader for each key and finish()
// assembles the preset from what they hold. Unknown keys are skipped, so extra members do not make
// a file unreadable.
class PresetReader : public jsonsax::ObjectReader {
public:
    PresetReader()
        : ObjectReader(""), createdAt_(memberPath("createdAt")), formatVersion_(memberPath("formatVersion")),
          id_(memberPath("id")), name_(memberPath("name")),
          profiles_(memberPath("importedProfiles"), takePackage)
    {
    }
    std::optional<UserPreset> result;

protected:
    jsonsax::ValueReader& member(std::string_view key) override
    {
        if (key == "createdAt")
            return createdAt_;
        if (key == "formatVersion")
            return formatVersion_;
        if (key == "id")
            return id_;
        if (key == "importedProfiles")
            return profiles_;
        if (key == "name")
            return name_;
        if (key == "recipe")
            return recipe_;
        return skip();
    }
    void finish() override
    {
        // Names are tested in alphabetical order and the first one absent is reported: without
        // both id and name, the error is about id. An empty importedProfiles array is not a
        // missing one, since encodeUserPreset writes it for a preset without profiles.
        for (const auto* missing :
             {createdAt_.value ? nullptr : "createdAt", formatVersion_.value ? nullptr : "formatVersion",
              id_.value ? nullptr : "id", profiles_.complete ? nullptr : "importedProfiles",
              name_.value ? nullptr : "name", recipe_.value ? nullptr : "recipe"})
            if (missing)
                throw JsonDecodeError(jf::describe(memberPath(missing)) + " is missing");
        const auto id = Uuid::parse(*id_.value);
        if (!id)
            jf::wrongType(memberPath("id"), "a UUID");
        UserPreset preset;
        preset.formatVersion = *formatVersion_.value;
        preset.id = *id;
        preset.name = std::move(*name_.value);
        preset.createdAt = *createdAt_.value;
        // The recipe was only collected as a JSON tree so far; its shape is checked before
        // EditRecipe's own conversion reads members from it.
        jf::object(*recipe_.value, memberPath("recipe"));
        preset.recipe = recipe_.value->get<EditRecipe>();
        preset.importedProfiles = std::move(profiles_.items);
        result = std::move(preset);
    }

private:
    static FilmProfilePackage takePackage(FilmProfilePackageJsonReader& reader)
    {
        return std::move(*reader.result());
    }

    NumberReader createdAt_;
    jsonsax::IntegerReader formatVersion_;
    jsonsax::StringReader id_;
    jsonsax::StringReader name_;
    jsonsax::DomReader recipe_;
    jsonsax::ArrayReader<FilmProfilePackageJsonReader, FilmProfilePackage,
                         FilmProfilePackage (*)(FilmProfilePackageJsonReader&)>
        profiles_;
};

// ASCII case is ignored, so "Warm.ORVELPRESET" is found too. A file called just ".orvelpreset" is
// not, as the standard library sees no extension in it.
bool hasPresetExtension(const fs::path& path)
{
    return asciiLowercased(path.extension().string()) == extension;
}

} // namespace

// Gives the preset a fresh id and the current time, in seconds with a fraction, shifted by
// referenceDateOffset from the system clock's epoch. The name is not checked here; validate() does
// that when the preset is saved.
UserPreset UserPreset::make(std::string name, EditRecipe recipe,
                            std::vector<FilmProfilePackage> importedProfiles)
{
    const auto now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    return UserPreset{1,
                      Uuid::random(),
                      std::move(name),
                      now - referenceDateOffset,
                      std::move(recipe),
                      std::move(importedProfiles)};
}

// Throws on the first rule broken. A name that is too long is refused, not cut, so callers shorten
// it beforehand with presetnames::savedName.
void UserPreset::validate() const
{
    if (formatVersion != 1 || !presetnames::acceptable(name))
        throw RenderError(invalidPreset);
    recipe.validate();
    for (const auto& package : importedProfiles)
        if (package.formatVersion != 1)
            throw RenderError(unsupportedEmbedded);
}

// Leaves out the id, which importPreset has already matched. Packages are compared by position, so
// the same ones in another order count as different content.
bool UserPreset::sameContent(const UserPreset& other) const
{
    if (formatVersion != other.formatVersion || name != other.name || createdAt != other.createdAt ||
        !(recipe == other.recipe) || importedProfiles.size() != other.importedProfiles.size())
        return false;
    for (std::size_t i = 0; i < importedProfiles.size(); ++i)
        if (importedProfiles[i].identifier != other.importedProfiles[i].identifier ||
            !profilepackages::sameTables(importedProfiles[i], other.importedProfiles[i], true))
            return false;
    return true;
}

// Writes the members in alphabetical order. The text is put together by hand so that each package
// can be appended directly to it, without a JSON tree of the whole preset.
std::string encodeUserPreset(const UserPreset& preset)
{
    std::string out = "{\n  \"createdAt\": ";
    out += jf::finiteNumber(preset.createdAt, "createdAt").dump();
    out += ",\n  \"formatVersion\": " + std::to_string(preset.formatVersion);
    out += ",\n  \"id\": \"" + preset.id.text() + "\"";
    out += ",\n  \"importedProfiles\": [";
    for (std::size_t i = 0; i < preset.importedProfiles.size(); ++i) {
        out += i ? ",\n    " : "\n    ";
        appendFilmProfilePackageJson(out, preset.importedProfiles[i]);
    }
    out += preset.importedProfiles.empty() ? "]" : "\n  ]";
    out += ",\n  \"name\": " + json(preset.name).dump();
    std::string recipe = json(preset.recipe).dump(2);
    std::string indented;
    // Moves the recipe's later lines two spaces in, to sit under its key: a member indented by 2
    // ends up at 4. Line breaks inside strings are already escaped by dump(), so only layout is
    // touched.
    for (char c : recipe) {
        indented += c;
        if (c == '\n')
            indented += "  ";
    }
    out += ",\n  \"recipe\": " + indented + "\n}\n";
    return out;
}

UserPreset decodeUserPreset(std::string_view text)
{
    PresetReader reader;
    jsonsax::parse(text, reader);
    return std::move(*reader.result);
}

PresetStore::PresetStore(std::optional<std::filesystem::path> directory)
    : directory_(directory ? *directory : AppIdentity::dataDirectory() / "Presets")
{
    reload();
}

UserPreset PresetStore::read(const std::filesystem::path& url)
{
    UserPreset preset = decodeUserPreset(storedfiles::readRegular(url, storedfiles::documentLimit));
    preset.validate();
    return preset;
}

void PresetStore::write(const UserPreset& preset, const std::filesystem::path& url)
{
    preset.validate();
    // The text is complete before the file is touched, so a preset that cannot be encoded leaves
    // the old file as it was.
    writeFileAtomically(url, encodeUserPreset(preset));
}

void PresetStore::reload()
{
    items_.clear();
    loadErrors_.clear();
    sharedProfiles_.clear();
    recentProfiles_.clear();
    files_.clear();

    std::error_code error;
    // No folder yet means no presets and no error. Looking at the link itself keeps a link with a
    // lost target from passing as a missing folder; listing it then fails and is reported.
    if (!fs::exists(fs::symlink_status(directory_, error)))
        return;
    std::vector<fs::path> files;
    try {
        for (const auto& entry : fs::directory_iterator(directory_))
            if (hasPresetExtension(entry.path()))
                files.push_back(entry.path());
    } catch (const fs::filesystem_error& failure) {
        loadErrors_.push_back("The folder \u201c" + directory_.filename().string() +
                              "\u201d couldn\u2019t be read: " + failure.code().message() + ".");
        return;
    }
    // By name, so which of two files with one id wins does not depend on
    // the order the file system lists them in.
    std::sort(files.begin(), files.end());
    // Files are read and decoded on all cores (start-up waits for them), then
    // taken in name order.
    std::vector<std::optional<UserPreset>> read(files.size());
    std::vector<std::string> errors(files.size());
    parallelRows(
        static_cast<std::int64_t>(files.size()),
        [&](std::int64_t first, std::int64_t last) {
            for (auto i = static_cast<std::size_t>(first); i < static_cast<std::size_t>(last); ++i) {
                // Failures are caught per file, so one bad preset does not stop the rest. Each
                // index has its own slots, which lets the workers store results without a lock.
                try {
                    read[i] = PresetStore::read(files[i]);
                } catch (const std::exception& failure) {
                    errors[i] = files[i].filename().string() + ": " + failure.what();
                }
            }
        },
        1);
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!read[i]) {
            loadErrors_.push_back(std::move(errors[i]));
            continue;
        }
        // Compacting waits for this single-threaded pass because it changes the shared package
        // pool. A later file with an id already taken is left on disk and out of the list.
        auto preset = compact(*read[i]);
        if (std::none_of(items_.begin(), items_.end(),
                         [&](const UserPreset& p) { return p.id == preset.id; })) {
            files_.emplace(preset.id, files[i]);
            items_.push_back(std::move(preset));
        }
    }
    sort();
}

void PresetStore::sort()
{
    // The sort is stable, so names that compare equal, such as "Look" and "look", keep their
    // relative order.
    std::stable_sort(items_.begin(), items_.end(), [](const UserPreset& a, const UserPreset& b) {
        return presetnames::compare(a.name, b.name) < 0;
    });
}

// A preset loaded from "Warm.orvelpreset" goes back to that file even after it is renamed; one
// without a known file is named after its id.
fs::path PresetStore::targetFor(const Uuid& id) const
{
    if (const auto file = files_.find(id); file != files_.end())
        return file->second;
    return directory_ / (id.text() + extension);
}

const UserPreset& PresetStore::save(const UserPreset& preset)
{
    preset.validate();
    createFolders(directory_);
    const auto target = targetFor(preset.id);
    // A file of that name that is not this preset's own (one that failed to
    // load, or another preset's) is kept beside, never replaced.
    if (!files_.count(preset.id) && storedfiles::exists(target)) {
        // A file that appeared since the last reload may hold this very preset and can be
        // overwritten. One that cannot be read leaves this false and is set aside.
        bool ours = false;
        try {
            ours = read(target).id == preset.id;
        } catch (const std::exception&) {
        }
        if (!ours)
            setFileAside(target);
    }
    auto compacted = compact(preset);
    // Writing comes before the changes to files_ and items_: if it throws, both still describe
    // what was there before.
    write(compacted, target);
    files_[compacted.id] = target;
    const auto existing =
        std::find_if(items_.begin(), items_.end(), [&](const UserPreset& p) { return p.id == compacted.id; });
    // Copied now because compacted is moved from below, and the id is needed again after sorting.
    const Uuid id = compacted.id;
    if (existing != items_.end())
        *existing = std::move(compacted);
    else
        items_.push_back(std::move(compacted));
    sort();
    // Sorting may have moved the preset, so it is looked up again. The reference points into
    // items_ and should not be kept across a later save or reload.
    return *std::find_if(items_.begin(), items_.end(), [&](const UserPreset& p) { return p.id == id; });
}

const UserPreset& PresetStore::importPreset(const UserPreset& preset)
{
    const auto existing =
        std::find_if(items_.begin(), items_.end(), [&](const UserPreset& p) { return p.id == preset.id; });
    if (existing == items_.end())
        return save(preset);
    // Stored presets are compacted, so the incoming one must be too; otherwise a package its
    // recipe does not use would make an identical preset look different.
    if (existing->sameContent(compact(preset)))
        return *existing;
    // Only the id changes. The preset keeps its name and is listed beside the one already held.
    UserPreset renamed = preset;
    renamed.id = Uuid::random();
    return save(renamed);
}

// Reduces the embedded packages to those referencedPackages picks for the recipe, and swaps each
// for the pooled one when identifier and tables agree.
UserPreset PresetStore::compact(const UserPreset& preset)
{
    UserPreset result = preset;
    result.importedProfiles.clear();
    for (const auto& package : profilepackages::referencedPackages(preset.recipe, preset.importedProfiles)) {
        const auto& id = package.identifier;
        const auto held = sharedProfiles_.find(id);
        // Held by value, since the pool entry it may come from is replaced or erased below.
        const FilmProfilePackage used =
            held != sharedProfiles_.end() && profilepackages::sameTables(held->second, package) ? held->second
                                                                                                : package;
        // Moves the id to the recent end: with a, b, c in the list, using a gives b, c, a, and b
        // is the next to be dropped. Dropping affects only the pool; presets keep their packages.
        recentProfiles_.erase(std::remove(recentProfiles_.begin(), recentProfiles_.end(), id),
                              recentProfiles_.end());
        recentProfiles_.push_back(id);
        sharedProfiles_.insert_or_assign(id, used);
        while (recentProfiles_.size() > sharedProfileLimit) {
            sharedProfiles_.erase(recentProfiles_.front());
            recentProfiles_.erase(recentProfiles_.begin());
        }
        result.importedProfiles.push_back(used);
    }
    return result;
}

} // namespace orvel
