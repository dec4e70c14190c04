/*
 * Drives a whole PhotoWorkspace with its window and model, and checks what survives closing the
 * window and what a flush leaves on disk. services() points the stores into a temporary folder,
 * and each test makes that folder's object before the workspace, so it outlives it. The first test
 * closes and reopens the window; the second edits a photograph, flushes, and reads the edit back
 * through a separate store.
 */
#include "OrvelVideo/photowindow/PhotoWorkspace.h"

#include "OrvelCore/app/AppIdentity.h"
#include "OrvelVideo/photomodel/ImageEditStore.h"
#include "OrvelVideo/photoui/ContentView.h"
#include "tests/support/TempDir.h"
#include "tests/support/window/WindowTest.h"

#include <QImage>

#include <gtest/gtest.h>

namespace orvel {
namespace {

namespace fs = std::filesystem;

// The workspace as the application makes it, without an OpenCL engine, its
// stores in a temporary folder.
EditorModel::Services services(const test::TempDir& dir)
{
    EditorModel::Services s;
    s.imageEditDirectory = dir / "ImageEdits";
    s.presetDirectory = dir / "Presets";
    s.libraryPreferencesDirectory = dir / "Library";
    s.library.homeFolder = dir.path();
    return s;
}

TEST(PhotoWorkspaceTest, TheWindowIsMadeOnceTitledAndOnlyHiddenByClosing)
{
    test::TempDir dir;
    PhotoWorkspace workspace(services(dir), false);
    ContentView& window = workspace.window();
    EXPECT_EQ(window.objectName(), "photo");
    EXPECT_EQ(window.windowTitle().toStdString(), AppIdentity::displayName() + " Photos");
    EXPECT_EQ(window.minimumSize(), QSize(1080, 700));
    EXPECT_EQ(&window.model(), &workspace.model());

    workspace.show();
    ASSERT_TRUE(test::waitUntil([&] { return window.isVisible(); }));
    // The tab is a mark left in the model: finding it after closing and showing again means the
    // model kept its state along with the window.
    workspace.model().setWorkspaceTab("Snapshots");
    window.close();
    EXPECT_FALSE(window.isVisible());
    workspace.show();
    EXPECT_EQ(&workspace.window(), &window);
    ASSERT_TRUE(test::waitUntil([&] { return window.isVisible(); }));
    EXPECT_EQ(workspace.model().workspaceTab(), "Snapshots");
}

TEST(PhotoWorkspaceTest, TheQuitFlushLeavesTheOpenPhotographsEditsOnDisk)
{
    test::TempDir dir;
    const fs::path photo = dir / "still.png";
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(120, 90, 60));
    ASSERT_TRUE(picture.save(QString::fromStdString(photo.string())));
    {
        PhotoWorkspace workspace(services(dir), false);
        EditorModel& model = workspace.model();
        model.editImages({photo});
        // Opening may finish after editImages returns, so the edit waits until no opening runs and
        // an image is current.
        ASSERT_TRUE(test::waitUntil([&] { return !model.isOpeningImage() && model.currentImageURL(); }));
        model.change(false, [](EditRecipe& r) {
            if (ToolState* crop = r.state(ToolID::crop))
                crop->enabled = !crop->enabled;
        });
        // The crop is flipped, not set, so the expected value is read back here and holds
        // whichever state a new recipe starts in.
        const bool edited = model.recipe().enabled(ToolID::crop);
        // The workspace is still alive when the second store reads, so what it finds cannot come
        // from a destructor.
        workspace.flush();

        // Another store of the same folder, as the next run opens it.
        ImageEditStore stored(dir / "ImageEdits");
        const auto loaded = stored.load(photo);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->first.recipe.enabled(ToolID::crop), edited);
    }
}

} // namespace
} // namespace orvel
