// Writes the seed corpus of the document fuzz targets: each store's file as
// this build writes it, from its defaults and from a fuller example.

#include "OrvelCore/export/ExportSettings.h"
#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelVideo/media/VideoExportSettings.h"
#include "OrvelVideo/media/VideoInputSettings.h"
#include "OrvelVideo/preferences/VideoPreferences.h"
#include "OrvelVideo/shell/UpdatePreferences.h"
#include "tests/OrvelVideo/shell/ReleaseFixtures.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using namespace orvel;

namespace {

// Creates the target's folder on first use, so the calls in main can come in any order. A file
// already there under the same name is replaced.
void write(const fs::path& folder, const std::string& name, const std::string& bytes)
{
    fs::create_directories(folder);
    // Binary mode keeps the bytes exactly as given; the temporary stream flushes and closes at the
    // end of the statement.
    std::ofstream(folder / name, std::ios::binary) << bytes;
}

} // namespace

int main(int argc, char** argv)
{
    // Exactly one argument is accepted; anything else exits with 2 before a file is written.
    if (argc != 2) {
        std::cerr << "usage: fuzz_documents_seeds <corpus folder>\n";
        return 2;
    }
    const fs::path root = argv[1];

    EditRecipe look = EditRecipe::initial();
    look.state(ToolID::film)->enabled = true;
    look.state(ToolID::film)->options["profileID"] = "chrome200";
    // Serialises a fresh initial recipe, so the film changes made to look above don't reach this
    // seed.
    write(root / "fuzz_recipe_json", "initial.json", nlohmann::json(EditRecipe::initial()).dump());
    // Indented by two spaces, unlike the compact dump above, so the parser also starts from input
    // with whitespace and line breaks.
    write(root / "fuzz_recipe_json", "look.json", nlohmann::json(look.fillingDefaults()).dump(2));

    VideoPreferences preferences;
    preferences.lastFolder = "/home/someone/Videos";
    write(root / "fuzz_video_settings", "defaults.json", encodeVideoPreferences(VideoPreferences{}).dump());
    write(root / "fuzz_video_settings", "folder.json", encodeVideoPreferences(preferences).dump());

    write(root / "fuzz_export_settings", "defaults.json", nlohmann::json(ExportSettings{}).dump());
    write(root / "fuzz_video_export_settings", "defaults.json",
          encodeVideoExportSettings(VideoExportSettings{}).dump());
    write(root / "fuzz_video_input_settings", "defaults.json",
          encodeVideoInputSettings(VideoInputSettings{}).dump());
    // Written out as literal JSON, where the neighbouring seeds come from an encoder.
    write(root / "fuzz_cache_settings", "limit.json", "{\"diskLimitMB\":1024}");

    UpdatePreferences updates;
    updates.lastAttempt = 1700000000;
    updates.lastSuccess = 1700000000;
    updates.latest = test::goodRelease();
    write(root / "fuzz_update_preferences", "defaults.json", UpdatePreferences{}.toJson().dump());
    write(root / "fuzz_update_preferences", "latest.json", updates.toJson().dump());
    // The same release fixture seeds three targets: inside the update preferences, alone here, and
    // wrapped in a manifest below.
    write(root / "fuzz_installed_release", "release.json", test::goodRelease().toJson().dump());
    write(root / "fuzz_release_manifest", "manifest.json", test::manifestWith(test::goodRelease()).dump());

    // Each entry has a different mix of parts: a plain https link; user info, bracketed IPv6 host,
    // port, query and fragment; a relative path; a scheme without a host; a host without a scheme.
    const char* uris[] = {"https://updates.example.org/downloads/orvel-video_1.4.2_amd64.deb",
                          "https://user@[::1]:8443/a/b?c=d#e", "../relative/path?q",
                          "mailto:someone@example.org", "//host.example/%41"};
    // Numbers the files from uri-0.txt to uri-4.txt.
    int index = 0;
    for (const char* uri : uris)
        write(root / "fuzz_uri_reference", "uri-" + std::to_string(index++) + ".txt", uri);
    return 0;
}
