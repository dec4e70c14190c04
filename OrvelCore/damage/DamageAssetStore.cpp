/*
 * Reads the JSON catalogue of damage images and an optional manifest that renames their files,
 * then serves lookups, decoded pixels and GPU textures from them. Construction checks each asset's
 * stored name, so later calls resolve names without checking again. A texture request goes from
 * stored name to cache, and on a miss through the PNG decoder to a new GPU image. The cached
 * images, their costs, the use order and the byte total describe one cache and have to change
 * together.
 */
#include "OrvelCore/damage/DamageAssetStore.h"

#include "OrvelCore/support/FileRead.h"
#include "OrvelCore/support/JsonFields.h"

#include "OrvelCore/gpu/Memory.h"

#include <algorithm>

namespace orvel {
namespace {

// The catalogue and the manifest list a few hundred assets; a damaged
// installed copy larger than this is refused unread.
constexpr std::size_t maxCatalogBytes = 4 << 20;
// The largest asset is a 4096 x 4096 RGBA PNG: 64 MB uncompressed, and a
// PNG never needs much more than its pixels.
constexpr std::size_t maxAssetBytes = std::size_t(80) << 20;

constexpr std::string_view catalogName = "embedded-asset-catalog.json";
constexpr std::string_view manifestName = "storage-manifest.json";
constexpr std::string_view groupSeparator = "_default_patches_";

// The start is clamped because substr throws when it lies past the end; a symbol shorter than the
// prefix gives an empty string. "_kevrandi_dust_default_patches_3" becomes
// "dust_default_patches_3".
std::string dropPrefix(std::string_view text)
{
    return std::string(text.substr(std::min(text.size(), DamageAssetStore::symbolPrefixLength)));
}

std::string failureSentence(DamageAssetStore::Failure::Kind kind, const std::string& text)
{
    switch (kind) {
    case DamageAssetStore::Failure::Kind::absentAsset:
        return "Damage asset not found: " + text;
    case DamageAssetStore::Failure::Kind::invalidGroup:
        return "Unknown damage asset group: " + text;
    case DamageAssetStore::Failure::Kind::invalidStorage:
        break;
    }
    return "Damage asset storage is invalid: " + text;
}

// Matches are exact, so "rgb" is refused. The answer only decides whether a manifest is accepted;
// loadPixels() decodes to RGBA without consulting it.
bool knownEncoding(std::string_view encoding)
{
    return encoding == "RGB" || encoding == "RGBA" || encoding == "L" || encoding == "LA";
}

// Stored names are joined to the image folder, so a name must stay a plain
// file name inside it.
bool plainFileName(std::string_view name)
{
    return name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos;
}

// The length test comes first: for a shorter name, size() - 4 would wrap to a huge offset and
// substr would throw.
bool endsWithPng(std::string_view name)
{
    return name.size() >= 4 && name.substr(name.size() - 4) == ".png";
}

} // namespace

std::string DamageAssetStore::Asset::filename() const
{
    return dropPrefix(symbol) + ".png";
}

std::string DamageAssetStore::Asset::group() const
{
    // The cut comes before the prefix is dropped: "_kevrandi_dust_default_patches_3" is cut to
    // "_kevrandi_dust", then becomes "dust".
    std::string_view text = symbol;
    auto separator = text.find(groupSeparator);
    return dropPrefix(separator == std::string_view::npos ? text : text.substr(0, separator));
}

// The base class is initialised first, so the sentence is built before the move empties the text.
DamageAssetStore::Failure::Failure(Kind kind, std::string text)
    : std::runtime_error(failureSentence(kind, text)), kind_(kind), text_(std::move(text))
{
}

DamageAssetStore::Catalog DamageAssetStore::decodeCatalog(std::string_view json)
{
    auto document = jsonfields::parse(json, catalogName);
    const auto& list = jsonfields::ObjectReader(document, "").array("assets");
    Catalog catalog;
    catalog.assets.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const jsonfields::ObjectReader entry(list[i], jsonfields::childPath("assets", std::to_string(i)));
        catalog.assets.push_back({entry.string("symbol"), entry.integer("length"), entry.string("sha256"),
                                  entry.integer("width"), entry.integer("height")});
    }
    return catalog;
}

DamageAssetStore::StorageManifest DamageAssetStore::decodeManifest(std::string_view json)
{
    auto document = jsonfields::parse(json, manifestName);
    const jsonfields::ObjectReader root(document, "");
    StorageManifest manifest;
    manifest.version = root.integer("version");
    const auto aliases = root.object("aliases");
    for (const auto& [name, target] : aliases.value().items())
        manifest.aliases[name] = jsonfields::string(target, jsonfields::childPath(aliases.path(), name));
    const auto files = root.object("files");
    for (const auto& [name, facts] : files.value().items()) {
        const jsonfields::ObjectReader file(facts, jsonfields::childPath(files.path(), name));
        manifest.files[name] = {file.string("sha256"), file.integer("length"), file.string("encoding")};
    }
    return manifest;
}

