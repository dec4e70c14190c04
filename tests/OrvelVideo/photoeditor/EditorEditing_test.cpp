#include "EditorTestSupport.h"

#include "OrvelCore/recipe/ToolID.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orvel;
using namespace orvel::test;

namespace {

struct OpenRig : EditorRig {
    explicit OpenRig(FakePhoto photo = sized(4000, 3000))
    {
        photoURL = add("a.jpg", photo);
        open({photoURL});
        renderQueue().runAll();
        deliver();
    }
    std::size_t undos()
    {
        std::size_t n = 0;
        while (model->canUndo()) {
            model->undo();
            ++n;
        }
        return n;
    }
    std::filesystem::path photoURL;
};

} // namespace

TEST(EditorChange, CoalescingOnTheEditClock)
{
    {
        // A 2 s drag sampled every 50 ms records a step at its start and one
        // each time more than 0.8 s have passed: three at most.
        OpenRig rig;
        for (int t = 0; t <= 2000; t += 50) {
            rig.clockMs = t;
            rig.model->setValue(ToolID::grain, "amount", 20 + t / 50.0);
        }
        EXPECT_EQ(rig.undos(), 3u);
        EXPECT_EQ(rig.model->value(ToolID::grain, "amount"), 20);
    }
    {
        // A toggle, then a slider within 0.8 s: one step undoes both.
        OpenRig rig;
        const bool before = rig.model->enabled(ToolID::grain);
        rig.model->setEnabled(ToolID::grain, !before);
        rig.clockMs = 500;
        rig.model->setValue(ToolID::grain, "amount", 60);
        rig.model->undo();
        EXPECT_EQ(rig.model->enabled(ToolID::grain), before);
        EXPECT_EQ(rig.model->value(ToolID::grain, "amount"), 20);
        EXPECT_FALSE(rig.model->canUndo());
    }
    {
        // 150 recorded changes keep the last 100; the 101st undo does nothing.
        OpenRig rig;
        for (int i = 1; i <= 150; ++i) {
            rig.clockMs = i * 1000;
            rig.model->setValue(ToolID::grain, "amount", i % 2 ? 30 : 40);
        }
        EXPECT_EQ(rig.undos(), 100u);
        const EditRecipe after = rig.model->recipe();
        rig.model->undo();
        EXPECT_EQ(rig.model->recipe(), after);
        EXPECT_EQ(rig.model->value(ToolID::grain, "amount"), 40);
    }
    {
        // An equal value records nothing, keeps the redo history and the
        // selected preset.
        OpenRig rig;
        rig.model->setValue(ToolID::grain, "amount", 50);
        rig.model->undo();
        ASSERT_TRUE(rig.model->canRedo());
        const auto selected = rig.model->selectedPresetID();
        const auto renders = rig.renderQueue().pending();
        rig.model->setValue(ToolID::grain, "amount", 20);
        EXPECT_TRUE(rig.model->canRedo());
        EXPECT_FALSE(rig.model->canUndo());
        EXPECT_EQ(rig.model->selectedPresetID(), selected);
        EXPECT_EQ(rig.renderQueue().pending(), renders);
    }
}

TEST(EditorChange, UndoStartsANewStepForTheNextSlider)
{
    // A slider change right after an undo is a step of its own, so the state
    // undone to can be returned to.
    OpenRig rig;
    rig.model->setValue(ToolID::grain, "amount", 30);
    rig.clockMs = 2000;
    rig.model->setValue(ToolID::grain, "amount", 40);
    rig.clockMs = 2100;
    rig.model->undo();
    EXPECT_EQ(rig.model->value(ToolID::grain, "amount"), 30);
    rig.clockMs = 2200;
    rig.model->setValue(ToolID::grain, "amount", 35);
    EXPECT_FALSE(rig.model->canRedo());
    rig.model->undo();
    EXPECT_EQ(rig.model->value(ToolID::grain, "amount"), 30);
    // Undo with an empty history changes nothing and does not render.
    while (rig.model->canUndo())
        rig.model->undo();
    rig.renderQueue().runAll();
    const auto calls = rig.calls().size();
    const EditRecipe first = rig.model->recipe();
    rig.model->undo();
    rig.renderQueue().runAll();
    EXPECT_EQ(rig.calls().size(), calls);
    EXPECT_EQ(rig.model->recipe(), first);
}

