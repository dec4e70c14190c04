/*
 * Exercises a store of damage images on real files: a test writes a catalog, perhaps a manifest,
 * and PNG images into a temporary folder, then opens a DamageAssetStore on it. Construction reads
 * and validates the JSON, so those files must be in place first; the images are read later, by
 * loadPixels() or texture(). loadPixels() expands a file to RGBA, and texture() gives a device
 * image and keeps it in a cache limited by both entry count and bytes. Errors arrive as exceptions
 * whose type tells unreadable files, malformed JSON, broken PNGs and inconsistent storage apart.
 */
#include "OrvelCore/damage/DamageAssetStore.h"
#include "OrvelCore/support/FileRead.h"
#include "OrvelCore/support/JsonFields.h"
#include "tests/OrvelCore/damage/DamageFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

namespace {

using orvel::DamageAssetStore;
using Kind = DamageAssetStore::Failure::Kind;
using nlohmann::json;

// A complete catalog record. Tests for decoding errors copy it and spoil a single key, so the
// record itself must stay valid. The default size matches the 2 × 1 images most tests write.
json assetJson(const std::string& symbol, int width = 2, int height = 1)
{
    return {{"symbol", symbol}, {"length", 10}, {"sha256", "ab"}, {"width", width}, {"height", height}};
}

// A manifest entry for one stored file. The encodings L, LA and RGB are accepted by the tests
// below, while CMYK makes construction fail.
json fileJson(const std::string& encoding)
{
    return {{"sha256", "ab"}, {"length", 10}, {"encoding", encoding}};
}

// A store folder: the catalog and manifest at the top, images in "assets".
struct StoreFolder {
    orvel::test::TempDir dir;
    // Built from dir, so it must be declared after it: members are initialised in the order of
    // declaration.
    std::filesystem::path images = dir / "assets";
    StoreFolder() { std::filesystem::create_directory(images); }
    // Takes the bare array and wraps it in the "assets" object. Calling it again replaces nothing
    // in a store that is already open, since the catalog is read at construction.
    void catalog(const json& assets)
    {
        orvel::test::writeFile(dir / "embedded-asset-catalog.json", json{{"assets", assets}}.dump());
    }
    // Optional. With no manifest the store reports no storage and looks images up under the
    // filename derived from the symbol.
    void manifest(const json& document)
    {
        orvel::test::writeFile(dir / "storage-manifest.json", document.dump());
    }
    void image(const std::string& name, std::uint32_t w, std::uint32_t h, int channels,
               std::vector<std::uint8_t> samples)
    {
        // Samples are interleaved 8-bit values, so the vector has to hold w · h · channels
        // entries; the encoder gets a bare pointer and cannot check the length.
        orvel::test::writeFile(images / name, orvel::encodePng8(w, h, channels, samples.data()));
    }
    // Call this after the JSON files are written. The manifest path is not passed, so the store
    // locates that file itself and its name and place in the folder matter.
    DamageAssetStore open() const
    {
        return DamageAssetStore(images, dir / "embedded-asset-catalog.json", orvel::test::damageTestDevice());
    }
};

// Runs the action and reports which Failure it threw. Exceptions of other types are not caught
// here and fail the test by escaping it.
Kind failureKind(const std::function<void()>& action, std::string* text)
{
    try {
        action();
    } catch (const DamageAssetStore::Failure& failure) {
        *text = failure.text();
        return failure.kind();
    }
    ADD_FAILURE() << "no DamageAssetStore::Failure";
    // Reached only when nothing was thrown. The test has already been marked as failed, so this
    // value merely completes the function, and text keeps what it held.
    return Kind::absentAsset;
}

TEST(DamageAssetStore, NamesComeFromTheSymbolByCount)
{
    // The first ten characters are dropped by count, which is the length of "_kevrandi_". The
    // group is what then comes before "_default_patches", or the whole remainder without it.
    // "short" has fewer than ten characters, so nothing is left and the filename is just ".png".
    struct Case {
        std::string symbol, filename, group;
    } cases[] = {
        {"_kevrandi_dust_default_patches_064_03", "dust_default_patches_064_03.png", "dust"},
        {"_kevrandi_film_gates_8mm_133_neat_normal_default_patches_00",
         "film_gates_8mm_133_neat_normal_default_patches_00.png", "film_gates_8mm_133_neat_normal"},
        {"_kevrandi_scratches", "scratches.png", "scratches"}, // no separator: the whole symbol
        {"0123456789hairs_default_patches_x", "hairs_default_patches_x.png", "hairs"}, // prefix not compared
        {"short", ".png", ""},
    };
    for (const auto& c : cases) {
        DamageAssetStore::Asset asset{c.symbol, 0, "", 1, 1};
        EXPECT_EQ(asset.filename(), c.filename) << c.symbol;
        EXPECT_EQ(asset.group(), c.group) << c.symbol;
    }
}

TEST(DamageAssetStore, GroupsSortBySymbolAndDamageFiltersBySize)
{
    StoreFolder folder;
    folder.catalog(json::array({assetJson("_kevrandi_dust_default_patches_c", 4, 4),
                                assetJson("_kevrandi_hairs_default_patches_a", 4, 4),
                                assetJson("_kevrandi_dust_default_patches_a", 8, 8),
                                assetJson("_kevrandi_dust_default_patches_b", 4, 8),
                                assetJson("_kevrandi_dust_default_patches_a", 2, 2)})); // same symbol: stable
    auto store = folder.open();
    // No manifest was written, and that is a valid state, not an error.
    ASSERT_FALSE(store.storage());

    // Packs the size into one number so that the order can be compared at a glance: 4 × 8 becomes
    // 408. It also tells apart the two records that share a symbol.
    auto widths = [](const std::vector<DamageAssetStore::Asset>& assets) {
        std::vector<std::int64_t> result;
        for (const auto& asset : assets)
            result.push_back(asset.width * 100 + asset.height);
        return result;
    };
    // The order is a, a, b, c by symbol. The 8 × 8 record comes before the 2 × 2 one because the
    // catalog lists it first, so an unstable sort could break this.
    EXPECT_EQ(widths(store.group("dust")), (std::vector<std::int64_t>{808, 202, 408, 404}));
    // The second argument filters by width and the third by height. A missing value leaves that
    // side unrestricted, and a size or group with no match gives an empty list instead of
    // throwing.
    EXPECT_EQ(widths(store.damage("dust", 4)), (std::vector<std::int64_t>{408, 404}));
    EXPECT_EQ(widths(store.damage("dust", std::nullopt, 8)), (std::vector<std::int64_t>{808, 408}));
    EXPECT_EQ(widths(store.damage("dust", 4, 4)), (std::vector<std::int64_t>{404}));
    EXPECT_TRUE(store.damage("dust", 16).empty());
    EXPECT_TRUE(store.group("scratches").empty());
    EXPECT_EQ(store.assets().size(), 5u);
}

TEST(DamageAssetStore, ConstructionRefusesBadStorage)
{
    const std::string symbol = "_kevrandi_dust_default_patches_1";
    const std::string filename = "dust_default_patches_1.png";
    // Every manifest here has one defect. The alias cases also list their target under "files", so
    // the refusal comes from the name itself and not from a missing entry. A wrong version gives a
    // fixed text; the other failures carry the symbol of the asset concerned.
    struct Case {
        const char* what;
        std::string symbol;
        std::optional<json> manifest;
        std::string text;
    } cases[] = {
        {"version 2", symbol,
         json{{"version", 2}, {"aliases", json::object()}, {"files", {{filename, fileJson("L")}}}},
         "Unsupported asset storage"},
        {"alias into a subfolder", symbol,
         json{{"version", 1},
              {"aliases", {{filename, "sub/x.png"}}},
              {"files", {{"sub/x.png", fileJson("L")}}}},
         symbol},
        {"alias with a backslash", symbol,
         json{{"version", 1},
              {"aliases", {{filename, "..\\x.png"}}},
              {"files", {{"..\\x.png", fileJson("L")}}}},
         symbol},
        {"alias without .png", symbol,
         json{{"version", 1}, {"aliases", {{filename, "x.jpg"}}}, {"files", {{"x.jpg", fileJson("L")}}}},
         symbol},
        {"no files entry", symbol,
         json{{"version", 1}, {"aliases", json::object()}, {"files", json::object()}}, symbol},
        {"unknown encoding", symbol,
         json{{"version", 1}, {"aliases", json::object()}, {"files", {{filename, fileJson("CMYK")}}}},
         symbol},
        // Names are checked for escapes even when no manifest exists.
        {"symbol escaping without a manifest", "_kevrandi_../../etc/passwd", std::nullopt,
         "_kevrandi_../../etc/passwd"},
        {"symbol with a backslash without a manifest", "_kevrandi_..\\x", std::nullopt, "_kevrandi_..\\x"},
    };
    for (const auto& c : cases) {
        StoreFolder folder;
        folder.catalog(json::array({assetJson(c.symbol)}));
        if (c.manifest)
            folder.manifest(*c.manifest);
        std::string text;
        // Opening alone must throw. No image was written and none is requested, so a check put off
        // until loading would fail this test.
        EXPECT_EQ(failureKind([&] { folder.open(); }, &text), Kind::invalidStorage) << c.what;
        EXPECT_EQ(text, c.text) << c.what;
    }
}

TEST(DamageAssetStore, UnreadableOrMalformedFilesFailConstruction)
{
    // The folder exists but holds no catalog, which counts as a read error and not as bad JSON.
    StoreFolder missing;
    EXPECT_THROW(missing.open(), orvel::FileReadError);

    const json goodAsset = assetJson("_kevrandi_dust_default_patches_1");
    // Numbers are not converted from text, fractions are not rounded, and a missing key has no
    // default: all three are decoding errors.
    json wrongType = goodAsset;
    wrongType["width"] = "2";
    json fractional = goodAsset;
    fractional["height"] = 1.5;
    json noDigest = goodAsset;
    noDigest.erase("sha256");
    for (const auto& asset : {wrongType, fractional, noDigest}) {
        StoreFolder folder;
        folder.catalog(json::array({asset}));
        EXPECT_THROW(folder.open(), orvel::JsonDecodeError) << asset.dump();
    }

    StoreFolder badManifest;
    badManifest.catalog(json::array({goodAsset}));
    badManifest.manifest(json{{"version", 1}, {"aliases", json::object()}}); // "files" missing
    EXPECT_THROW(badManifest.open(), orvel::JsonDecodeError);

    StoreFolder wholeNumbers; // a whole number written as 2.0 still reads as an integer
    json asFloat = goodAsset;
    asFloat["width"] = 2.0;
    wholeNumbers.catalog(json::array({asFloat}));
    EXPECT_EQ(wholeNumbers.open().assets()[0].width, 2);
}

TEST(DamageAssetStore, PixelsExpandToRgbaFromTheStoredFile)
{
    StoreFolder folder;
    folder.catalog(json::array({assetJson("_kevrandi_dust_default_patches_l"),
                                assetJson("_kevrandi_dust_default_patches_la"),
                                assetJson("_kevrandi_dust_default_patches_rgb"),
                                assetJson("_kevrandi_dust_default_patches_alias")}));
    // No image is written under the alias asset's own filename, so its load can succeed only by
    // following the alias to shared.png.
    folder.manifest(json{{"version", 1},
                         {"aliases", {{"dust_default_patches_alias.png", "shared.png"}}},
                         {"files",
                          {{"dust_default_patches_l.png", fileJson("L")},
                           {"dust_default_patches_la.png", fileJson("LA")},
                           {"dust_default_patches_rgb.png", fileJson("RGB")},
                           {"shared.png", fileJson("LA")}}}});
    folder.image("dust_default_patches_l.png", 2, 1, 1, {10, 200});
    folder.image("dust_default_patches_la.png", 2, 1, 2, {10, 20, 200, 0});
    folder.image("dust_default_patches_rgb.png", 2, 1, 3, {1, 2, 3, 4, 5, 6});
    folder.image("shared.png", 2, 1, 2, {7, 8, 9, 10});
    auto store = folder.open();
    const auto& assets = store.assets();

    // Grey is copied into red, green and blue. L and RGB files get alpha 255, while LA keeps its
    // second sample as alpha. The pixel {200, 0} stays 200, 200, 200, 0, so colour is not
    // multiplied by alpha.
    struct Case {
        std::size_t index;
        std::vector<std::uint8_t> rgba;
    } cases[] = {
        {0, {10, 10, 10, 255, 200, 200, 200, 255}},
        {1, {10, 10, 10, 20, 200, 200, 200, 0}},
        {2, {1, 2, 3, 255, 4, 5, 6, 255}},
        {3, {7, 7, 7, 8, 9, 9, 9, 10}},
    };
    for (const auto& c : cases) {
        auto image = store.loadPixels(assets[c.index]);
        EXPECT_EQ(image.width, 2u);
        EXPECT_EQ(image.height, 1u);
        EXPECT_EQ(image.pixels, c.rgba) << assets[c.index].symbol;
    }
    EXPECT_EQ(store.storedName(assets[3]), "shared.png");
}

TEST(DamageAssetStore, PixelLoadFailures)
{
    // The three assets fail at different stages: the first decodes but is 2 × 1 where the catalog
    // says 3 × 1, the second has no file, and the third has a file that is not a complete PNG.
    StoreFolder folder; // no manifest: files are looked up by filename
    folder.catalog(json::array({assetJson("_kevrandi_dust_default_patches_size", 3, 1),
                                assetJson("_kevrandi_dust_default_patches_missing"),
                                assetJson("_kevrandi_dust_default_patches_broken")}));
    folder.image("dust_default_patches_size.png", 2, 1, 1, {1, 2});
    // The eight signature bytes are correct and what follows is not a valid chunk, so the error
    // has to come from decoding and not from a check of the signature alone.
    orvel::test::writeFile(folder.images / "dust_default_patches_broken.png", "\x89PNG\r\n\x1a\n garbage");
    auto store = folder.open();
    const auto& assets = store.assets();

    std::string text;
    EXPECT_EQ(failureKind([&] { store.loadPixels(assets[0]); }, &text), Kind::invalidStorage);
    EXPECT_EQ(text, assets[0].symbol);
    EXPECT_THROW(store.loadPixels(assets[1]), orvel::FileReadError);
    EXPECT_THROW(store.loadPixels(assets[2]), orvel::PngError);
}

// ---- Textures on the device

std::vector<float> texels(const orvel::gpu::ImageRef& image)
{
    return image->readFloats(orvel::test::damageTestQueue());
}

TEST(DamageAssetStoreTextures, GreyAssetsSampleAsRgba)
{
    StoreFolder folder;
    folder.catalog(json::array(
        {assetJson("_kevrandi_dust_default_patches_l"), assetJson("_kevrandi_dust_default_patches_la")}));
    folder.manifest(json{
        {"version", 1},
        {"aliases", json::object()},
        {"files",
         {{"dust_default_patches_l.png", fileJson("L")}, {"dust_default_patches_la.png", fileJson("LA")}}}});
    folder.image("dust_default_patches_l.png", 2, 1, 1, {51, 255});
    folder.image("dust_default_patches_la.png", 2, 1, 2, {51, 102, 255, 0});
    auto store = folder.open();
    auto grey = store.texture(store.assets()[0]);
    auto withAlpha = store.texture(store.assets()[1]);
    EXPECT_EQ(grey->format(), orvel::gpu::PixelFormat::rgba8Unorm);
    EXPECT_EQ(grey->label(), "dust_default_patches_l.png");
    // 8-bit samples read back as value ÷ 255, so 51 gives 0.2 and 102 gives 0.4.
    EXPECT_EQ(texels(grey), (std::vector<float>{0.2f, 0.2f, 0.2f, 1, 1, 1, 1, 1}));
    EXPECT_EQ(texels(withAlpha), (std::vector<float>{0.2f, 0.2f, 0.2f, 0.4f, 1, 1, 1, 0}));
    EXPECT_EQ(store.cacheBytes(), 2 * 2 * 4); // four bytes a pixel, whatever the file's channels
}

TEST(DamageAssetStoreTextures, CacheReturnsTheSameImageAndEvictsTheLeastRecent)
{
    StoreFolder folder;
    json assets = json::array();
    const std::string png = orvel::encodePng8(1, 1, 1, std::vector<std::uint8_t>{7}.data());
    // Runs to 128 inclusive and so makes 129 assets, one more than the cache holds.
    for (int i = 0; i <= 128; ++i) {
        auto symbol = "_kevrandi_dust_default_patches_" + std::to_string(1000 + i);
        assets.push_back(assetJson(symbol, 1, 1));
        orvel::test::writeFile(folder.images / ("dust_default_patches_" + std::to_string(1000 + i) + ".png"),
                               png);
    }
    folder.catalog(assets);
    auto store = folder.open();
    const auto& all = store.assets();

    auto first = store.texture(all[0]);
    store.texture(all[1]);
    EXPECT_EQ(store.texture(all[0]), first); // the very same image
    // recent() lists the least recently used first. The second request for all[0] moved it behind
    // all[1], which is why all[1] is the one evicted later.
    EXPECT_EQ(store.recent(), (std::vector<std::string>{all[1].filename(), all[0].filename()}));

    // Adds 126 images to the two already cached, filling it to exactly 128 with nothing evicted
    // yet.
    for (int i = 2; i < 128; ++i)
        store.texture(all[i]);
    EXPECT_EQ(store.recent().size(), 128u);
    store.texture(all[128]); // the 129th evicts the least recently used: all[1]
    EXPECT_EQ(store.recent().size(), 128u);
    EXPECT_EQ(store.recent().front(), all[0].filename());
    EXPECT_EQ(store.recent().back(), all[128].filename());
    EXPECT_EQ(std::count(store.recent().begin(), store.recent().end(), all[1].filename()), 0);
    // 128 images of one pixel at four bytes each: the evicted image's bytes must have been taken
    // off the total.
    EXPECT_EQ(store.cacheBytes(), 128 * 4);
    EXPECT_EQ(store.texture(all[0]), first);

    store.clearCache();
    EXPECT_TRUE(store.recent().empty());
    EXPECT_EQ(store.cacheBytes(), 0);
    // After clearing, the same asset is built anew, so the result differs from the image still
    // held in first.
    EXPECT_NE(store.texture(all[0]), first);
}

TEST(DamageAssetStoreTextures, CacheKeepsWithinItsByteBudget)
{
    // Two 65 MiB images do not fit in 128 MiB together.
    const std::uint32_t w = 4096, h = 4160;
    // 4096 · 4160 · 4 is 68,157,440 bytes, exactly 65 MiB, so one image fits the budget and two
    // come to 130 MiB.
    StoreFolder folder;
    folder.catalog(
        json::array({assetJson("_kevrandi_film_gates_a", w, h), assetJson("_kevrandi_film_gates_b", w, h)}));
    // The files hold one channel, a quarter of the size the textures take. The budget therefore
    // has to count RGBA bytes and not file samples.
    std::vector<std::uint8_t> flat(std::size_t(w) * h, 9);
    const std::string png = orvel::encodePng8(w, h, 1, flat.data(), 1);
    orvel::test::writeFile(folder.images / "film_gates_a.png", png);
    orvel::test::writeFile(folder.images / "film_gates_b.png", png);
    auto store = folder.open();
    store.texture(store.assets()[0]);
    EXPECT_EQ(store.cacheBytes(), std::int64_t(w) * h * 4);
    // Two entries are far below the limit of 128, so it is the byte budget alone that evicts the
    // first image here.
    store.texture(store.assets()[1]);
    EXPECT_EQ(store.recent(), (std::vector<std::string>{"film_gates_b.png"}));
    EXPECT_EQ(store.cacheBytes(), std::int64_t(w) * h * 4);
}

TEST(DamageAssetStoreTextures, FailedLoadsLeaveTheCacheAsItWas)
{
    StoreFolder folder;
    folder.catalog(json::array({assetJson("_kevrandi_dust_default_patches_ok"),
                                assetJson("_kevrandi_dust_default_patches_size", 3, 3),
                                assetJson("_kevrandi_dust_default_patches_missing")}));
    folder.image("dust_default_patches_ok.png", 2, 1, 1, {1, 2});
    folder.image("dust_default_patches_size.png", 2, 1, 1, {1, 2});
    auto store = folder.open();
    store.texture(store.assets()[0]);
    // One load fails after the file is decoded, on the 3 × 3 size, and the next when the file
    // cannot be read. Neither may add an entry, count bytes or evict what is there.
    EXPECT_THROW(store.texture(store.assets()[1]), DamageAssetStore::Failure);
    EXPECT_THROW(store.texture(store.assets()[2]), orvel::FileReadError);
    EXPECT_EQ(store.recent(), (std::vector<std::string>{"dust_default_patches_ok.png"}));
    // The one good image is 2 × 1 pixels at four bytes each.
    EXPECT_EQ(store.cacheBytes(), 8);
}

} // namespace
