/*
 * Checks which entries the render caches keep, drop or refuse, and how they count bytes. Small
 * helpers build real device textures, keys and checkpoints. Each test then fills its own cache in
 * a fixed order and reads the entries back oldest first, so an expected list states both what
 * survives and in which order. Checkpoints and raw previews are counted at 16 bytes a pixel, while
 * the texture pool is counted at the 4 bytes these textures really take. A texture's idle state in
 * the pool depends on who still holds a reference, so the pool tests drop their references at
 * chosen points.
 */
#include "OrvelCore/gpu/Device.h"
#include "OrvelVideo/render/engine/RenderCaches.h"

#include <gtest/gtest.h>

using namespace orvel;

namespace {

// Texture contents do not matter to the caches, only their identity and
// size, so the tests use the smallest pixel format: the large sizes below
// count 16 bytes a pixel while taking 4.
gpu::ImageRef texture(std::size_t width, std::size_t height)
{
    return gpu::Image::create2D(*gpu::Device::shared(), width, height, gpu::PixelFormat::rgba8Unorm);
}

// One id for the whole run, so two keys built from it differ only in the fields a test varies.
const Uuid photo = Uuid::random();

// The height is two thirds of the width in whole numbers: 1024 gives 1024 x 682.
PrefixKey keyFor(std::int64_t dimension, const EditRecipe& recipe = {})
{
    return PrefixKey::of(photo, dimension, dimension, dimension * 2 / 3, RawPreviewQuality::full, recipe);
}

// The same image fills three slots and is counted once, so an 8 x 8 checkpoint weighs 8 * 8 * 16 =
// 1024 bytes. The grain state is left empty, which matches a recipe without grain.
Checkpoint checkpointOf(PrefixKey key, gpu::ImageRef image)
{
    return {std::move(key), image, image, nullptr, std::nullopt, image};
}

std::vector<std::optional<std::int64_t>> dimensions(const CheckpointCache& cache)
{
    std::vector<std::optional<std::int64_t>> out;
    for (const auto& entry : cache.entries())
        out.push_back(entry.key.dimension);
    return out;
}

EditRecipe recipeWith(const char* tool, ToolState state)
{
    EditRecipe recipe;
    recipe.tools[tool] = std::move(state);
    return recipe;
}

} // namespace

