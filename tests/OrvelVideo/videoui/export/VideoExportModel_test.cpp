// The Export tab on the workspace model with real movies: exports run,
// cancel and are revealed from the panel, and the cards follow the model's
// keys. The workspace model serves the panel through ModelExportHost; a
// model without the export operations skips these.
#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/videoui/VideoExportClipPreview.h"
#include "OrvelVideo/videoui/VideoExportView.h"
#include "OrvelVideo/videoui/VideoModelExportHost.h"
#include "tests/OrvelVideo/videomodel/workspace/ModelFixture.h"
#include "tests/support/window/WindowTest.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <algorithm>

using namespace orvel;
using namespace orvel::test;
namespace fs = std::filesystem;

namespace {

// Runs the Export panel over a live workspace model, with small generated movies as footage and a
// temporary folder as destination. Each test hands the fixture and a started model to a template
// function. That function publishes a roll and an output folder, builds the view through
// exportView, then clicks its buttons and waits on model.exporting() or on the state of the cards.
// The desktop callbacks record into the fixture, so a reveal can be compared with the files found
// on disk. A view must be shown before its isVisible() checks mean anything.
struct ExportTab : ModelFixture {
    // One entry per reveal call, each holding that call's whole list, so one call with two files
    // differs from two calls.
    std::vector<std::vector<fs::path>> revealed;
    std::vector<fs::path> opened;

    fs::path out() const { return temp / "out"; }
    std::vector<fs::path> written() const
    {
        // Stays empty when the folder does not exist. Every directory entry counts, whatever its
        // extension, so a leftover partial file shows up too.
        std::vector<fs::path> files;
        if (fs::exists(out()))
            for (const auto& entry : fs::directory_iterator(out()))
                files.push_back(entry.path());
        // directory_iterator promises no order; sorting makes the list comparable.
        std::sort(files.begin(), files.end());
        return files;
    }
    VideoExportDesktop desktop()
    {
        // The callbacks capture the fixture by address, so it has to outlive the view that holds
        // them.
        return {[this](const std::vector<fs::path>& files) {
                    revealed.push_back(files);
                    return true;
                },
                [this](const fs::path& folder) { opened.push_back(folder); }};
    }
    // A one-second movie in the footage folder, as the model reads it.
    VideoClip oneSecondClip(const std::string& name, int width = 160, int height = 90)
    {
        TestMovieSpec spec;
        spec.width = width;
        spec.height = height;
        // 25 frames at the 25 fps of the test movies make the one second.
        spec.frameCount = 25;
        const fs::path url = movie(name, spec);
        InspectOptions options;
        options.cache = &cache;
        return VideoClip::inspect(url, 1, {}, options);
    }
};

template <class Model> std::unique_ptr<VideoExportView> exportView(ExportTab& tab, Model& model)
{
    // The view owns its host here, while the model stays with the caller.
    auto view =
        std::make_unique<VideoExportView>(std::make_unique<ModelExportHost<Model>>(model), tab.desktop());
    view->setPalette(EditorTheme::palette());
    view->resize(1280, 800);
    return view;
}

template <class Model> void exportsCompleteAndAreRevealed(ExportTab& tab, Model& model)
{
    struct Case {
        const char* what;
        VideoExportCodec codec;
        const char* extension;
    };
    const Case cases[] = {{"H.264", VideoExportCodec::h264, ".mp4"},
                          {"ProRes", VideoExportCodec::proResHQ, ".mov"}};
    // Roll and folder are set before the view exists, so it has to read the model's present state
    // and not only later changes.
    model.setRoll({tab.oneSecondClip("A001.mov")});
    model.setExportDirectory(tab.out());
    fs::create_directories(tab.out());
    auto view = exportView(tab, model);
    ASSERT_TRUE(showAndActivate(view.get()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder starts empty for each codec; otherwise the ProRes run would also find the
        // .mp4 of the run before and count two files.
        fs::remove_all(tab.out());
        fs::create_directories(tab.out());
        tab.revealed.clear();
        VideoExportSettings settings = model.exportSettings();
        settings.codec = c.codec;
        model.setExportSettings(settings);
        // The bar follows what the model publishes, which never goes back.
        std::vector<int> values;
        // Connected before the click to catch the first value. The second run starts with a full
        // bar, but only new values are signalled, so its drop comes first in the list and the
        // order still holds.
        const auto recording = QObject::connect(view->progress(), &QProgressBar::valueChanged,
                                                [&](int value) { values.push_back(value); });
        QTest::mouseClick(view->start(), Qt::LeftButton);
        // Read straight after the click: the panel must have switched by the time the click
        // returns.
        EXPECT_TRUE(view->cancel()->isVisible());
        EXPECT_EQ(view->start()->text(), QStringLiteral("Exporting…"));
        EXPECT_FALSE(view->settingsBox()->isEnabled());
        ASSERT_TRUE(waitUntil([&] { return !model.exporting(); }));
        // values ends with this pass of the loop, so the lambda that refers to it must not stay
        // connected.
        QObject::disconnect(recording);
        EXPECT_EQ(view->message()->text(), QStringLiteral("Export complete · 1 movie"));
        EXPECT_EQ(view->progress()->value(), view->progress()->maximum());
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
        EXPECT_FALSE(view->cancel()->isVisible());
        EXPECT_TRUE(view->settingsBox()->isEnabled());
        const std::vector<fs::path> files = tab.written();
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].extension(), c.extension);
        ASSERT_TRUE(view->showMovies()->isVisible());
        QTest::mouseClick(view->showMovies(), Qt::LeftButton);
        ASSERT_EQ(tab.revealed.size(), 1u);
        EXPECT_EQ(tab.revealed[0], files);
    }
}

