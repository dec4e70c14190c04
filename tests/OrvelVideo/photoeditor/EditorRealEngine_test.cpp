/*
 * Takes a small generated JPEG through an EditorModel with a real engine, from editImages() to a
 * finished preview, with all the model's directories inside one temporary folder. It needs a
 * machine where the engine can start: hasEngine() is asserted, not skipped.
 */
#include "EditorTestSupport.h"
#include "tests/OrvelVideo/render/PhotoFixtures.h"

#include <gtest/gtest.h>

using namespace orvel;
using namespace orvel::test;

TEST(EditorRealEngine, SmallJpegOpensToAPreview)
{
    coreApplication();
    TempDir dir;
    const auto url = dir / "small.jpg";
    writeJpeg(url, 96, 64, gradientPattern(96, 64));
    EditorModel::Services services;
    services.imageEditDirectory = dir / "ImageEdits";
    services.presetDirectory = dir / "Presets";
    services.libraryPreferencesDirectory = dir / "Library";
    services.library.homeFolder = dir.path();
    EditorModel model(true, std::make_shared<ExportPreferencesStore>(dir / "Export"), services);
    ASSERT_TRUE(model.hasEngine()) << model.error().value_or("");
    model.editImages({url});
    // The suffix tells a final result from an interim one, whose status goes on with "Preview"
    // after "OpenCL". The other conditions keep the wait from ending before the photograph is
    // active and has an image.
    const auto done = [&] {
        return !model.isRendering() && model.activeImageID() && !model.preview().isNull() &&
               model.status().ends_with(" ms \u00b7 OpenCL");
    };
    ASSERT_TRUE(waitFor(done)) << model.status();
    EXPECT_EQ(model.preview().size(), QSize(96, 64));
    EXPECT_EQ(model.original().size(), QSize(96, 64));
    ASSERT_EQ(model.histogram().size(), 3u);
    for (const auto& channel : model.histogram())
        EXPECT_EQ(channel.size(), 256u);
    EXPECT_FALSE(model.error());
    EXPECT_TRUE(model.imageInfo().starts_with("96 \u00d7 64 \u00b7 ")) << model.imageInfo();
}
