/*
 * Covers the snapshot list and the making of its thumbnails. The size cases feed
 * thumbnailDimension into PreviewGeometry::outputSize, the list tests check names and whether a
 * finished thumbnail still belongs to an entry, and the table test follows a recipe's film and
 * print to their sources. The last test renders a small gradient through a real RenderEngine and
 * then repeats the call with a cancelled token.
 */
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/Png.h"
#include "OrvelCore/support/ThumbnailCancellation.h"
#include "OrvelVideo/photomodel/Snapshots.h"
#include "OrvelVideo/render/engine/RenderEngine.h"
#include "OrvelVideo/render/sources/RenderSource.h"
#include "PhotoModelFixtures.h"

#include <gtest/gtest.h>

using orvel::EditRecipe;
using orvel::SnapshotList;
using orvel::ToolID;
namespace PreviewGeometry = orvel::PreviewGeometry;

TEST(Snapshots, ThumbnailsFitInto180Pixels)
{
    auto cropped = EditRecipe::initial();
    cropped.state(ToolID::crop)->enabled = true;
    cropped.state(ToolID::crop)->values["width"] = 50;
    // Copies the enabled crop, then restores the full width so that only the rotation is left.
    auto turned = cropped;
    turned.state(ToolID::crop)->values["width"] = 100;
    turned.state(ToolID::crop)->values["rotation"] = 90;
    // dimension applies to the long edge before cropping, while the result has to fit 180. For the
    // half width, 3000 by 4000 remain and height becomes the longer side: 271 * 4000 / 6000 is
    // about 180.7, giving 180 high, and half of 271 gives 136 wide. A single pixel shows the lower
    // bound of 2.
    const struct {
        const char* label;
        orvel::DesktopCropMapping::Size source;
        EditRecipe recipe;
        std::int64_t dimension;
        orvel::DesktopCropMapping::Size output;
    } cases[] = {
        {"landscape", {6000, 4000}, EditRecipe::initial(), 180, {180, 120}},
        {"portrait", {4000, 6000}, EditRecipe::initial(), 180, {120, 180}},
        {"half width", {6000, 4000}, cropped, 271, {136, 180}},
        {"quarter turn", {6000, 4000}, turned, 180, {120, 180}},
        {"tiny", {1, 1}, EditRecipe::initial(), 2, {2, 2}},
    };
    for (const auto& c : cases) {
        const auto dimension = SnapshotList::thumbnailDimension(c.source, c.recipe);
        EXPECT_EQ(dimension, c.dimension) << c.label;
        EXPECT_EQ(PreviewGeometry::outputSize(c.source, c.recipe, dimension), c.output) << c.label;
    }
}

TEST(Snapshots, NamesCountTheListAndLateThumbnailsOfDeletedOnesAreRefused)
{
    SnapshotList list;
    // first and second are copies, so their ids remain usable after the entry is removed.
    const auto first = list.add(EditRecipe::initial());
    const auto second = list.add(EditRecipe::initial());
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(second.name, "Snapshot 2");
    // A thumbnail is accepted only if its id is still listed and its recipe equals the stored one.
    EXPECT_TRUE(list.accepts(first.id, EditRecipe::initial()));
    EXPECT_FALSE(list.accepts(first.id, orvel::test::recipeUsing(orvel::test::package(0.5f))));

    list.remove(first.id);
    EXPECT_FALSE(list.accepts(first.id, EditRecipe::initial()));
    EXPECT_EQ(list.recipe(first.id), nullptr);
    // One entry is left after the removal, so the next is number 1 + 1 = 2, and two entries now
    // share a name. Ids, not names, tell them apart.
    EXPECT_EQ(list.add(EditRecipe::initial()).name, "Snapshot 2") << "numbers follow the count";
    list.clear();
    EXPECT_TRUE(list.entries().empty());
    EXPECT_TRUE(list.recipes().empty());
}

TEST(Snapshots, TablesComeFromTheEditorThenTheNativeCatalogue)
{
    const auto film = orvel::test::package(0.5f);
    auto recipe = orvel::test::recipeUsing(film);
    recipe.state(ToolID::print)->options["profileID"] = "native-print";
    std::map<std::string, std::vector<orvel::FilmLUT>, std::less<>> luts{
        {film.identifier.text(), film.tables()}};
    int nativeLoads = 0;
    // The film is found in luts and needs no loading. The print is not there, so the predicate
    // claims it and the loader runs, once in all.
    const auto tables = orvel::tablesForRecipe(
        recipe, luts, [](std::string_view id) { return id == "native-print"; },
        [&](const std::string&) {
            ++nativeLoads;
            return film.tables();
        });
    ASSERT_TRUE(tables.film);
    EXPECT_EQ(tables.film->size(), 3u);
    EXPECT_TRUE(tables.print);
    EXPECT_EQ(nativeLoads, 1);
    // "linear" stands for no print table. Both callbacks are empty, so the recipe has to resolve
    // without them.
    recipe.state(ToolID::print)->options["profileID"] = "linear";
    EXPECT_FALSE(orvel::tablesForRecipe(recipe, luts, {}, {}).print);
}

TEST(Snapshots, ThumbnailsRenderSmallAndStopWithTheirPhotographsToken)
{
    orvel::FloatImage pixels(600, 400);
    for (std::int64_t y = 0; y < 400; ++y)
        for (std::int64_t x = 0; x < 600; ++x)
            for (int c = 0; c < 4; ++c)
                pixels.pixel(x, y)[c] = c == 3 ? 1.0f : static_cast<float>(x) / 600.0f;
    orvel::RenderSource source;
    source.identity = orvel::Uuid::random();
    // The pixels are moved away here, which is why the size is given again as plain numbers below.
    source.image = std::make_shared<orvel::SourceImage>(std::move(pixels));
    source.width = 600;
    source.height = 400;
    source.colorSpaceName = "sRGB IEC61966-2.1";

    orvel::RenderEngine engine;
    const auto recipe = EditRecipe::initial();
    // The 600 by 400 source scales to 180 wide and 400 * 180 / 600 = 120 high. A null token means
    // that nothing can cancel the render.
    const auto thumbnail = orvel::renderSnapshotThumbnail(engine, source, recipe, {}, nullptr);
    EXPECT_EQ(thumbnail.width, 180u);
    EXPECT_EQ(thumbnail.height, 120u);

    orvel::ThumbnailCancellation left;
    // Cancelled before the call, so the outcome does not depend on timing.
    left.cancel();
    EXPECT_THROW(orvel::renderSnapshotThumbnail(engine, source, recipe, {}, &left), orvel::CancellationError);
}