DamageAssetStore::DamageAssetStore(std::filesystem::path directory, const std::filesystem::path& catalogPath,
                                   const gpu::Device& device)
    : directory_(std::move(directory)), device_(&device)
{
    assets_ = decodeCatalog(readFileBytes(catalogPath, maxCatalogBytes)).assets;

    auto manifestPath = catalogPath.parent_path() / manifestName;
    std::error_code error;
    if (std::filesystem::exists(manifestPath, error)) {
        auto manifest = decodeManifest(readFileBytes(manifestPath, maxCatalogBytes));
        if (manifest.version != 1)
            throw Failure(Failure::Kind::invalidStorage, "Unsupported asset storage");
        for (const auto& asset : assets_) {
            auto filename = asset.filename();
            auto alias = manifest.aliases.find(filename);
            // Binds to the alias or the local filename without a copy. An asset without an alias
            // still needs an entry in the manifest's files, under its own filename.
            const std::string& stored = alias != manifest.aliases.end() ? alias->second : filename;
            auto file = manifest.files.find(stored);
            // The encoding test stays last because it dereferences the iterator, which is valid
            // only once the comparison with end() has passed.
            if (!plainFileName(stored) || !endsWithPng(stored) || file == manifest.files.end() ||
                !knownEncoding(file->second.encoding))
                throw Failure(Failure::Kind::invalidStorage, asset.symbol);
        }
        storage_ = std::move(manifest);
    } else {
        // Without a manifest the stored name is the symbol's own filename; it
        // must not reach outside the image folder either.
        for (const auto& asset : assets_)
            if (!plainFileName(asset.filename()))
                throw Failure(Failure::Kind::invalidStorage, asset.symbol);
    }
}

// Sorting by symbol makes the result independent of the catalogue's order, except among equal
// symbols, which keep it. An unknown group gives an empty vector, not an error.
std::vector<DamageAssetStore::Asset> DamageAssetStore::group(std::string_view name) const
{
    std::vector<Asset> found;
    for (const auto& asset : assets_)
        if (asset.group() == name)
            found.push_back(asset);
    std::stable_sort(found.begin(), found.end(),
                     [](const Asset& a, const Asset& b) { return a.symbol < b.symbol; });
    return found;
}

std::vector<DamageAssetStore::Asset> DamageAssetStore::damage(std::string_view kind,
                                                              std::optional<std::int64_t> width,
                                                              std::optional<std::int64_t> height) const
{
    auto found = group(kind);
    // A dimension that is not given does not filter: width 512 alone keeps 512-wide assets of any
    // height. Erasing keeps the sorted order.
    std::erase_if(found, [&](const Asset& asset) {
        return (width && asset.width != *width) || (height && asset.height != *height);
    });
    return found;
}

// Follows one alias and does not look the result up again, just as the constructor does, so an
// asset of this store gets the name that was checked there.
std::string DamageAssetStore::storedName(const Asset& asset) const
{
    auto filename = asset.filename();
    if (storage_) {
        auto alias = storage_->aliases.find(filename);
        if (alias != storage_->aliases.end())
            return alias->second;
    }
    return filename;
}

Rgba8Image DamageAssetStore::loadPixels(const Asset& asset) const
{
    auto name = storedName(asset);
    // The read stays outside the try, so its errors pass through unchanged. The handler takes PNG
    // errors only, so the size mismatch thrown inside also leaves as it is.
    auto bytes = readFileBytes(directory_ / name, maxAssetBytes);
    try {
        // The size is checked from the header first, so a wrong file is
        // refused before its pixels are decoded.
        auto header = readPngInfo(bytes);
        if (header.width != asset.width || header.height != asset.height)
            throw Failure(Failure::Kind::invalidStorage, asset.symbol);
        return decodePngRgba8(bytes);
    } catch (const PngError& error) {
        throw PngError("Cannot load damage asset " + name + ": " + error.what());
    }
}

// The cache is keyed by stored name, so assets whose aliases point to the same file share one
// texture.
gpu::ImageRef DamageAssetStore::texture(const Asset& asset)
{
    auto name = storedName(asset);
    if (auto cached = cache_.find(name); cached != cache_.end()) {
        // Moving the name to the back keeps each cached name in the list once, with the next one
        // to evict in front.
        std::erase(recent_, name);
        recent_.push_back(name);
        return cached->second;
    }

    // Grey images arrive expanded to RGBA (OpenCL images have no channel
    // swizzles), so every asset costs four bytes a pixel.
    auto pixels = loadPixels(asset);
    // Loading and creating come before the eviction below, so a failure in either costs no cached
    // texture.
    auto image = gpu::Image::create2D(*device_, pixels.width, pixels.height, gpu::PixelFormat::rgba8Unorm,
                                      pixels.pixels.data());
    image->setLabel(name);
    const auto cost = static_cast<std::int64_t>(image->byteSize());

    // Make room; an image larger than the whole budget is still kept once
    // the cache is empty.
    while (!recent_.empty() && (cacheBytes_ + cost > cacheBudget || cache_.size() >= cacheCountLimit)) {
        // This has to be a copy, because the next line erases the element it came from.
        auto oldest = recent_.front();
        recent_.erase(recent_.begin());
        cache_.erase(oldest);
        if (auto known = cacheCosts_.find(oldest); known != cacheCosts_.end()) {
            cacheBytes_ -= known->second;
            cacheCosts_.erase(known);
        }
    }
    cache_[name] = image;
    cacheCosts_[name] = cost;
    recent_.push_back(name);
    cacheBytes_ += cost;
    return image;
}

// A byte total left behind here would make texture() evict on account of images that are gone. The
// catalogue and manifest stay loaded.
void DamageAssetStore::clearCache()
{
    cache_.clear();
    cacheCosts_.clear();
    recent_.clear();
    cacheBytes_ = 0;
}

} // namespace orvel
