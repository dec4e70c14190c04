/*
 * Writes a small profile store to a temporary folder and opens the real store class on it.
 * addProfile() puts the table images on disk and appends a matching entry to the catalog held in
 * memory; open() then saves that catalog and constructs the store. Catalog edits therefore have to
 * come before open(), while image files can be changed through memberFile() at any time.
 */
#pragma once

#include "OrvelCore/support/Sha256.h"
#include "OrvelCore/tables/NativeProfileStore.h"
#include "tests/support/PngFixture.h"
#include "tests/support/TempDir.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

namespace orvel::test {

// An 8 × 8 Hald image (4³ table) whose samples are the lattice indices × step.
inline std::string haldBytes(std::uint16_t step)
{
    // The spec's defaults already give 8 × 8 RGB with 8 bits. Level 2 has indices 0 to 3, so step
    // 30 stores 0, 30, 60 and 90; a step above 85 would no longer fit in a byte.
    PngSpec spec;
    spec.pixel = [step](std::uint32_t x, std::uint32_t y) { return haldIndexPixel(2, x, y, step); };
    return pngBytes(spec);
}

// A native profile store root made at test time: profiles whose tables
// differ by exposure (step 10, 20, 30 for under, normal, over) and a catalog
// that tests can edit before opening the store.
struct NativeCatalogFixture {
    nlohmann::json addProfile(const std::string& id, const std::string& kind = "film")
    {
        namespace fs = std::filesystem;
        fs::create_directories(root.path() / "profiles" / id);
        nlohmann::json members = nlohmann::json::array();
        for (const char* exposure : {"over", "under", "normal"}) {
            const std::uint16_t s = std::string(exposure) == "under"    ? 10
                                    : std::string(exposure) == "normal" ? 20
                                                                        : 30;
            const std::string bytes = haldBytes(s);
            writeFile(root.path() / "profiles" / id / (std::string(exposure) + ".png"), bytes);
            // These values describe the image just written. The hash is of the bytes in memory, so
            // a file altered later no longer matches its entry.
            members.push_back({{"exposure", exposure},
                               {"file", std::string(exposure) + ".png"},
                               {"width", 8},
                               {"height", 8},
                               {"bitsPerComponent", 8},
                               {"bitsPerPixel", 24},
                               {"inferredCubeSize", 4},
                               {"sha256", hexString(sha256(bytes))}});
        }
        nlohmann::json entry = {{"id", id},
                                {"title", "Title of " + id},
                                {"kind", kind},
                                {"directory", "profiles/" + id},
                                {"colorType", nullptr},
                                {"metadata", {{"stock", "test"}}},
                                {"members", members}};
        // The catalog keeps its own copy, so changing the returned entry does not change what
        // open() writes.
        catalog.push_back(entry);
        return entry;
    }

    NativeProfileStore open()
    {
        // Written anew on each call, replacing any catalog.json a test put there by hand.
        writeFile(root.path() / "catalog.json", catalog.dump());
        return NativeProfileStore(root.path());
    }

    std::filesystem::path memberFile(const std::string& id, const std::string& exposure) const
    {
        return root.path() / "profiles" / id / (exposure + ".png");
    }

    TempDir root;
    // A second folder, separate from the store's root; nothing in this fixture writes to it.
    TempDir outside;
    nlohmann::json catalog = nlohmann::json::array();
};

} // namespace orvel::test