TEST(EditorChange, UndoWhileOpeningDoesNothing)
{
    OpenRig rig;
    rig.model->setValue(ToolID::grain, "amount", 30);
    const auto b = rig.add("b.jpg");
    rig.model->editImages({rig.photoURL, b});
    rig.model->selectFilmStripImage(b);
    ASSERT_TRUE(rig.model->isOpeningImage());
    EXPECT_FALSE(rig.model->canUndo());
    rig.model->undo();
    EXPECT_EQ(rig.model->value(ToolID::grain, "amount"), 30);
}

TEST(EditorValueRules, Table)
{
    struct Case {
        const char* name;
        ToolID tool;
        std::vector<std::pair<std::string, double>> before; // set on the recipe first
        bool gang = false;
        std::string key;
        double value;
        std::vector<std::pair<std::string, double>> expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {"ganged colour head", ToolID::colorHead, {{"yellow", 10}, {"magenta", 45}, {"cyan", -20}}, true,
         "yellow", 20, {{"yellow", 20}, {"magenta", 50}, {"cyan", -10}}},
        {"unganged colour head", ToolID::colorHead, {{"yellow", 10}, {"magenta", 45}}, false, "yellow", 20,
         {{"yellow", 20}, {"magenta", 45}}},
        {"one-pixel width", ToolID::crop, {{"left", 0}}, false, "width", 0, {{"width", 0.025}}},
        {"width within its room", ToolID::crop, {{"width", 50}, {"left", 30}}, false, "width", 90, {{"width", 70}}},
        {"left within its room", ToolID::crop, {{"width", 80}}, false, "left", 50, {{"left", 20}}},
        {"clamped into range", ToolID::grain, {}, false, "amount", 500, {{"amount", 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenRig rig;
        for (const auto& [key, v] : c.before)
            rig.model->setValue(c.tool, key, v);
        rig.model->setFlag(c.tool, "gang", c.gang);
        rig.model->setValue(c.tool, c.key, c.value);
        for (const auto& [key, v] : c.expected)
            EXPECT_NEAR(rig.model->value(c.tool, key), v, 1e-9) << key;
        EXPECT_EQ(rig.model->option(c.tool, "toolProfile"), "Custom");
        if (c.tool == ToolID::crop) {
            EXPECT_EQ(rig.model->option(ToolID::crop, "ratio"), "Custom");
            EXPECT_TRUE(rig.model->enabled(ToolID::crop));
        }
    }
    {
        // Values that are not numbers change nothing; a key the tool does not
        // define stores nothing but still marks the tool hand-edited.
        OpenRig rig;
        rig.model->setToolProfile(ToolID::grain, "Fine 35 mm");
        const EditRecipe before = rig.model->recipe();
        rig.model->setValue(ToolID::grain, "amount", nan);
        rig.model->setValue(ToolID::grain, "amount", INFINITY);
        rig.model->setValue(ToolID::crop, "rotation", nan);
        EXPECT_EQ(rig.model->recipe(), before);
        rig.model->setValue(ToolID::grain, "noSuchKey", 3);
        EXPECT_EQ(rig.model->option(ToolID::grain, "toolProfile"), "Custom");
        EXPECT_FALSE(rig.model->recipe().state(ToolID::grain)->values.contains("noSuchKey"));
    }
}

TEST(EditorValueRules, FilmProfilesAndNamedPresets)
{
    OpenRig rig;
    // An unknown film id is ignored without a step.
    const EditRecipe before = rig.model->recipe();
    rig.model->setOption(ToolID::film, "profileID", "no-such-film");
    EXPECT_EQ(rig.model->recipe(), before);
    EXPECT_FALSE(rig.model->canUndo());
    // "original" switches the film off; another known id on.
    rig.model->selectProfile("linear");
    EXPECT_TRUE(rig.model->enabled(ToolID::film));
    rig.model->setOption(ToolID::film, "profileID", "original");
    EXPECT_EQ(rig.model->option(ToolID::film, "profileID"), "original");
    EXPECT_FALSE(rig.model->enabled(ToolID::film));

    // A named preset keeps the tool's switch and its mask mode.
    rig.model->setEnabled(ToolID::grain, false);
    rig.model->setFlag(ToolID::grain, "maskMode", true);
    rig.model->setOption(ToolID::grain, "toolProfile", "Fine 35 mm");
    EXPECT_FALSE(rig.model->enabled(ToolID::grain));
    EXPECT_TRUE(rig.model->flag(ToolID::grain, "maskMode"));
    EXPECT_EQ(rig.model->value(ToolID::grain, "amount"), 14);
    EXPECT_EQ(rig.model->option(ToolID::grain, "toolProfile"), "Fine 35 mm");
    EXPECT_EQ(rig.model->option(ToolID::grain, "nativeToolProfileID"), "orvel.grain.fine-35");
    // An unknown preset changes nothing; "Custom" only names the tool so.
    const EditRecipe named = rig.model->recipe();
    rig.model->setToolProfile(ToolID::grain, "No such preset");
    EXPECT_EQ(rig.model->recipe(), named);
    rig.model->setToolProfile(ToolID::grain, "Custom");
    EXPECT_EQ(rig.model->value(ToolID::grain, "amount"), 14);
    EXPECT_EQ(rig.model->option(ToolID::grain, "toolProfile"), "Custom");

    // Resetting the crop of a photograph without a camera crop leaves it
    // off at full frame.
    rig.model->setValue(ToolID::crop, "width", 50);
    rig.model->resetTool(ToolID::crop);
    EXPECT_FALSE(rig.model->enabled(ToolID::crop));
    EXPECT_EQ(rig.model->value(ToolID::crop, "width"), 100);
    EXPECT_EQ(rig.model->value(ToolID::crop, "left"), 0);
}

TEST(EditorCrop, RatiosPixelSizesAndTurns)
{
    {
        // 3:2 fills a 6000 x 4000 frame; on 4000 x 6000 it takes the full
        // width and 44.44 % of the height, centred.
        OpenRig landscape(sized(6000, 4000));
        landscape.model->setOption(ToolID::crop, "ratio", "3:2");
        EXPECT_NEAR(landscape.model->value(ToolID::crop, "width"), 100, 0.1);
        EXPECT_NEAR(landscape.model->value(ToolID::crop, "height"), 100, 0.1);
        OpenRig portrait(sized(4000, 6000));
        portrait.model->setOption(ToolID::crop, "ratio", "3:2");
        EXPECT_NEAR(portrait.model->value(ToolID::crop, "width"), 100, 0.1);
        EXPECT_NEAR(portrait.model->value(ToolID::crop, "height"), 44.44, 0.05);
        EXPECT_NEAR(portrait.model->value(ToolID::crop, "top"), 27.78, 0.05);
        EXPECT_TRUE(portrait.model->enabled(ToolID::crop));
        EXPECT_NEAR(*portrait.model->cropAspectRatio(), 1.5, 1e-9);
        // Freeform changes only the option.
        const EditRecipe before = portrait.model->recipe();
        portrait.model->setOption(ToolID::crop, "ratio", "Freeform");
        EditRecipe expected = before;
        expected.state(ToolID::crop)->options["ratio"] = "Freeform";
        EXPECT_EQ(portrait.model->recipe(), expected);
        EXPECT_FALSE(portrait.model->cropAspectRatio());
    }
    {
        OpenRig rig(sized(4000, 3000));
        rig.model->setCropPixelWidth(0);
        EXPECT_EQ(rig.model->cropPixelWidth(), 1);
        EXPECT_NEAR(rig.model->value(ToolID::crop, "width"), 0.025, 1e-9);
        rig.model->setCropPixelWidth(99999);
        EXPECT_EQ(rig.model->value(ToolID::crop, "width"), 100);
        EXPECT_EQ(rig.model->value(ToolID::crop, "left"), 0);
        EXPECT_EQ(rig.model->option(ToolID::crop, "ratio"), "Custom");
        rig.model->setCropPixelHeight(1500);
        EXPECT_EQ(rig.model->cropPixelHeight(), 1500);
        EXPECT_NEAR(rig.model->value(ToolID::crop, "top"), 25, 1e-9);
    }
    {
        // Quarter turns: -100 gives 170, 0 gives -90.
        for (const auto& [from, to] : std::vector<std::pair<double, double>>{{-100, 170}, {0, -90}}) {
            OpenRig rig(sized(4000, 3000));
            if (from != 0)
                rig.model->setValue(ToolID::crop, "rotation", from);
            rig.model->rotateCrop90();
            EXPECT_NEAR(rig.model->value(ToolID::crop, "rotation"), to, 1e-9) << from;
        }
    }
    {
        // With a free ratio the turned crop keeps its own shape, turned.
        OpenRig rig(sized(4000, 3000));
        rig.model->setCropPixelWidth(2000);
        rig.model->setCropPixelHeight(1000);
        const double before = rig.model->cropPixelWidth() / double(rig.model->cropPixelHeight());
        rig.model->rotateCrop90();
        const double after = rig.model->cropPixelWidth() / double(rig.model->cropPixelHeight());
        EXPECT_NEAR(after, 1 / before, 0.01);
        EXPECT_NEAR(before, 2, 0.01);
        // A locked ratio turns to its inverse while the option stays.
        rig.model->setOption(ToolID::crop, "ratio", "3:2");
        rig.model->rotateCrop90();
        EXPECT_NEAR(rig.model->cropPixelWidth() / double(rig.model->cropPixelHeight()), 2.0 / 3, 0.01);
        EXPECT_EQ(rig.model->option(ToolID::crop, "ratio"), "3:2");
    }
    {
        // Without a photograph: no rotation, the whole canvas, 1 pixel.
        EditorRig rig;
        rig.model->rotateCrop90();
        EXPECT_EQ(rig.model->value(ToolID::crop, "rotation"), 0);
        EXPECT_EQ(rig.model->value(ToolID::crop, "width"), 100);
        EXPECT_EQ(rig.model->value(ToolID::crop, "left"), 0);
        EXPECT_EQ(rig.model->cropPixelWidth(), 1);
        const EditRecipe before = rig.model->recipe();
        rig.model->setOption(ToolID::crop, "ratio", "3:2");
        rig.model->setCropSourceFrame("Full");
        EXPECT_EQ(rig.model->recipe(), before);
    }
}

TEST(EditorCrop, GesturesAreOneStepEach)
{
    OpenRig rig(sized(4000, 3000));
    rig.model->beginCropEditing();
    ASSERT_TRUE(rig.model->isCropEditing());
    const EditRecipe start = rig.model->recipe();
    // A 50-update drag records one step when it ends.
    rig.model->beginCropGesture();
    for (int i = 1; i <= 50; ++i)
        rig.model->updateCropFrame(RectD{0.005 * i, 0.004 * i, 0.5, 0.5});
    EXPECT_FALSE(rig.model->canUndo());
    rig.model->endCropGesture();
    EXPECT_TRUE(rig.model->canUndo());
    EXPECT_NEAR(rig.model->cropFrame().x, 0.25, 1e-9);
    rig.model->undo();
    EXPECT_EQ(rig.model->recipe(), start);
    EXPECT_FALSE(rig.model->canUndo());
    rig.model->redo();

    // A drag that comes back to where it started records none.
    const RectD frame = rig.model->cropFrame();
    rig.model->updateCropFrame(RectD{0.1, 0.1, 0.3, 0.3});
    rig.model->updateCropFrame(frame);
    rig.model->endCropGesture();
    rig.model->undo();
    EXPECT_EQ(rig.model->recipe(), start);
    EXPECT_FALSE(rig.model->canUndo());

    // Frames are kept inside the canvas and at least a pixel.
    rig.model->updateCropFrame(RectD{-0.5, 0, 3, 1});
    EXPECT_EQ(rig.model->cropFrame().width, 1);
    EXPECT_EQ(rig.model->cropFrame().x, 0);
    rig.model->updateCropFrame(RectD{0.5, 0.5, 0, 0});
    EXPECT_EQ(rig.model->cropPixelWidth(), 1);
    EXPECT_EQ(rig.model->cropPixelHeight(), 1);

    // Undo during a drag first records it, then reverts it; redo brings it back.
    rig.model->endCropGesture();
    const EditRecipe beforeDrag = rig.model->recipe();
    rig.model->updateCropFrame(RectD{0.2, 0.2, 0.4, 0.4});
    const EditRecipe dragged = rig.model->recipe();
    rig.model->undo();
    EXPECT_EQ(rig.model->recipe(), beforeDrag);
    rig.model->redo();
    EXPECT_EQ(rig.model->recipe(), dragged);

    // A rotation drag is undone in one step, rotation and frame together.
    const EditRecipe beforeTurn = rig.model->recipe();
    for (double degrees = 1; degrees <= 10; ++degrees)
        rig.model->updateCropRotation(degrees);
    EXPECT_EQ(rig.model->value(ToolID::crop, "rotation"), 10);
    rig.model->undo();
    EXPECT_EQ(rig.model->recipe(), beforeTurn);

    // Outside crop mode frame changes are ignored.
    rig.model->finishCropEditing();
    const EditRecipe done = rig.model->recipe();
    rig.model->updateCropFrame(RectD{0.1, 0.1, 0.2, 0.2});
    rig.model->updateCropRotation(5);
    EXPECT_EQ(rig.model->recipe(), done);
}
