// The Films tab's scopes panel on the workspace model's live monitor.
#include "OrvelVideo/player/VideoHistogramMonitor.h"
#include "OrvelVideo/videoui/VideoFilmsWorkspace.h"
#include "OrvelVideo/videoui/VideoHistogramPanel.h"
#include "tests/OrvelVideo/videoui/window/VideoWindowFixture.h"

#include <QToolButton>
#include <gtest/gtest.h>

using namespace orvel;
using namespace orvel::test;

namespace {

// The fixture's configure function is replaced in the constructor, before a test's open() starts
// the model.
struct ScopesPlaceTest : VideoWindowFixture {
    ScopesPlaceTest()
    {
        // The capture copies the base function before the assignment replaces it, so the preset
        // renderer and film entries are still filled in first. Reading the member when called
        // would make the function call itself.
        configure = [films = configure](VideoModel::Options& options) {
            films(options);
            options.histogramMonitor = std::make_unique<LiveVideoHistogramMonitor>();
        };
    }
};

TEST_F(ScopesPlaceTest, TheScopesPanelShowsTheModelsMonitorAndItsCloseButtonHidesIt)
{
    VideoView& window = open(false);
    model->setTab("Films");
    auto* panel = qobject_cast<VideoHistogramPanel*>(window.films()->scopesPlace());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->size(), QSize(270, 144));
    EXPECT_TRUE(panel->isVisible());
    // The display link follows the panel's visibility: linked while shown, unlinked once the hide
    // button is clicked.
    EXPECT_TRUE(dynamic_cast<LiveVideoHistogramMonitor&>(model->histogramMonitor()).displayLinked());
    QTest::mouseClick(panel->hideButton(), Qt::LeftButton);
    EXPECT_FALSE(model->showHistogram());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(dynamic_cast<LiveVideoHistogramMonitor&>(model->histogramMonitor()).displayLinked());
}

} // namespace
