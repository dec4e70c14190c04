#include "OrvelVideo/photomodel/EditorServices.h"

#include "OrvelCore/recipe/ToolID.h"

#include <gtest/gtest.h>

namespace orvel {
namespace {

// A frame whose two images count `bytes` together (width × 4 × 1 row each).
ViewportPreviewCache::Frame frame(int bytes, EditRecipe recipe = EditRecipe::initial())
{
    const int width = std::max(bytes / 8, 1);
    QImage image(width, 1, QImage::Format_ARGB32);
    image.fill(Qt::black);
    return {std::move(recipe), image, image.copy(), Uuid::random()};
}

TEST(ViewportPreviewCacheTest, HitsEvictionAndInvalidation)
{
    ViewportPreviewCache cache;
    EditRecipe other = EditRecipe::initial();
    other.state(ToolID::film)->enabled = !other.state(ToolID::film)->enabled;

    for (int i = 0; i < 8; ++i)
        cache.store(frame(800), "/p/" + std::to_string(i));
    EXPECT_EQ(cache.bytes(), 8 * 800);

    // A lookup with another recipe misses and does not count as a use; one
    // without a recipe hits whatever the frame's recipe.
    EXPECT_FALSE(cache.frame("/p/0", other));
    ASSERT_TRUE(cache.frame("/p/1", std::nullopt));
    ASSERT_TRUE(cache.frame("/p/2", EditRecipe::initial()));

    // The ninth frame evicts the least recent: 0 (its miss did not refresh it).
    cache.store(frame(800), "/p/8");
    EXPECT_EQ(cache.count(), 8u);
    EXPECT_FALSE(cache.frame("/p/0", std::nullopt));
    EXPECT_TRUE(cache.frame("/p/1", std::nullopt));
    EXPECT_TRUE(cache.frame("/p/2", std::nullopt));

    // Replacing a frame corrects the bytes by the difference.
    cache.store(frame(1600), "/p/1");
    EXPECT_EQ(cache.bytes(), 7 * 800 + 1600);
    EXPECT_EQ(cache.count(), 8u);

    // Invalidating keys that are not cached changes nothing.
    cache.invalidate({"/p/none", "/p/0"});
    EXPECT_EQ(cache.count(), 8u);
    cache.invalidate({"/p/1", "/p/3"});
    EXPECT_EQ(cache.count(), 6u);
    EXPECT_EQ(cache.bytes(), 6 * 800);

    // A frame larger than the limit on its own empties the cache.
    cache.store(frame(int(ViewportPreviewCache::byteLimit) + 8), "/p/huge");
    EXPECT_EQ(cache.count(), 0u);
    EXPECT_EQ(cache.bytes(), 0);

    cache.store(frame(800), "/p/a");
    cache.removeAll();
    EXPECT_EQ(cache.count(), 0u);
    EXPECT_EQ(cache.bytes(), 0);
}

} // namespace
} // namespace orvel
