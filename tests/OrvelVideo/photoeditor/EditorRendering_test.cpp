/*
 * Checks how large a preview the editor asks for and what becomes of the passes it queues. The
 * geometry tests are plain tables; the others drive an EditorModel whose render queue is moved by
 * hand. A request queues a quick pass of at most 1024 pixels and, when more is needed, a
 * refinement 240 ms later. Running a pass only produces a result: the model takes it in at
 * deliver(), and several tests change or destroy the model in that gap.
 */
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace orvel;
using namespace orvel::test;

namespace {

// Crop values are percentages of the frame: a width of 50 on a 6000 pixel source keeps 3000
// pixels. Everything but the crop stays as in the initial recipe.
EditRecipe croppedRecipe(double left, double width, double rotation = 0)
{
    EditRecipe recipe = EditRecipe::initial();
    ToolState& crop = *recipe.state(ToolID::crop);
    crop.enabled = true;
    crop.values["left"] = left;
    crop.values["width"] = width;
    crop.values["rotation"] = rotation;
    return recipe;
}

// A rig with one 6000 x 4000 photograph open and rendered.
struct Opened : EditorRig {
    explicit Opened(FakePhoto photo = sized(6000, 4000))
    {
        url = add("big.jpg", photo);
        open({url});
        // Opening renders too. Dropping those calls lets a test count from zero and take
        // calls().front() as the first pass it asked for itself.
        state->calls.clear();
    }
    std::filesystem::path url;
};

} // namespace

TEST(PreviewGeometry, OutputSizeAndNeededDimension)
{
    using Size = DesktopCropMapping::Size;
    // A crop that runs past the right edge is cut off there: from 30 only 70 percent is left of
    // the 80 asked for, and 70 percent of 6000 is 4200.
    EXPECT_EQ(PreviewGeometry::outputSize({6000, 4000}, croppedRecipe(30, 80), 6000), (Size{4200, 4000}));
    // Neither side may fall below 2, even for a source of one pixel.
    EXPECT_EQ(PreviewGeometry::outputSize({1, 1}, EditRecipe::initial(), 1), (Size{2, 2}));
    // The short side is not rounded to nearest: 4000 * 1024 / 6000 is 682.67 and gives 682.
    EXPECT_EQ(PreviewGeometry::outputSize({6000, 4000}, EditRecipe::initial(), 1024), (Size{1024, 682}));

    const double inf = std::numeric_limits<double>::infinity();
    // The needed value is the long side of the whole source, not of the crop. For "cropped to
    // half" the crop is 3000 x 4000, a 600 x 800 view shows it at 0.2, and 0.2 of 6000 is 1200.
    // The result is held between 2 and 16384 and does not exceed these sources' own long side; a
    // missing, empty or infinite viewport or a zero scale falls back to 1600, or to the source if
    // that is smaller.
    const struct {
        const char* label;
        Size source;
        EditRecipe recipe;
        std::optional<QSizeF> viewport;
        double scale;
        bool actualSize;
        std::int64_t needed;
    } cases[] = {
        {"actual size", {6000, 4000}, EditRecipe::initial(), QSizeF(100, 100), 2, true, 6000},
        {"actual size is capped", {30000, 100}, EditRecipe::initial(), std::nullopt, 1, true, 16384},
        {"no viewport", {6000, 4000}, EditRecipe::initial(), std::nullopt, 1, false, 1600},
        {"small source, no viewport", {800, 600}, EditRecipe::initial(), std::nullopt, 1, false, 800},
        {"empty viewport", {6000, 4000}, EditRecipe::initial(), QSizeF(0, 0), 1, false, 1600},
        {"infinite viewport", {6000, 4000}, EditRecipe::initial(), QSizeF(inf, 100), 1, false, 1600},
        {"zero scale", {6000, 4000}, EditRecipe::initial(), QSizeF(100, 100), 0, false, 1600},
        {"fits the width", {6000, 4000}, EditRecipe::initial(), QSizeF(1200, 800), 1, false, 1200},
        {"backing scale", {6000, 4000}, EditRecipe::initial(), QSizeF(600, 400), 2, false, 1200},
        {"exactly 1024", {6000, 4000}, EditRecipe::initial(), QSizeF(1024, 683), 1, false, 1024},
        {"cropped to half", {6000, 4000}, croppedRecipe(0, 50), QSizeF(600, 800), 1, false, 1200},
        {"tiny viewport", {6000, 4000}, EditRecipe::initial(), QSizeF(0.5, 0.5), 1, false, 2},
        {"small source fills", {300, 200}, EditRecipe::initial(), QSizeF(1200, 800), 1, false, 300},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PreviewGeometry::sourceLongDimension(c.source, c.recipe, c.viewport, c.scale, c.actualSize),
                  c.needed)
            << c.label;
}

