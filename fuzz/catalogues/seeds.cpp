// Writes the seed corpus of the catalogue fuzz targets: the catalogues this
// build's generators wrote into its resource folder, and a profile catalog
// with one film and one print profile.

#include "OrvelCore/tables/NativeProfileStore.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using namespace orvel;

namespace {

// Fills one corpus folder per fuzz target, first with copies of generated resource files and then
// with a small profile catalog serialized from entries made here. A missing resource file ends the
// program with the exception from the copy.
void copyInto(const fs::path& root, const char* target, const fs::path& file)
{
    fs::create_directories(root / target);
    // Overwriting lets the program run again on an existing corpus folder, where copy_file would
    // otherwise throw.
    fs::copy_file(file, root / target / file.filename(), fs::copy_options::overwrite_existing);
}

NativeProfileEntry entry(const std::string& id, const std::string& kind)
{
    NativeProfileEntry profile{id, "Seed " + id, kind, "profiles/" + id, 1, 2, {{"stock", "seed"}}, {}};
    // Gives each profile three members, one per exposure, that differ only in exposure name and
    // file name.
    for (const char* exposure : {"under", "normal", "over"})
        profile.members.push_back({exposure, std::string(exposure) + ".png", 64, 64, 8, 24, 16,
                                   "0000000000000000000000000000000000000000000000000000000000000000"});
    return profile;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: fuzz_catalogues_seeds <corpus folder> <resource folder>\n";
        return 2;
    }
    const fs::path root = argv[1];
    const fs::path resources = argv[2];
    copyInto(root, "fuzz_damage_catalog", resources / "DamageAssets" / "embedded-asset-catalog.json");
    copyInto(root, "fuzz_damage_manifest", resources / "DamageAssets" / "storage-manifest.json");
    copyInto(root, "fuzz_overscan_geometry", resources / "OverscanGeometry.json");
    copyInto(root, "fuzz_cineon_curve", resources / "Cineon" / "inverse-curve.f32");
    copyInto(root, "fuzz_profile_catalog", resources / "NativeProfiles" / "catalog.json");
    const nlohmann::json catalog =
        std::vector<NativeProfileEntry>{entry("stock", "film"), entry("paper", "print")};
    // An ofstream does not create folders, so this relies on the copy into the same folder above.
    std::ofstream(root / "fuzz_profile_catalog" / "two-profiles.json") << catalog.dump(1);
    return 0;
}