template <class Model> void aCancelledExportLeavesNoFile(ExportTab& tab, Model& model)
{
    // 640×360 has sixteen times the pixels of the default 160×90, which leaves the export work to
    // do when Cancel is clicked.
    model.setRoll({tab.oneSecondClip("A001.mov", 640, 360), tab.oneSecondClip("B002.mov", 640, 360)});
    model.setExportDirectory(tab.out());
    fs::create_directories(tab.out());
    auto view = exportView(tab, model);
    ASSERT_TRUE(showAndActivate(view.get()));
    QTest::mouseClick(view->start(), Qt::LeftButton);
    ASSERT_TRUE(view->cancel()->isVisible());
    QTest::mouseClick(view->cancel(), Qt::LeftButton);
    // Cancelling is a request; the model stops exporting some time after the click.
    ASSERT_TRUE(waitUntil([&] { return !model.exporting(); }));
    EXPECT_EQ(view->message()->text(), QStringLiteral("Export cancelled"));
    EXPECT_TRUE(view->progressBlock()->isVisible());
    EXPECT_FALSE(view->cancel()->isVisible());
    EXPECT_TRUE(tab.written().empty());
    EXPECT_FALSE(view->showMovies()->isVisible());
    // The message stays until the next export.
    settleEvents();
    EXPECT_EQ(view->message()->text(), QStringLiteral("Export cancelled"));
}

template <class Model> void cardsFollowTheModelsKeys(ExportTab& tab, Model& model)
{
    // A clip whose file was gone when it was read carries no stamp.
    VideoClip vanished;
    vanished.id = Uuid::random();
    vanished.url = tab.footage() / "Gone.mov";
    // 600/600 is one second, with frames of 1/25 second.
    vanished.duration = MediaTime{600, 600};
    vanished.frameDuration = MediaTime{1, 25};
    vanished.size = {160, 90};
    vanished.recipe = EditRecipe::initial();
    model.setRoll({tab.oneSecondClip("A001.mov"), vanished});
    model.setExportDirectory(tab.out());
    auto view = exportView(tab, model);
    ASSERT_TRUE(showAndActivate(view.get()));
    // Cards are created after the cells, so both are awaited. The size check comes first and
    // guards the index.
    ASSERT_TRUE(waitUntil([&] { return view->cells().size() == 2 && view->cells()[1]->card(); }));
    // The same card is read again after setRoll below, so the view must keep a clip's card while
    // its id stays the same.
    VideoExportClipPreview* present = view->cells()[0]->card();
    VideoExportClipPreview* gone = view->cells()[1]->card();
    const std::string goneKey = gone->key();
    ASSERT_TRUE(
        waitUntil([&] { return present->content() == VideoExportClipPreview::Content::still; }));
    ASSERT_TRUE(waitUntil([&] { return gone->content() == VideoExportClipPreview::Content::failed; }));
    // It keys on itself and tries once, whatever else the model publishes.
    VideoExportSettings settings = model.exportSettings();
    settings.suffix = "_Take";
    model.setExportSettings(settings);
    settleEvents();
    EXPECT_EQ(gone->key(), goneKey);
    // A second automatic attempt would raise this count even if it failed again.
    EXPECT_EQ(gone->loads(), 1);
    EXPECT_EQ(gone->content(), VideoExportClipPreview::Content::failed);
    EXPECT_TRUE(gone->retry()->isVisible());

    // An edit: the placeholder, then the new still.
    const std::string before = present->key();
    std::vector<VideoClip> roll = model.roll();
    // Only the recipe changes. The id stays, so this is an edit of the same clip and not a new
    // one.
    roll[0].recipe.state(ToolID::source)->values["exposure"] = 1.0;
    model.setRoll(roll);
    EXPECT_NE(present->key(), before);
    // The old still has to go as soon as the roll is set, before the new one is rendered.
    EXPECT_NE(present->content(), VideoExportClipPreview::Content::still);
    ASSERT_TRUE(
        waitUntil([&] { return present->content() == VideoExportClipPreview::Content::still; }));
}

TEST_F(ExportTab, ExportsCompleteInBothFormatsAndRevealExactlyTheWrittenMovies)
{
    exportsCompleteAndAreRevealed(*this, started());
}

TEST_F(ExportTab, ACancelledExportLeavesNoPartialMovieAndKeepsItsMessage)
{
    aCancelledExportLeavesNoFile(*this, started());
}

TEST_F(ExportTab, CardsFollowTheModelsKeysAndAVanishedFileFailsOnce)
{
    cardsFollowTheModelsKeys(*this, started());
}

} // namespace