TEST(PresetPreviewGeometry, Dimension)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The usable rows agree with 160 times the scale, divided by the aspect when that is below 1,
    // and no less than 256: 0.5 at scale 2 is 320 / 0.5 = 640, while 1.5 at scale 1 is 160 and is
    // raised to 256. An aspect of zero or infinity, or a scale of zero, gives 320 instead of a
    // division by zero or an endless size.
    const struct {
        double aspect;
        double scale;
        std::int64_t side;
    } cases[] = {{1.5, 2, 320}, {0.5, 2, 640}, {1.5, 1, 256}, {0, 2, 320},
                 {inf, 2, 320}, {1, 0, 320},   {1, 3, 480}};
    for (const auto& c : cases)
        EXPECT_EQ(PresetPreviewGeometry::dimension(c.aspect, c.scale), c.side) << c.aspect << " " << c.scale;
}

TEST(EditorRendering, QuickPassAndRefinement)
{
    struct Case {
        QSizeF viewport;
        std::vector<std::int64_t> dimensions;
    };
    // One pixel decides: 1024 is met by the quick pass alone, 1025 needs a refinement as well. The
    // height of 700 leaves the width as the tighter side, since 1025 / 6000 is less than 700 /
    // 4000.
    const std::vector<Case> cases = {{QSizeF(1024, 683), {1024}}, {QSizeF(1025, 700), {1024, 1025}}};
    for (const Case& item : cases) {
        Opened rig;
        rig.model->setPreviewViewport(item.viewport, 1);
        EXPECT_TRUE(rig.model->isRendering());
        EXPECT_EQ(rig.model->status(), "Rendering\u2026");
        rig.renderQueue().runAll();
        rig.deliver();
        const bool refines = item.dimensions.size() > 1;
        EXPECT_EQ(rig.model->isRendering(), refines);
        EXPECT_EQ(rig.model->status(), refines ? "7 ms \u00b7 OpenCL \u00b7 Preview" : "7 ms \u00b7 OpenCL");
        // The refinement falls due at exactly 240 ms, so nothing may be due one millisecond
        // earlier. In the first case there is none, and the same steps show that no late pass
        // turns up.
        rig.renderQueue().advance(239);
        EXPECT_EQ(rig.renderQueue().due(), 0u);
        rig.renderQueue().advance(1);
        rig.renderQueue().runAll();
        rig.deliver();
        std::vector<std::int64_t> dimensions;
        for (const auto& call : rig.calls())
            dimensions.push_back(call.dimension);
        EXPECT_EQ(dimensions, item.dimensions);
        // The quick pass uses thumbnail quality even when it is also the last one; full quality
        // comes with the refinement.
        EXPECT_EQ(rig.calls().front().quality, RawPreviewQuality::thumbnail);
        if (refines) {
            EXPECT_EQ(rig.calls().back().quality, RawPreviewQuality::full);
        }
        EXPECT_FALSE(rig.model->isRendering());
        EXPECT_EQ(rig.model->status(), "7 ms \u00b7 OpenCL");
        EXPECT_EQ(rig.model->histogram().size(), 3u);
        EXPECT_EQ(rig.model->histogram()[0].size(), 256u);
        EXPECT_FALSE(rig.previews->foreground);
        // A repeated identical report renders nothing.
        rig.model->setPreviewViewport(item.viewport, 1);
        EXPECT_EQ(rig.renderQueue().pending(), 0u);
    }
}

