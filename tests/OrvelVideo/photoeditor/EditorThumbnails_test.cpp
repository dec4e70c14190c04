/*
 * Checks which preset tiles EditorModel renders, at what size, and when it drops the results. A
 * request marks a tile as wanted, firePresetWake() takes the place of the delay running out and
 * posts a pass, running the thumbnail queue calls the fake renderer, and deliver() lets the model
 * take the pictures. Tests built on Opened start with a photograph open, the first pass finished
 * and its calls forgotten.
 */
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace orvel;
using namespace orvel::test;

namespace {

struct Opened : EditorRig {
    Opened()
    {
        url = add("photo.jpg", sized(300, 200));
        open({url});
        // The final render deferred the first pass.
        EXPECT_TRUE(model->presetWakePending());
        model->firePresetWake();
        thumbnailQueue().runAll();
        deliver();
        // Calls are counted from zero after this, while the model keeps the picture of "original"
        // it has just received.
        thumbnailState->calls.clear();
    }
    // Two looks other than "original", in list order.
    std::vector<PresetItem> looks(std::size_t count)
    {
        // The result is shorter than asked if the list has too few looks, so a test that indexes
        // it should check the size first.
        std::vector<PresetItem> out;
        for (const PresetItem& preset : model->presets())
            if (preset.id != "original" && out.size() < count)
                out.push_back(preset);
        return out;
    }
    std::vector<std::string> renderedNames()
    {
        std::vector<std::string> names;
        for (const auto& call : thumbnailCalls())
            names.push_back(call.recipe.option(ToolID::film, "profileID"));
        return names;
    }
    std::filesystem::path url;
};

} // namespace

TEST(EditorThumbnails, NothingWithoutAPhotograph)
{
    EditorRig rig;
    EXPECT_DOUBLE_EQ(rig.model->presetThumbnailAspectRatio(), 0.8);
    rig.model->requestPresetThumbnail("original");
    rig.model->firePresetWake();
    EXPECT_EQ(rig.thumbnailQueue().pending(), 0u);
}

TEST(EditorThumbnails, FirstPassRendersOriginal)
{
    EditorRig rig;
    const auto url = rig.add("photo.jpg", sized(300, 200));
    rig.open({url});
    // 300 / 200 = 1.5, the shape of the photograph, in place of the 0.8 used while none is open.
    EXPECT_DOUBLE_EQ(rig.model->presetThumbnailAspectRatio(), 1.5);
    rig.model->firePresetWake();
    rig.thumbnailQueue().runAll();
    rig.deliver();
    EXPECT_TRUE(rig.model->thumbnails().contains("original"));
    ASSERT_EQ(rig.thumbnailCalls().size(), 1u);
    // The size asked for does not depend on the photograph, whose long side is only 300.
    EXPECT_EQ(rig.thumbnailCalls()[0].dimension, 320);
    EXPECT_EQ(rig.thumbnailCalls()[0].quality, RawPreviewQuality::thumbnail);
}

TEST(EditorThumbnails, VisibleTilesOnly)
{
    Opened rig;
    const auto looks = rig.looks(2);
    ASSERT_EQ(looks.size(), 2u);
    // Asking for one that already has its image schedules nothing.
    rig.model->requestPresetThumbnail("original");
    EXPECT_FALSE(rig.model->presetWakePending());
    // A tile that comes and goes within the delay: one pass, of what is then visible.
    rig.model->requestPresetThumbnail(looks[0].id);
    rig.model->requestPresetThumbnail(looks[1].id);
    rig.model->releasePresetThumbnail(looks[0].id);
    EXPECT_TRUE(rig.model->presetWakePending());
    rig.model->firePresetWake();
    EXPECT_EQ(rig.thumbnailQueue().pending(), 1u);
    rig.thumbnailQueue().runAll();
    rig.deliver();
    EXPECT_EQ(rig.thumbnailCalls().size(), 1u);
    EXPECT_TRUE(rig.model->thumbnails().contains(looks[1].id));
    EXPECT_FALSE(rig.model->thumbnails().contains(looks[0].id));
}

TEST(EditorThumbnails, DisplayScale)
{
    Opened rig;
    const double inf = std::numeric_limits<double>::infinity();
    for (double scale : {0.0, -1.0, inf, 2.0}) {
        // Zero, negative and infinite scales must be ignored, and 2 must not start a pass either.
        rig.model->setPresetDisplayScale(scale);
        EXPECT_EQ(rig.thumbnailQueue().pending(), 0u) << scale;
    }
    rig.model->requestPresetThumbnail(rig.looks(1)[0].id);
    // There is no firePresetWake() here: the new scale itself has to put the pass on the queue.
    // The expected 480 is 3 x 160, just as the 320 of the first pass is 2 x 160.
    rig.model->setPresetDisplayScale(3);
    rig.thumbnailQueue().runAll();
    rig.deliver();
    ASSERT_EQ(rig.thumbnailCalls().size(), 1u);
    EXPECT_EQ(rig.thumbnailCalls()[0].dimension, 480);
}

TEST(EditorThumbnails, FailingLookIsSkipped)
{
    Opened rig;
    const auto looks = rig.looks(2);
    std::vector<EditRecipe> recipes;
    for (const auto& look : looks)
        recipes.push_back(rig.model->preparedRecipe(look, false));
    // The fake renderer recognises a look by the film in its recipe, so the name to fail is read
    // from the prepared recipe and not from the preset's id.
    rig.thumbnailState->failingFilms.insert(recipes[0].option(ToolID::film, "profileID"));
    rig.model->requestPresetThumbnail(looks[0].id);
    rig.model->requestPresetThumbnail(looks[1].id);
    rig.model->firePresetWake();
    rig.thumbnailQueue().runAll();
    rig.deliver();
    // Two calls, because the fake records a call before it throws: the pass went on after the
    // first look failed.
    EXPECT_EQ(rig.thumbnailCalls().size(), 2u);
    EXPECT_FALSE(rig.model->thumbnails().contains(looks[0].id));
    EXPECT_TRUE(rig.model->thumbnails().contains(looks[1].id));
    EXPECT_FALSE(rig.model->error());
}

TEST(EditorThumbnails, ResultsOfAnOlderPassAreDiscarded)
{
    Opened rig;
    const auto other = rig.add("other.jpg");
    rig.model->editImages({rig.url, other});
    rig.finishRenders();
    rig.model->requestPresetThumbnail(rig.looks(1)[0].id);
    rig.model->firePresetWake();
    rig.thumbnailQueue().runAll(); // results on their way
    // The selection changes between rendering and delivery, so the finished pictures belong to a
    // photograph that is no longer selected.
    rig.model->selectFilmStripImage(other);
    rig.deliver();
    EXPECT_FALSE(rig.model->thumbnails().contains(rig.looks(1)[0].id));
    // A preview render refuses a pass and cancels the running one.
    rig.finishOpen();
    // The render queue is not run from here on, so preview work is still outstanding when the wake
    // fires.
    rig.model->setActualSize(true);
    rig.model->firePresetWake();
    EXPECT_EQ(rig.thumbnailQueue().pending(), 0u);
}
