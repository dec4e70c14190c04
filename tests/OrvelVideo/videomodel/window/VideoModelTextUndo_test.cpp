#include "OrvelCore/app/AppIdentity.h"
#include "OrvelCore/recipe/ToolID.h"
#include "OrvelCore/tables/NativeProfileStore.h"
#include "OrvelVideo/editorkit/ControlBinding.h"
#include "OrvelVideo/videomodel/PreviewPlayer.h"
#include "OrvelVideo/videomodel/VideoModel.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"
#include "tests/support/window/WindowTest.h"

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>
#include <memory>

using namespace orvel;
using namespace orvel::test;

namespace {

// An inspector window with a name field and a number box beside a model
// whose one clip has one recorded edit.
struct Inspector : testing::Test {
    Inspector()
    {
        environment.set(AppIdentity::testDataVariable, (temp / "data").string());
        VideoModel::Options options;
        options.monitorMemory = false;
        options.factoryRecipesURL = std::filesystem::path();
        options.filmEntries = std::vector<NativeProfileEntry>{};
        options.folderTreeHome = temp.path();
        model = std::make_unique<VideoModel>(false, std::move(options));
        VideoClip clip;
        clip.id = Uuid::random();
        clip.url = temp / "a.mov";
        clip.duration = {10, 1};
        clip.recipe = EditRecipe::initial();
        model->setRoll({clip});
        model->setActiveID(clip.id);
        // The number control takes the model's binding as its own.
        ControlBinding<double> amount = model->value(ToolID::grain, "amount");
        amount.write(42);

        window = std::make_unique<QWidget>();
        window->setWindowTitle("Inspector");
        window->resize(320, 120);
        auto* layout = new QVBoxLayout(window.get());
        field = new QLineEdit(window.get());
        number = new QDoubleSpinBox(window.get());
        layout->addWidget(field);
        layout->addWidget(number);
    }

    ~Inspector() override
    {
        window.reset();
        model.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    double grain() const { return model->recipe().value(ToolID::grain, "amount"); }

    TempDir temp;
    ScopedEnvironment environment;
    std::unique_ptr<VideoModel> model;
    std::unique_ptr<QWidget> window;
    QLineEdit* field = nullptr;
    QDoubleSpinBox* number = nullptr;
};

TEST_F(Inspector, UndoServesTheFieldBeingEditedFirst)
{
    ASSERT_EQ(grain(), 42);
    ASSERT_TRUE(showAndActivate(window.get()));

    // Typing in the field: undo takes the typing back, the clip stays.
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    QTest::keyClicks(field, "Dusk");
    ASSERT_TRUE(field->isUndoAvailable());
    model->undoEdit();
    EXPECT_NE(field->text(), "Dusk");
    EXPECT_EQ(grain(), 42);
    EXPECT_TRUE(model->canUndo());
    model->redoEdit();
    EXPECT_EQ(field->text(), "Dusk");

    // A field that has nothing to undo: nothing happens at all.
    field->setText("fresh");
    ASSERT_FALSE(field->isUndoAvailable());
    model->undoEdit();
    EXPECT_EQ(field->text(), "fresh");
    EXPECT_EQ(grain(), 42);
    EXPECT_TRUE(model->canUndo());

    // The number box's own editor takes the undo.
    number->setFocus();
    ASSERT_TRUE(waitUntil([&] { return number->hasFocus(); }));
    number->selectAll();
    QTest::keyClicks(number, "7");
    ASSERT_EQ(number->text(), "7");
    model->undoEdit();
    EXPECT_NE(number->text(), "7");
    EXPECT_EQ(grain(), 42);

    // A slider gesture commits the field first; then undo reaches the clip.
    model->parameterEditing(true);
    EXPECT_FALSE(number->hasFocus());
    model->parameterEditing(false);
    model->undoEdit();
    EXPECT_NE(grain(), 42);
    EXPECT_FALSE(model->canUndo());
}

} // namespace
