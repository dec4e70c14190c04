#pragma once

#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/editorkit/FilmParameterSlider.h"
#include "OrvelVideo/editorkit/ParameterRow.h"
#include "OrvelVideo/editorkit/ParameterValueField.h"
#include "OrvelVideo/editorkit/ToolSection.h"
#include "OrvelVideo/videoui/InspectorChoices.h"
#include "OrvelVideo/videoui/VideoFilmsWorkspace.h"
#include "OrvelVideo/videoui/VideoInspector.h"
#include "tests/OrvelVideo/videomodel/workspace/ModelFixture.h"
#include "tests/support/NativeCatalogFixture.h"
#include "tests/support/window/WindowTest.h"

#include <QTest>
#include <memory>
#include <optional>

namespace orvel::test {

// The Films workspace, the drag host of its inspector, on a model whose roll
// holds two clips made at test time (the first active) and whose native
// catalogue has two film profiles and one print profile, shown in a real
// window. The clips have their grain switched on.
struct InspectorFixture : ModelFixture {
    InspectorFixture()
    {
        static const bool themed = [] {
            EditorTheme::apply(application());
            return true;
        }();
        (void)themed;
        catalogue.addProfile("portra", "film");
        catalogue.addProfile("vision", "film");
        catalogue.addProfile("endura-matte", "print");
        configure = [this](VideoModel::Options& options) { options.profiles = &*store; };
    }

    ~InspectorFixture() override { workspace.reset(); }

    // The model started with `clips` clips in its roll and the workspace shown.
    VideoInspector& open(int clips = 2)
    {
        if (withCatalogue)
            writeFile(catalogue.root.path() / "catalog.json", catalogue.catalog.dump());
        store.emplace(catalogue.root.path()); // without a catalogue: empty
        started();
        std::vector<VideoClip> roll;
        for (int index = 0; index < clips; ++index) {
            roll.push_back(fakeClip((footage() / ("clip" + std::to_string(index) + ".mov")).string(), 0));
            roll.back().recipe.state(ToolID::grain)->enabled = true;
        }
        if (prepareRoll)
            prepareRoll(roll);
        model->setRoll(roll);
        model->setActiveID(roll.empty() ? std::nullopt : std::optional<Uuid>(roll.front().id));
        workspace = std::make_unique<VideoFilmsWorkspace>(*model);
        workspace->resize(1180, 1040);
        workspace->setWindowTitle("Orvel Video");
        EXPECT_TRUE(showAndActivate(workspace.get()));
        return inspector();
    }

    VideoInspector& inspector() const { return *qobject_cast<VideoInspector*>(workspace->inspectorPlace()); }

    ToolSection& section(ToolID tool) const
    {
        ToolSection* found = inspector().section(tool);
        EXPECT_NE(found, nullptr) << identifier(tool);
        return *found;
    }

    // The row of a tool's parameter, its panel opened first.
    ParameterRow& row(ToolID tool, const char* key) const
    {
        ToolSection& panel = section(tool);
        panel.setExpanded(true);
        auto* found = panel.content()->findChild<ParameterRow*>(key);
        EXPECT_NE(found, nullptr) << identifier(tool) << " " << key;
        return *found;
    }

    // Brings a control into the scroll area's view, once panels opened just
    // before have been laid out.
    void reveal(QWidget* widget) const
    {
        QApplication::processEvents();
        inspector().ensureWidgetVisible(widget, 0, 40);
        QApplication::processEvents();
    }

    const VideoClip& clip(int index) const { return model->roll()[std::size_t(index)]; }
    std::size_t steps() const { return model->editHistory().undoEntries.size(); }

    // Types into a value field and presses Return.
    static void typeValue(ParameterValueField& field, const QString& text)
    {
        field.setFocus();
        EXPECT_TRUE(waitUntil([&] { return field.hasFocus(); }));
        field.selectAll();
        QTest::keyClicks(&field, text);
        QTest::keyClick(&field, Qt::Key_Return);
    }

    bool withCatalogue = true;
    // Changes the clips before they join the roll.
    std::function<void(std::vector<VideoClip>&)> prepareRoll;
    NativeCatalogFixture catalogue;
    std::optional<NativeProfileStore> store;
    std::unique_ptr<VideoFilmsWorkspace> workspace;
};

} // namespace orvel::test