TEST(EditorRendering, StaleResultsAreDropped)
{
    // Two requests 0.1 s apart: the first refinement never runs; the first
    // quick pass, already running, may still show.
    {
        Opened rig;
        // This view needs 1200, so a 1200 refinement is due at 240 ms. The change at 100 ms
        // replaces it with a new quick pass and a 6000 refinement due at 340 ms, which is why 1200
        // is missing from the list below.
        rig.model->setPreviewViewport(QSizeF(1200, 800), 1);
        rig.renderQueue().runNext(); // the first quick pass
        rig.renderQueue().advance(100);
        rig.model->setActualSize(true);
        rig.renderQueue().advance(500);
        rig.renderQueue().runAll();
        rig.deliver();
        std::vector<std::int64_t> dimensions;
        for (const auto& call : rig.calls())
            dimensions.push_back(call.dimension);
        EXPECT_EQ(dimensions, (std::vector<std::int64_t>{1024, 1024, 6000}));
        EXPECT_EQ(rig.model->status(), "7 ms \u00b7 OpenCL");
    }
    // A refinement of an older generation arriving is dropped and leaves the
    // status alone.
    {
        Opened rig;
        rig.model->setPreviewViewport(QSizeF(1200, 800), 1);
        rig.renderQueue().runNext();
        rig.renderQueue().advance(240);
        rig.renderQueue().runNext(); // the refinement's result is now on its way
        // Both results of the first request are still undelivered when this starts a newer one. At
        // delivery the older quick pass is still accepted and the older refinement is not, so the
        // width stays 1024 instead of 1200.
        rig.model->setActualSize(true);
        rig.deliver();
        EXPECT_EQ(rig.model->status(), "Rendering\u2026");
        EXPECT_EQ(rig.model->preview().width(), 1024); // the quick pass only
    }
    // Crop mode toggled mid-render: the result made before the switch is dropped.
    {
        Opened rig;
        rig.model->setActualSize(true);
        // Copies of a QImage share its cacheKey, so equal keys below mean that the same image is
        // still held, not just one with equal pixels.
        const QImage shown = rig.model->preview();
        rig.renderQueue().runNext(); // its result is on its way
        rig.model->startCropEditing();
        rig.deliver();
        EXPECT_EQ(rig.model->preview().cacheKey(), shown.cacheKey());
        // Until the whole frame arrives the crop shows the last preview.
        EXPECT_EQ(rig.model->cropPreview().cacheKey(), shown.cacheKey());
        // Actual size is still on and would need 6000, but under the crop the size is fitted, and
        // with no viewport reported that is 1600. The new frame goes to cropPreview() only;
        // preview() keeps the earlier image.
        rig.finishRenders();
        EXPECT_NE(rig.model->cropPreview().cacheKey(), shown.cacheKey());
        EXPECT_EQ(rig.model->preview().cacheKey(), shown.cacheKey());
        // The whole frame renders under the crop, fitted to the view.
        EXPECT_EQ(rig.calls().back().dimension, 1600);
    }
}

TEST(EditorRendering, FailuresAndCancellation)
{
    Opened rig;
    rig.state->cancelNext = true;
    // Switching actual size on, and off again below, serves only to make the model ask for a new
    // render each time.
    rig.model->setActualSize(true);
    rig.finishRenders();
    // Cancellation is never reported.
    EXPECT_FALSE(rig.model->error());
    rig.state->failWith = "Unsupported settings version";
    rig.model->setActualSize(false);
    rig.finishRenders();
    EXPECT_EQ(rig.model->error(), "Unsupported settings version");
    EXPECT_EQ(rig.model->status(), "Render failed");
    EXPECT_FALSE(rig.model->isRendering());
    EXPECT_FALSE(rig.previews->foreground);
    // A failed render leaves the last good image on show.
    EXPECT_FALSE(rig.model->preview().isNull());
}