TEST(RenderCaches, CheckpointBytesCountEachTextureOnce)
{
    const auto a = texture(1000, 500), b = texture(1000, 500), c = texture(1000, 500), d = texture(10, 10);
    const PrefixKey key = keyFor(1024);
    struct Case {
        Checkpoint checkpoint;
        std::int64_t bytes;
    };
    // Each large texture is 1000 * 500 * 16 = 8000000 bytes and the small one 10 * 10 * 16 = 1600.
    // In the last case the first texture returns in the fourth slot and adds nothing, which leaves
    // three distinct ones.
    const Case cases[] = {
        {{key, a, a, nullptr, std::nullopt, a}, 8000000},
        {{key, a, b, nullptr, std::nullopt, b}, 16000000},
        {{key, a, b, d, std::nullopt, c}, 24000000 + 1600},
        {{key, a, b, a, std::nullopt, c}, 24000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checkpointBytes(c.checkpoint), c.bytes);
}

TEST(RenderCaches, CheckpointsKeepTheTwoNewestWithinTheByteLimit)
{
    CheckpointCache cache;
    // The sizes are out of numeric order on purpose: 1024 is dropped because it was stored first,
    // not because it is the smallest or largest.
    for (std::int64_t dimension : {1024, 2048, 512})
        cache.store(checkpointOf(keyFor(dimension), texture(8, 8)));
    EXPECT_EQ(dimensions(cache), (std::vector<std::optional<std::int64_t>>{2048, 512}));
    EXPECT_FALSE(cache.find(keyFor(1024)));
    ASSERT_TRUE(cache.find(keyFor(2048)));
    // Storing a key again replaces its entry, which becomes the newest.
    cache.store(checkpointOf(keyFor(2048), texture(8, 8)));
    EXPECT_EQ(dimensions(cache), (std::vector<std::optional<std::int64_t>>{512, 2048}));

    // 4096 x 4096 is exactly the limit and is kept alone; one byte-counting
    // pixel more is not kept, and the entries stay.
    CheckpointCache large;
    const auto full = texture(4096, 4096);
    // store returns the total held afterwards, here 4096 * 4096 * 16. The checks below use that to
    // tell a refused checkpoint from a kept one.
    EXPECT_EQ(large.store(checkpointOf(keyFor(4096), full)), 268435456);
    // Sharing the full texture costs nothing extra within one checkpoint, so the new 1 x 1 texture
    // alone takes it 16 bytes over the limit. The refusal must come before any eviction, or the
    // 4096 entry would be lost for nothing.
    Checkpoint tooLarge = checkpointOf(keyFor(3000), full);
    tooLarge.postGrain = texture(1, 1);
    EXPECT_EQ(large.store(tooLarge), 268435456);
    EXPECT_EQ(dimensions(large), (std::vector<std::optional<std::int64_t>>{4096}));
    // Any further checkpoint pushes the total over the limit: the oldest goes.
    EXPECT_EQ(large.store(checkpointOf(keyFor(64), texture(64, 64))), 64 * 64 * 16);
    EXPECT_EQ(dimensions(large), (std::vector<std::optional<std::int64_t>>{64}));
}

TEST(RenderCaches, PrefixKeysHoldOnlyTheSourceSideTools)
{
    const ToolState crop(true, {{"left", 10}});
    EditRecipe base = recipeWith("crop", crop);
    base.tools["film"] = ToolState(true, {}, {{"profileID", "original"}});
    EditRecipe otherFilm = base;
    otherFilm.tools["film"].options["profileID"] = "kodak";
    otherFilm.tools["grain"] = ToolState(true, {{"amount", 20}});
    EditRecipe otherCrop = base;
    otherCrop.tools["crop"].values["left"] = 11;

    EXPECT_EQ(keyFor(1024, base), keyFor(1024, otherFilm));
    EXPECT_NE(keyFor(1024, base), keyFor(1024, otherCrop));
    // The recipe holds crop and film, but only crop enters the key. A film or grain change can
    // therefore find the same checkpoint again.
    EXPECT_EQ(keyFor(1024, base).tools.size(), 1u);
    EXPECT_NE(keyFor(1024, base), keyFor(1024, EditRecipe{}));
    EXPECT_NE(PrefixKey::of(photo, 1024, 10, 10, RawPreviewQuality::full, base),
              PrefixKey::of(photo, 1024, 10, 10, RawPreviewQuality::thumbnail, base));
    EXPECT_NE(PrefixKey::of(photo, 1024, 10, 10, RawPreviewQuality::full, base),
              PrefixKey::of(Uuid::random(), 1024, 10, 10, RawPreviewQuality::full, base));

    // The post-grain texture is reused only for the very grain state it had.
    Checkpoint checkpoint = checkpointOf(keyFor(1024, base), texture(4, 4));
    EXPECT_TRUE(checkpoint.reusesPostGrain(base));
    EXPECT_FALSE(checkpoint.reusesPostGrain(otherFilm)); // gained a grain state
    checkpoint.grain = ToolState(true, {{"amount", 20}});
    EXPECT_TRUE(checkpoint.reusesPostGrain(otherFilm));
    // The amount is still 20; the enabled flag alone is enough to rule out reuse.
    otherFilm.tools["grain"].enabled = false;
    EXPECT_FALSE(checkpoint.reusesPostGrain(otherFilm));
}

TEST(RenderCaches, RawPreviewsKeepTheFourMostRecentlyUsedWithinTheByteLimit)
{
    const EditRecipe disabled = recipeWith("raw", ToolState(false, {{"exposure", 0}}));
    const EditRecipe enabled = recipeWith("raw", ToolState(true, {{"exposure", 0}}));
    EXPECT_NE(RawPreviewKey::of(photo, disabled, 100, 80, 200),
              RawPreviewKey::of(photo, enabled, 100, 80, 200));
    // A disabled raw tool leaves this part of the key empty, so its settings play no part in the
    // key.
    EXPECT_FALSE(RawPreviewKey::of(photo, disabled, 100, 80, 200).raw);
    EXPECT_NE(RawPreviewKey::of(photo, enabled, 100, 80, 200),
              RawPreviewKey::of(photo, enabled, 100, 80, std::nullopt));

    // The width serves only as a label here: the stored textures have sizes of their own, and the
    // byte count follows the texture, not the key.
    auto keyOf = [&](std::int64_t width) {
        return RawPreviewKey::of(photo, enabled, width, 10, std::nullopt);
    };
    auto widths = [](const RawPreviewCache& cache) {
        std::vector<std::int64_t> out;
        for (const auto& entry : cache.entries())
            out.push_back(entry.key.width);
        return out;
    };
    RawPreviewCache cache;
    for (std::int64_t width : {1, 2, 3, 4})
        cache.store(keyOf(width), texture(8, 8));
    // The front entry is the oldest, width 1. Finding it changes the order to 2, 3, 4, 1, so
    // storing 5 drops 2 instead of 1.
    const gpu::ImageRef first = cache.entries().front().texture;
    EXPECT_EQ(cache.find(keyOf(1)), first); // used again: now the newest
    EXPECT_FALSE(cache.find(keyOf(9)));
    cache.store(keyOf(5), texture(8, 8));
    EXPECT_EQ(widths(cache), (std::vector<std::int64_t>{3, 4, 1, 5}));
    // Width 4 is already present, so it is replaced and moved to the end, and nothing is evicted.
    cache.store(keyOf(4), texture(8, 8));
    EXPECT_EQ(widths(cache), (std::vector<std::int64_t>{3, 1, 5, 4}));

    // The largest cacheable preview fills the cache alone.
    RawPreviewCache large;
    large.store(keyOf(1), texture(8, 8));
    // 5120 * 4096 * 16 = 335544320 bytes, the whole limit. The 1024 bytes of the first entry no
    // longer fit beside it, and the next store pushes this one out in turn.
    large.store(keyOf(2), texture(5120, 4096));
    EXPECT_EQ(widths(large), (std::vector<std::int64_t>{2}));
    EXPECT_EQ(large.bytes(), 335544320);
    large.store(keyOf(3), texture(8, 8));
    EXPECT_EQ(widths(large), (std::vector<std::int64_t>{3}));
}

TEST(RenderCaches, WhichRawRendersAreCached)
{
    struct Case {
        bool isRaw;
        std::optional<std::int64_t> maxDimension;
        std::int64_t width, height;
        bool cacheable;
    };
    // 5120 x 4096 is the largest size accepted, and one more column is refused. Without a maximum
    // dimension even 600 x 400 is not cached, nor is a source that is not raw.
    const Case cases[] = {
        {true, 4000, 4000, 2666, true},        {true, 6000, 6000, 4000, false},
        {true, std::nullopt, 600, 400, false}, {false, 4000, 600, 400, false},
        {true, 5120, 5120, 4096, true},        {true, 5121, 5121, 4096, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RawPreviewCache::cacheable(c.isRaw, c.maxDimension, c.width, c.height), c.cacheable)
            << c.width << " x " << c.height;
}

TEST(RenderCaches, PreparedSourceKeepsOneFloatConversion)
{
    PreparedSourceCache cache;
    const PreparedSourceKey embedded{photo, "Embedded", 16};
    EXPECT_FALSE(cache.find(embedded));
    auto converted = std::make_shared<FloatImage>(2, 1);
    converted->pixel(0, 0)[1] = 1.25f; // over-range colour is kept as it is
    converted->pixel(1, 0)[0] = -0.2f;
    cache.store(embedded, converted);
    // The very object that was stored comes back, not a copy. The assertion stops the test here on
    // a miss, before the next line dereferences the result.
    ASSERT_EQ(cache.find(embedded), converted);
    EXPECT_EQ(cache.find(embedded)->pixel(0, 0)[1], 1.25f);
    EXPECT_FALSE(cache.find({photo, "Display P3", 16}));
    EXPECT_FALSE(cache.find({photo, "Embedded", 8}));
    // There is a single slot: storing under another key drops the earlier conversion.
    cache.store({photo, "Display P3", 16}, std::make_shared<FloatImage>(2, 1));
    EXPECT_FALSE(cache.find(embedded));
}

TEST(RenderCaches, TexturePoolHandsOutOnlyIdleTexturesOfTheSameSizeAndFormat)
{
    TexturePool pool;
    EXPECT_FALSE(pool.take(8, 8, gpu::PixelFormat::rgba8Unorm));
    gpu::ImageRef held = texture(8, 8);
    const gpu::Image* made = held.get();
    // The pool holds its own reference beside the caller's. The texture becomes idle when the
    // caller's goes, without any call to hand it back.
    pool.keep(held);
    EXPECT_EQ(pool.idleBytes(), 0);
    EXPECT_FALSE(pool.take(8, 8, gpu::PixelFormat::rgba8Unorm)); // still in use
    held.reset();
    EXPECT_EQ(pool.idleBytes(), 8 * 8 * 4);
    struct Request {
        std::size_t width, height;
        gpu::PixelFormat format;
    };
    // Equal byte size is not enough: bgra8Unorm takes as much memory as rgba8Unorm and is still
    // refused.
    for (const Request& other : {Request{8, 9, gpu::PixelFormat::rgba8Unorm},
                                 Request{9, 8, gpu::PixelFormat::rgba8Unorm},
                                 Request{8, 8, gpu::PixelFormat::bgra8Unorm},
                                 Request{8, 8, gpu::PixelFormat::rgba32Float}})
        EXPECT_FALSE(pool.take(other.width, other.height, other.format));
    const gpu::ImageRef again = pool.take(8, 8, gpu::PixelFormat::rgba8Unorm);
    EXPECT_EQ(again.get(), made);
    EXPECT_EQ(pool.idleBytes(), 0);
    EXPECT_FALSE(pool.take(8, 8, gpu::PixelFormat::rgba8Unorm)); // handed out once only
    // A texture that is handed out stays listed, so size counts it while idleBytes does not.
    EXPECT_EQ(pool.size(), 1u);
}

TEST(RenderCaches, TexturePoolTrimsTheLongestIdleFirstAndNeverATextureInUse)
{
    TexturePool pool;
    // These references keep all four textures in use until the test lets them go.
    std::vector<gpu::ImageRef> held;
    for (std::size_t side : {1, 2, 3, 4}) {
        held.push_back(texture(side, 1));
        pool.keep(held.back());
    }
    // Handing out 1 x 1 again makes it the most recent.
    held[0].reset();
    held[0] = pool.take(1, 1, gpu::PixelFormat::rgba8Unorm);
    ASSERT_TRUE(held[0]);
    pool.trim(0);
    EXPECT_EQ(pool.size(), 4u); // every texture in use
    // 1 x 1 is released first here, yet it outlives 2 x 1 and 3 x 1 in the trim below: age runs
    // from the last keep or take, not from the release.
    for (gpu::ImageRef& texture : held)
        texture.reset();
    EXPECT_EQ(pool.idleBytes(), (1 + 2 + 3 + 4) * 4);
    // Over 24 bytes: 2 x 1 goes (the oldest), then 3 x 1.
    pool.trim(24);
    // From 40 bytes, dropping 2 x 1 leaves 32 and dropping 3 x 1 leaves 20, which is within 24, so
    // trimming stops.
    EXPECT_EQ(pool.idleBytes(), (1 + 4) * 4);
    // The returned reference dies at the end of the statement, so both textures are idle again
    // when trim(0) empties the pool.
    EXPECT_TRUE(pool.take(1, 1, gpu::PixelFormat::rgba8Unorm));
    EXPECT_TRUE(pool.take(4, 1, gpu::PixelFormat::rgba8Unorm));
    EXPECT_FALSE(pool.take(2, 1, gpu::PixelFormat::rgba8Unorm));
    pool.trim(0);
    EXPECT_EQ(pool.size(), 0u);
}
