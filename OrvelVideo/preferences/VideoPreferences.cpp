/*
 * Converts the user's video settings to and from JSON and keeps them in one file in the store's
 * directory. load() decodes and checks the file, and save() encodes and replaces it. The two share
 * `fileKnown_`, which is true once the file on disk has been read successfully, found absent or
 * written by this store. While it is false, save() moves an existing file aside instead of
 * overwriting it.
 */
#include "OrvelVideo/preferences/VideoPreferences.h"

#include "OrvelCore/app/AppIdentity.h"
#include "OrvelCore/support/AtomicFile.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/FileRead.h"
#include "OrvelCore/support/Folders.h"
#include "OrvelCore/support/JsonFields.h"
#include "OrvelCore/support/SetAside.h"

#include <nlohmann/json.hpp>

namespace orvel {

namespace jf = jsonfields;

namespace {

// Settings are a few kilobytes of JSON; a larger file is not one of ours.
constexpr std::size_t maxSettingsFileBytes = 4 << 20;

} // namespace

nlohmann::json encodeVideoPreferences(const VideoPreferences& preferences)
{
    // JSON has no notation for NaN or infinity, so both doubles go through finiteNumber first.
    nlohmann::json out{
        {"version", preferences.version},
        {"previewScale", jf::finiteNumber(preferences.previewScale, "previewScale")},
        {"skimming", preferences.skimming},
        {"loop", preferences.loop},
        {"zoom", jf::finiteNumber(preferences.zoom, "zoom")},
        {"exportSettings", encodeVideoExportSettings(preferences.exportSettings, "exportSettings")}};
    // Unset optionals leave their key out, and the decoder reads a missing key back as unset. An
    // empty panel list is a different value: it is written as [] and comes back as an empty list.
    if (preferences.lastFolder)
        out["lastFolder"] = *preferences.lastFolder;
    if (preferences.exportDirectory)
        out["exportDirectory"] = *preferences.exportDirectory;
    if (preferences.hiddenCorrectionPanels)
        out["hiddenCorrectionPanels"] = *preferences.hiddenCorrectionPanels;
    if (preferences.showHistogram)
        out["showHistogram"] = *preferences.showHistogram;
    return out;
}

VideoPreferences decodeVideoPreferences(const nlohmann::json& value)
{
    const jf::ObjectReader reader(value, "");
    VideoPreferences preferences;
    // The version is only read here; load() decides whether it is supported.
    preferences.version = reader.integer("version");
    preferences.lastFolder = reader.optionalString("lastFolder");
    preferences.exportDirectory = reader.optionalString("exportDirectory");
    preferences.previewScale = reader.number("previewScale");
    preferences.skimming = reader.boolean("skimming");
    preferences.loop = reader.boolean("loop");
    preferences.zoom = reader.number("zoom");
    preferences.exportSettings = decodeVideoExportSettings(reader.member("exportSettings"), "exportSettings");
    if (const auto* panels = reader.optionalMember("hiddenCorrectionPanels")) {
        const std::string path = reader.pathOf("hiddenCorrectionPanels");
        std::vector<std::string> ids;
        // ids.size() before the push is the element's index, so the third entry's path ends in 2.
        for (const auto& id : jf::array(*panels, path))
            ids.push_back(jf::string(id, jf::childPath(path, std::to_string(ids.size()))));
        preferences.hiddenCorrectionPanels = std::move(ids);
    }
    preferences.showHistogram = reader.optionalBoolean("showHistogram");
    return preferences;
}

VideoPreferencesStore::VideoPreferencesStore() : VideoPreferencesStore(AppIdentity::dataDirectory()) {}

VideoPreferencesStore::VideoPreferencesStore(std::filesystem::path directory)
    : directory_(std::move(directory))
{
}

VideoPreferences VideoPreferencesStore::load(const std::optional<std::string>& legacyLastFolder)
{
    // Reset first, so that a throw from reading, parsing, the version check or validation leaves
    // it false and the next save() preserves the file that could not be used.
    fileKnown_ = false;
    removeStaleTemporaryFiles(directory_);
    std::error_code error;
    // Only a definite "not found" gives the defaults. Another status failure, such as denied
    // access, goes on to the read below. The legacy folder counts only here; an existing file's
    // own value wins, even when unset.
    if (std::filesystem::status(url(), error).type() == std::filesystem::file_type::not_found) {
        fileKnown_ = true;
        VideoPreferences preferences;
        preferences.lastFolder = legacyLastFolder;
        return preferences;
    }
    VideoPreferences preferences =
        decodeVideoPreferences(jf::parse(readFileBytes(url(), maxSettingsFileBytes), fileName));
    if (preferences.version != VideoPreferences::currentVersion)
        throw RenderError("Unsupported user settings version");
    preferences.exportSettings.validate();
    fileKnown_ = true;
    return preferences;
}

void VideoPreferencesStore::save(const VideoPreferences& preferences)
{
    // Encoding comes before any change on disk: if it throws, for instance when dump() meets
    // invalid UTF-8, the old file is still in place.
    const std::string bytes = encodeVideoPreferences(preferences).dump();
    createFolders(directory_);
    if (!fileKnown_) {
        std::error_code error;
        // symlink_status looks at the link itself, so a link whose target is missing also counts
        // as existing and is set aside.
        if (std::filesystem::exists(std::filesystem::symlink_status(url(), error)))
            setAsideFile_ = setFileAside(url());
    }
    writeFileAtomically(url(), bytes);
    // Reached only after a successful write; later saves then replace the file directly.
    fileKnown_ = true;
}

} // namespace orvel
