#pragma once

#include "OrvelCore/gpu/Memory.h"
#include "OrvelCore/overscan/NativeOverscanGeometry.h"
#include "OrvelCore/support/Png.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

namespace gpu {
class Device;
}

// The read-only index of the patch, gate and perforation images that ship in
// the "DamageAssets" resource folder, with a small cache of the images already
// loaded. One store belongs to one DamagePipeline and is used from its
// engine's serial queue only, so it has no lock.
class DamageAssetStore {
public:
    // Loaded textures are kept up to this many bytes and this many images,
    // least recently used evicted first.
    static constexpr std::int64_t cacheBudget = 128 * 1024 * 1024;
    static constexpr std::size_t cacheCountLimit = 128;

    // Length of the prefix that every catalog symbol starts with ("_kevrandi_").
    // Names are derived by dropping this many characters; the prefix itself is
    // not compared.
    static constexpr std::size_t symbolPrefixLength = 10;

    struct Asset {
        std::string symbol;
        std::int64_t length = 0; // byte length of the stored file (kept, not checked)
        std::string sha256;      // digest of the stored file (kept, not checked)
        std::int64_t width = 0;
        std::int64_t height = 0;

        // The symbol without its prefix, followed by ".png".
        std::string filename() const;
        // The symbol up to "_default_patches_" (all of it when absent), without
        // its prefix: "dust", "hairs", "scratches" or a gate or perforation group.
        std::string group() const;

        bool operator==(const Asset&) const = default;
    };

    struct Catalog {
        std::vector<Asset> assets;
    };

    struct StorageManifest {
        struct File {
            std::string sha256;
            std::int64_t length = 0;
            std::string encoding; // "RGB", "RGBA", "L" or "LA"
            bool operator==(const File&) const = default;
        };
        std::int64_t version = 0;
        std::map<std::string, std::string> aliases; // asset filename -> stored file name
        std::map<std::string, File> files;          // stored file name -> file facts
    };

    // The store's error. `text()` is the asset's symbol (or the reason for the
    // manifest's version check, or a gate lookup's group); what() is a
    // diagnostic sentence built from it.
    class Failure : public std::runtime_error {
    public:
        enum class Kind { absentAsset, invalidGroup, invalidStorage };
        Failure(Kind kind, std::string text);
        Kind kind() const { return kind_; }
        const std::string& text() const { return text_; }

    private:
        Kind kind_;
        std::string text_;
    };

    // ---- Film gate families (the overscan tool's "gateType" holds an id or a
    // title of one) and the lookups of their gate and perforation images.

    struct GateFamily {
        std::string id;
        std::string title;
        std::string stem; // asset names use the stem, never the id

        std::string gatePrefix() const { return "film_gates_" + stem; }
        std::string perforationPrefix() const { return "film_perforations_" + stem; }
        bool operator==(const GateFamily&) const = default;
    };

    // The seven families, from Super 8 to 65 mm, in the order they are offered.
    static const std::vector<GateFamily>& gateFamilies();
    // "neat_normal", "neat_sharp", "neat_rounded", "empty".
    static const std::array<std::string, 4>& gateShapes();

    // A family's reference frame, in reference-scan pixels with y downwards.
    struct FrameBounds {
        using Pair = NativeOverscanGeometry::FloatPair;
        Pair outer; // scan width and height
        Pair upperLeft, lowerLeft, lowerRight, upperRight;

        Pair inner() const;
        Pair center() const; // of the inner frame, as a fraction of the scan
        // How far a canvas can be scaled before its frame edge shows, against
        // a descriptor of width frameDesc.x (its y is not used).
        float maxRescale(Pair canvas, Pair frameDesc) const;
        float rescale(float scaleUI, Pair canvas, Pair frameDesc) const;
        float lensZoom(float zoomUI, Pair canvas, Pair frameDesc) const;
    };
    // By stem; the overscan stage takes its bounds from the geometry catalog,
    // this is the same data kept in the program.
    static const std::map<std::string, FrameBounds>& frameBounds();

    // The gate image of a family in a shape, the variant at `index` folded
    // onto the group (any index, negative ones included). Errors:
    // Failure::invalidGroup for a shape outside gateShapes(),
    // Failure::absentAsset ("<family id>/<shape>") for an empty group.
    Asset gate(const GateFamily& family, std::string_view shape, std::int64_t index) const;
    // The perforation strip of a family, negative or positive stock, folded
    // like gate(). Error: Failure::absentAsset ("<family id>/perforation").
    Asset perforation(const GateFamily& family, bool negative, std::int64_t index) const;

    static Catalog decodeCatalog(std::string_view json);
    static StorageManifest decodeManifest(std::string_view json);

    // Reads the catalog and, when "storage-manifest.json" lies beside it, the
    // storage manifest, and checks every asset's stored file name. Textures
    // are made on `device`. Errors: the file's read or decoding error, or
    // Failure::invalidStorage.
    DamageAssetStore(std::filesystem::path directory, const std::filesystem::path& catalogPath,
                     const gpu::Device& device);

    const std::filesystem::path& directory() const { return directory_; }
    const std::vector<Asset>& assets() const { return assets_; }
    const std::optional<StorageManifest>& storage() const { return storage_; }

    // The assets of one group, sorted by symbol (byte order, stable).
    std::vector<Asset> group(std::string_view name) const;
    // The assets of a damage kind, keeping only the given width and height
    // when they are given; ordered as group().
    std::vector<Asset> damage(std::string_view kind, std::optional<std::int64_t> width = std::nullopt,
                              std::optional<std::int64_t> height = std::nullopt) const;

    // The name of the file that holds the asset: its manifest alias when there
    // is one, else its filename.
    std::string storedName(const Asset& asset) const;

    // The asset's image as 8-bit RGBA. Grey images come out as (L, L, L, 1)
    // and grey with alpha as (L, L, L, A), so every asset samples the same way.
    // Errors: the file's read or decoding error, or Failure::invalidStorage when
    // its size differs from the catalog's.
    Rgba8Image loadPixels(const Asset& asset) const;

    // The asset's texture (RGBA 8-bit, labelled with its stored name), from
    // the cache or loaded now and cached. Errors: those of loadPixels, or the
    // device's when the texture cannot be made; a failed lookup leaves the
    // cache as it was.
    gpu::ImageRef texture(const Asset& asset);
    void clearCache();

    // Stored names in the cache, least recently used first, and their bytes.
    const std::vector<std::string>& recent() const { return recent_; }
    std::int64_t cacheBytes() const { return cacheBytes_; }

private:
    std::filesystem::path directory_;
    std::vector<Asset> assets_;
    const gpu::Device* device_;
    std::optional<StorageManifest> storage_;
    std::map<std::string, gpu::ImageRef> cache_;
    std::map<std::string, std::int64_t> cacheCosts_;
    std::vector<std::string> recent_;
    std::int64_t cacheBytes_ = 0;
};

} // namespace orvel
