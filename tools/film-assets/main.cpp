// Writes the film resources that the overscan and damage stages read:
//
//   film-assets geometry <OverscanGeometry.json>
//       the gate family catalog: each family's reference frame bounds and the
//       edges its film has perforations on.
//   film-assets damage <DamageAssets folder>
//       dust, hair and scratch patches, gates and perforation strips as
//       grey-with-alpha PNG files in "assets/", the asset catalog
//       "embedded-asset-catalog.json" and the storage manifest
//       "storage-manifest.json" (written last, so an interrupted run is redone).
//
// Everything is drawn from fixed seeds: the same program writes the same
// bytes on every run.
#include "FilmGauges.h"
#include "Images.h"

#include "OrvelCore/support/AtomicFile.h"
#include "OrvelCore/support/Png.h"
#include "OrvelCore/support/Sha256.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <iostream>
#include <map>
#include <thread>

namespace orvel::tools {
namespace {

using nlohmann::json;

json pair(const std::array<float, 2>& values)
{
    return json::array({values[0], values[1]});
}

void writeGeometry(const std::filesystem::path& path)
{
    json families = json::array();
    for (const auto& family : gateFamilies()) {
        // Double-perforated film shows holes on both edges in either mode;
        // single-perforated film on its left edge (the overscan flip moves
        // them to the right together with the mirrored gate).
        bool right = family.doublePerforated;
        families.push_back({{"id", family.id},
                            {"assetStem", family.stem},
                            {"frameBounds",
                             {{"outer", pair(family.outer)},
                              {"upperLeft", pair(family.upperLeft)},
                              {"lowerLeft", pair(family.lowerLeft)},
                              {"lowerRight", pair(family.lowerRight)},
                              {"upperRight", pair(family.upperRight)}}},
                            {"negativeLeft", true},
                            {"negativeRight", right},
                            {"positiveLeft", true},
                            {"positiveRight", right},
                            {"exposureBias", family.exposureBias},
                            {"referenceWidth", static_cast<std::int64_t>(family.outer[0])},
                            {"shapeOpacity", 1.0}});
    }
    // The catalog's source is this family table; its digest identifies it.
    json catalog{{"sourceSHA256", hexString(sha256(families.dump()))}, {"families", families}};
    writeFileAtomically(path, catalog.dump(2) + "\n");
}

struct EncodedAsset {
    std::string symbol;
    int width = 0, height = 0;
    std::string png;
    std::string digest;
};

// Draws and encodes every image on all cores; results keep the order of the
// jobs, so the output does not depend on scheduling.
std::vector<EncodedAsset> render(const std::vector<std::function<AssetImage()>>& jobs)
{
    std::vector<EncodedAsset> results(jobs.size());
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            AssetImage image = jobs[i]();
            auto png = encodePng8(image.width, image.height, 2, image.samples.data(), 6);
            results[i] = {image.symbol, image.width, image.height, png, hexString(sha256(png))};
        }
    };
    std::vector<std::thread> threads;
    unsigned count = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
    for (unsigned t = 0; t < count; ++t)
        threads.emplace_back(worker);
    for (auto& thread : threads)
        thread.join();
    return results;
}

void writeDamageAssets(const std::filesystem::path& folder)
{
    std::vector<std::function<AssetImage()>> jobs;
    // The large images first, so the cores finish together.
    for (const auto& family : gateFamilies())
        for (const auto& shape : gateShapes)
            for (int v = 0; v < (shape == "empty" ? 1 : gateVariantCount()); ++v)
                jobs.push_back([&family, &shape, v] { return drawGate(family, shape, v); });
    for (const auto& family : gateFamilies())
        for (bool negative : {true, false})
            for (int v = 0; v < perforationVariantCount(); ++v)
                jobs.push_back([&family, negative, v] { return drawPerforationStrip(family, negative, v); });
    for (const auto& request : patchRequests())
        jobs.push_back([request] { return drawPatch(request); });
    auto assets = render(jobs);

    auto images = folder / "assets";
    std::filesystem::remove_all(images);
    std::filesystem::create_directories(images);
    json catalog = json::array();
    json aliases = json::object();
    json files = json::object();
    std::map<std::string, std::string> storedByDigest;
    std::uintmax_t bytes = 0;
    for (const auto& asset : assets) {
        std::string filename = asset.symbol.substr(symbolPrefix.size()) + ".png";
        auto [stored, fresh] = storedByDigest.emplace(asset.digest, filename);
        if (fresh) {
            writeFileAtomically(images / filename, asset.png);
            files[filename] = {{"sha256", asset.digest}, {"length", asset.png.size()}, {"encoding", "LA"}};
            bytes += asset.png.size();
        } else {
            // The same pixels are already stored (families that share a frame
            // or a hole layout): point at that file.
            aliases[filename] = stored->second;
        }
        catalog.push_back({{"symbol", asset.symbol},
                           {"length", asset.png.size()},
                           {"sha256", asset.digest},
                           {"width", asset.width},
                           {"height", asset.height}});
    }
    writeFileAtomically(folder / "embedded-asset-catalog.json", json{{"assets", catalog}}.dump(1) + "\n");
    writeFileAtomically(folder / "storage-manifest.json",
                        json{{"version", 1}, {"aliases", aliases}, {"files", files}}.dump(1) + "\n");
    std::cout << "film-assets: " << assets.size() << " assets in " << files.size() << " files, "
              << bytes / 1024 << " KiB\n";
}

} // namespace
} // namespace orvel::tools

int main(int argc, char** argv)
{
    try {
        std::string command = argc == 3 ? argv[1] : "";
        if (command == "geometry")
            orvel::tools::writeGeometry(argv[2]);
        else if (command == "damage")
            orvel::tools::writeDamageAssets(argv[2]);
        else {
            std::cerr
                << "usage: film-assets geometry <OverscanGeometry.json> | damage <DamageAssets folder>\n";
            return 2;
        }
    } catch (const std::exception& error) {
        std::cerr << "film-assets: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