TEST(EditorRendering, EditsMarkHistoryAndRender)
{
    Opened rig;
    const std::string id = EditorModel::imageID(rig.url);
    const auto exposure = [](double value) {
        return [value](EditRecipe& recipe) { recipe.state(ToolID::source)->values["exposure"] = value; };
    };
    rig.model->change(true, exposure(0.5));
    EXPECT_TRUE(rig.model->editedImageIDs().contains(id));
    EXPECT_FALSE(rig.model->selectedPresetID());
    EXPECT_TRUE(rig.model->isRendering());
    // The new recipe reaches the preview store with the edit itself, before any pass has run.
    EXPECT_EQ(rig.previews->recipeFor.at("big.jpg"), rig.model->recipe());
    // Slider steps within 0.8 s of the last recorded one join it.
    rig.clockMs = 500;
    rig.model->change(true, exposure(0.7));
    // This is 801 ms after the step at 500, just outside the joining window.
    rig.clockMs = 1301;
    rig.model->change(true, exposure(0.9));
    // An unchanged recipe records and renders nothing.
    const auto generationTasks = rig.renderQueue().pending();
    rig.model->change(false, exposure(0.9));
    EXPECT_EQ(rig.renderQueue().pending(), generationTasks);
    // Back to the state it was opened with: no longer edited.
    rig.model->change(false, exposure(0));
    EXPECT_FALSE(rig.model->editedImageIDs().contains(id));
    // Being edited is judged by comparing the recipe with the opened state, not by the history, so
    // the undo steps remain although the photograph no longer counts as edited.
    EXPECT_TRUE(rig.model->canUndo());
    rig.finishRenders();
    EXPECT_FALSE(rig.model->isRendering());
    // Only the newest request's passes ran: superseded ones had not started.
    ASSERT_EQ(rig.calls().size(), 2u);
    // Four requests were made before the queue ran, yet only the last one's quick pass and
    // refinement are here, both with the final recipe.
    EXPECT_EQ(rig.calls()[0].recipe, rig.model->recipe());
    EXPECT_EQ(rig.calls()[1].dimension, 1600);
}

TEST(EditorRendering, ViewportFramesComeBack)
{
    EditorRig rig;
    const auto a = rig.add("a.jpg");
    const auto b = rig.add("b.jpg");
    rig.open({a, b});
    const QImage first = rig.model->preview();
    rig.model->selectFilmStripImage(b);
    rig.finishOpen();
    rig.finishRenders();
    // Back to a: its cached frame shows at once, before anything is read.
    rig.model->selectFilmStripImage(a);
    EXPECT_EQ(rig.model->preview().cacheKey(), first.cacheKey());
    // Re-selecting the active one shows its frame and renders again.
    rig.finishOpen();
    rig.finishRenders();
    const auto renders = rig.calls().size();
    rig.model->selectFilmStripImage(a);
    // The photograph is already open, so selecting it again must not queue another read of the
    // file.
    EXPECT_EQ(rig.openQueue().pending(), 0u);
    rig.finishRenders();
    EXPECT_EQ(rig.calls().size(), renders + 1);
}

TEST(EditorRendering, ModelGoneWhileWorkIsQueued)
{
    auto rig = std::make_unique<Opened>();
    rig->model->setActualSize(true);
    // The queue belongs to the rig, not to the model, and so does not go away with it.
    auto& queue = rig->renderQueue();
    queue.runNext();
    // The result is queued to the model; the model goes first.
    rig->model.reset();
    // Delivery must find the model gone and do nothing. The test passes by reaching its end
    // without touching the destroyed model.
    EditorRig::deliver();
    SUCCEED();
}
