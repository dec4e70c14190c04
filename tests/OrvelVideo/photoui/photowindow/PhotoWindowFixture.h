#pragma once

#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/libraryui/LibraryView.h"
#include "OrvelVideo/photoui/ContentView.h"
#include "OrvelVideo/photowindow/PhotoWindowAssembly.h"
#include "tests/OrvelVideo/photoeditor/EditorTestSupport.h"
#include "tests/support/window/WindowTest.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace orvel::test {

// The photo window on a real X display over an editor of fake engines and
// step-able queues, with photographs written into a temporary folder.
struct PhotoWindow {
    EditorRig rig;
    std::unique_ptr<ContentView> view;

    PhotoWindow()
    {
        static const bool themed = [] {
            EditorTheme::apply(*qApp);
            return true;
        }();
        (void)themed;
        view = std::make_unique<ContentView>(*rig.model, photoWindowPages);
        view->setObjectName(QStringLiteral("photo"));
        view->resize(1280, 800);
        EXPECT_TRUE(showAndActivate(view.get()));
    }
    ~PhotoWindow()
    {
        view.reset();
    }

    EditorModel& model() { return *rig.model; }
    // The library's views the window shows as its Files page.
    LibraryView* libraryView() const { return qobject_cast<LibraryView*>(view->libraryView()); }

    // A series of `count` photographs, the first open and rendered.
    std::vector<std::filesystem::path> openSeries(int count)
    {
        std::vector<std::filesystem::path> urls;
        for (int i = 0; i < count; ++i)
            urls.push_back(rig.add("photo-" + std::to_string(i) + ".jpg", sized(600, 400)));
        rig.open(urls);
        QCoreApplication::processEvents();
        return urls;
    }

    // One recorded edit of the open photograph: its crop switched.
    void edit()
    {
        model().change(false, [](EditRecipe& r) {
            if (ToolState* crop = r.state(ToolID::crop))
                crop->enabled = !crop->enabled;
        });
    }
};

} // namespace orvel::test
