#pragma once

#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/videoui/VideoView.h"
#include "tests/OrvelVideo/videomodel/workspace/ModelFixture.h"
#include "tests/support/window/WindowTest.h"

#include <QTest>
#include <memory>

namespace orvel::test {

// The workspace model on a footage folder of its own and the window content
// made for it, shown in a real window of the working size.
struct VideoWindowFixture : ModelFixture {
    VideoWindowFixture()
    {
        static const bool themed = [] {
            EditorTheme::apply(application());
            return true;
        }();
        (void)themed;
        configure = [this](VideoModel::Options& options) {
            options.presetRenderer = negativePresetPreviews(temp / "presets");
            options.filmEntries = std::vector<NativeProfileEntry>{
                {"portra", "Portra 400", "film", "", 0, 0, {}, {}},
                {"velvia", "Velvia 50", "film", "", 0, 1, {}, {}},
                {"trix", "Tri-X 400", "film", "", 1, 0, {}, {}},
            };
        };
    }

    ~VideoWindowFixture() override { view.reset(); }

    // The folder of the Files tests: four movies (25 and 29.97 frames a
    // second) and a text file the listing leaves out.
    void writeFootage()
    {
        TestMovieSpec ntsc;
        ntsc.frameDurationValue = 1001;
        ntsc.frameDurationTimescale = 30000;
        ntsc.frameCount = 15;
        movie("a.mov");
        movie("b.MP4", ntsc);
        movie("Clip 2.mov");
        movie("Clip 10.mov");
        writeFile(footage() / "notes.txt", "not a movie");
    }

    // The model started (and the footage folder open, when `withFootage`),
    // the view shown.
    VideoView& open(bool withFootage)
    {
        if (withFootage)
            writeFootage();
        started();
        if (withFootage) {
            model->loadFolder(footage());
            EXPECT_TRUE(loaded());
        }
        view = std::make_unique<VideoView>(*model);
        view->resize(1440, 920);
        view->setWindowTitle("Orvel Video");
        EXPECT_TRUE(showAndActivate(view.get()));
        return *view;
    }

    const VideoClip& file(const std::string& name) const
    {
        for (const VideoClip& clip : model->files())
            if (clip.name() == name)
                return clip;
        ADD_FAILURE() << "no file " << name;
        static const VideoClip none;
        return none;
    }

    std::unique_ptr<VideoView> view;
};

} // namespace orvel::test
