// The Films player area on the roll player, whose renderer takes a while to
// make: the player's own word on it shows in the corner until it draws.
#include "OrvelVideo/editorkit/VideoWidgets.h"
#include "OrvelVideo/player/RollPlayer.h"
#include "OrvelVideo/videoui/VideoFilmsWorkspace.h"
#include "OrvelVideo/videoui/VideoPlayerSurface.h"
#include "tests/OrvelVideo/player/TestPlayerClock.h"
#include "tests/OrvelVideo/videoui/window/VideoWindowFixture.h"

#include <QLabel>

using namespace orvel;
using namespace orvel::test;

namespace {

// A flat mid grey, once its making has cost a second of the test's clock.
struct FlatRenderer final : CompositorRenderer {
    void render(const Frame&, ComposedVideoFrame& target) override
    {
        target.pixels.assign(target.width * target.height * 4, std::byte{128});
    }
};

struct FilmsPlayerTest : VideoWindowFixture {
    FilmsPlayerTest()
    {
        auto themed = configure;
        configure = [this, themed](VideoModel::Options& options) {
            themed(options);
            RollPlayer::Options playerOptions;
            playerOptions.compositor.watchMemoryPressure = false;
            playerOptions.compositor.checkBudget = [] {};
            playerOptions.compositor.renderer = [this] {
                costs.take(1.0);
                return std::make_unique<FlatRenderer>();
            };
            playerOptions.audioSink = [] { return nullptr; };
            playerOptions.steadyClock = playerClock;
            auto made = std::make_unique<RollPlayer>(playerOptions);
            roll = made.get();
            options.player = std::move(made);
        };
    }
    ~FilmsPlayerTest() override
    {
        costs.close();
        view.reset();
    }

    std::shared_ptr<TestPlayerClock> playerClock = std::make_shared<TestPlayerClock>();
    TestTimeCosts costs{*playerClock};
    RollPlayer* roll = nullptr;
};

TEST_F(FilmsPlayerTest, TheOverlaySaysTheFilmLookIsPreparedUntilThePlayerDraws)
{
    using namespace std::chrono_literals;
    // The window of the footage folder, its model previewing.
    writeFootage();
    started(true);
    model->loadFolder(footage());
    ASSERT_TRUE(loaded());
    view = std::make_unique<VideoView>(*model);
    view->resize(1440, 920);
    view->setWindowTitle("Orvel Video");
    ASSERT_TRUE(showAndActivate(view.get()));
    VideoView& window = *view;
    VideoPlayerArea& area = *window.films()->playerArea();
    model->setSelectedFiles({file("a.mov").id});
    model->editSelection();
    ASSERT_EQ(model->tab(), "Films");

    // The composition is built (the model's waits pass on its clock) and the
    // player asks for its first frame: the renderer is being made.
    PlayerDriver::pump([&] {
        clock->advance(10ms);
        return costs.held() && area.preparingOverlay()->isVisible() && !model->preparing();
    });
    EXPECT_EQ(area.preparingText()->text(), "Preparing the film look…");
    EXPECT_TRUE(area.poster()->isVisible());
    const QPoint corner = area.preparingOverlay()->mapTo(&window, area.preparingOverlay()->rect().center());
    QWidget* under = window.childAt(corner);
    EXPECT_TRUE(under == static_cast<QWidget*>(area.surface()) || area.surface()->isAncestorOf(under));
    screenshot(&window, "video-films-preparing-look");

    // A second later it is made; the first frame shows and the words go.
    PlayerDriver drive(*roll, *playerClock, &costs);
    ASSERT_TRUE(drive.until([&] { return roll->isReadyForDisplay(); }, 2.0));
    PlayerDriver::pump([&] { return !area.preparingOverlay()->isVisible() && !area.poster()->isVisible(); });
    EXPECT_TRUE(roll->status().isEmpty());
    PlayerDriver::pump([&] { return area.surface()->video()->paintedSequence() > 0; });
    screenshot(&window, "video-films-first-frame");
}

} // namespace
