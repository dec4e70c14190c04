/*
 * Turns a JSON catalogue into groups of presets keyed by tool and answers name lookups from them.
 * The decoding helpers throw at the first mismatch, so decodeCatalog returns a complete map or
 * none. The constructor catches read and format failures alike, stores a fixed text behind a
 * prefix and leaves the map empty. Afterwards the lookups only read that map, and state relies on
 * record for the matching.
 */
#include "OrvelVideo/photomodel/ToolPresetStore.h"

#include "OrvelCore/recipe/ToolProfile.h"
#include "OrvelCore/support/ResourceLocator.h"
#include "OrvelVideo/photomodel/StoredFiles.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace orvel {
namespace {

using nlohmann::json;

// Fixed texts, one per kind of failure.
const char* const missingText = "The catalogue file does not exist.";
const char* const unreadableText = "The catalogue file could not be read.";
const char* const malformedText = "The catalogue is not in the correct format.";
const char* const versionText = "The catalogue has an unsupported schema version.";

// Carries the fixed text itself, so the constructor's handler can append what() unchanged.
class CatalogFormatError : public std::runtime_error {
public:
    CatalogFormatError() : std::runtime_error(malformedText) {}
};

// Returns a reference into the parsed document, which must therefore outlive the result.
const json& member(const json& object, const char* key)
{
    if (!object.is_object())
        throw CatalogFormatError();
    const auto found = object.find(key);
    if (found == object.end())
        throw CatalogFormatError();
    return *found;
}

std::string text(const json& object, const char* key)
{
    const auto& value = member(object, key);
    if (!value.is_string())
        throw CatalogFormatError();
    return value.get<std::string>();
}

// Compares the exact kind, which suits arrays and objects. JSON numbers have several kinds
// (signed, unsigned, floating), so they are tested with is_number instead.
const json& ofKind(const json& value, json::value_t kind)
{
    if (value.type() != kind)
        throw CatalogFormatError();
    return value;
}

ToolPresetStore::Record decodeRecord(const json& value)
{
    ToolPresetStore::Record record;
    record.id = text(value, "id");
    record.title = text(value, "title");
    const auto& enabled = member(value, "enabled");
    if (!enabled.is_boolean())
        throw CatalogFormatError();
    record.enabled = enabled.get<bool>();
    for (const auto& alias : ofKind(member(value, "aliases"), json::value_t::array)) {
        if (!alias.is_string())
            throw CatalogFormatError();
        record.aliases.push_back(alias.get<std::string>());
    }
    for (const auto& [key, number] : ofKind(member(value, "values"), json::value_t::object).items()) {
        // Whole numbers pass as well as fractions: 3 is stored as 3.0.
        if (!number.is_number())
            throw CatalogFormatError();
        record.values[key] = number.get<double>();
    }
    for (const auto& [key, option] : ofKind(member(value, "options"), json::value_t::object).items()) {
        if (!option.is_string())
            throw CatalogFormatError();
        record.options[key] = option.get<std::string>();
    }
    for (const auto& [key, flag] : ofKind(member(value, "flags"), json::value_t::object).items()) {
        if (!flag.is_boolean())
            throw CatalogFormatError();
        record.flags[key] = flag.get<bool>();
    }
    return record;
}

} // namespace

std::map<std::string, ToolPresetStore::Group, std::less<>>
ToolPresetStore::decodeCatalog(std::string_view text)
{
    // With exceptions switched off, bad syntax gives a discarded value, so it ends in the same
    // error as a missing key.
    const json document = json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object())
        throw CatalogFormatError();
    const auto& version = member(document, "schemaVersion");
    // Only the type is checked here, and 1.0 already fails as it is not an integer. A catalogue
    // with version 2 and a missing key is reported as malformed; the version text needs an
    // otherwise complete file.
    if (!version.is_number_integer())
        throw CatalogFormatError();
    const auto& groupList = ofKind(member(document, "groups"), json::value_t::array);
    std::map<std::string, Group, std::less<>> groups;
    for (const auto& value : groupList) {
        Group group;
        // The parameter named text hides the helper of that name, hence the qualified call.
        group.tool = ::orvel::text(value, "tool");
        group.defaultID = ::orvel::text(value, "defaultID");
        group.sourcePath = ::orvel::text(value, "sourcePath");
        group.sourceSHA256 = ::orvel::text(value, "sourceSHA256");
        for (const auto& record : ofKind(member(value, "profiles"), json::value_t::array))
            group.profiles.push_back(decodeRecord(record));
        groups.try_emplace(group.tool, std::move(group));
    }
    // The version is judged once the whole file decoded, as a decoder would.
    if (version.get<std::int64_t>() != 1)
        throw std::runtime_error(versionText);
    return groups;
}

ToolPresetStore::ToolPresetStore(std::optional<std::filesystem::path> catalogURL)
{
    const auto url = catalogURL ? *catalogURL : resourceDirectory() / catalogName;
    try {
        if (!storedfiles::exists(url))
            throw std::runtime_error(missingText);
        std::string bytes;
        // An oversized file, one that is not regular and a failed read all end in the same fixed
        // text; the reader's own detail is dropped.
        try {
            bytes = storedfiles::readRegular(url, storedfiles::recordLimit);
        } catch (const std::exception&) {
            throw std::runtime_error(unreadableText);
        }
        groups_ = decodeCatalog(bytes);
    } catch (const std::exception& error) {
        // Keeps the rule that a set loadError_ goes with an empty map.
        groups_.clear();
        loadError_ = std::string(loadErrorPrefix) + error.what();
    }
}

std::vector<std::string> ToolPresetStore::names(ToolID tool) const
{
    std::vector<std::string> names{std::string(customToolProfile)};
    // A tool without a group is no error: its list holds the custom entry alone.
    if (const auto group = groups_.find(identifier(tool)); group != groups_.end())
        for (const auto& record : group->second.profiles)
            names.push_back(record.title);
    return names;
}

const ToolPresetStore::Record* ToolPresetStore::record(ToolID tool, std::string_view name) const
{
    // Tested before the search, so a catalogue entry with this title or alias cannot be selected
    // by it.
    if (name == customToolProfile)
        return nullptr;
    const auto group = groups_.find(identifier(tool));
    if (group == groups_.end())
        return nullptr;
    // Each record is tested completely before the next one, so an alias of an earlier record wins
    // over the id of a later one. The returned pointer leads into groups_ and is valid only as
    // long as that map.
    for (const auto& record : group->second.profiles) {
        if (record.id == name || record.title == name)
            return &record;
        for (const auto& alias : record.aliases)
            if (alias == name)
                return &record;
    }
    return nullptr;
}

std::optional<ToolState> ToolPresetStore::state(ToolID tool, std::string_view name) const
{
    const Record* found = record(tool, name);
    if (!found)
        return std::nullopt;
    ToolOptions options = found->options;
    // Title and id come from the record, not from the name asked for, so a lookup by alias still
    // stores the proper title. Catalogue options under these two keys are overwritten.
    options[std::string(toolProfileOption)] = found->title;
    options[std::string(nativeToolProfileIDOption)] = found->id;
    ToolFlags flags = found->flags;
    if (tool == ToolID::damage) {
        // try_emplace adds a flag only where the record has none, so values from the catalogue
        // win.
        flags.try_emplace("freeze", false);
        flags.try_emplace("amountJitter", true);
        flags.try_emplace("periodJitter", true);
    }
    return ToolState(found->enabled, found->values, std::move(options), std::move(flags));
}

} // namespace orvel
