// The player on a real sound server: a PulseAudio server of its own with a
// null sink, under a private runtime folder, so the system's output is used
// as on a desktop without touching any sound device.
#include "OrvelVideo/player/RollPlayer.h"
#include "tests/OrvelVideo/player/PlayerRig.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace orvel;
using namespace orvel::test;
namespace fs = std::filesystem;

namespace {

class NullSinkServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString server = QStandardPaths::findExecutable("pulseaudio");
        if (server.isEmpty())
            GTEST_SKIP() << "pulseaudio is not installed (scripts/install-deps.sh installs it)";
        fs::permissions(runtime.path(), fs::perms::owner_all, fs::perm_options::replace);
        const std::string folder = runtime.path().string();
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        setenv("HOME", folder.c_str(), 1);
        setenv("PULSE_SERVER", ("unix:" + folder + "/pulse/native").c_str(), 1);
        application();
        process.setProgram(server);
        process.setArguments({"-n", "--daemonize=no", "--exit-idle-time=-1", "--load=module-null-sink",
                              "--load=module-native-protocol-unix auth-anonymous=1"});
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
        ASSERT_TRUE(process.waitForStarted(-1));
        waitFor([&] { return fs::exists(runtime.path() / "pulse" / "native"); });
        // A fresh null sink renders its first block of two seconds before
        // it takes more: play silence until it does, as a running desktop
        // server would.
        auto sink = makeSystemAudioSink();
        ASSERT_TRUE(sink->start());
        std::vector<std::int16_t> silence(2 * PlaybackAudioSink::sampleRate);
        sink->write(silence.data(), PlaybackAudioSink::sampleRate);
        waitFor([&] { return sink->framesFree() > 0; });
    }
    void TearDown() override
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000))
                process.kill();
            process.waitForFinished(2000);
        }
    }

    TempDir runtime;
    TempDir movies;
    QProcess process;
};

TEST_F(NullSinkServerTest, TheSoundOfTheRollDrivesThePicture)
{
    VideoThumbnailCache cache(movies / "cache");
    TestMovieSpec spec;
    spec.width = 64;
    spec.height = 36;
    spec.frameCount = 25;
    spec.audioDuration = 1.0;
    writeTestMovie(movies / "sound.mp4", spec);
    const auto roll = VideoCompositionBuilder::make(
        {VideoClip::inspect(movies / "sound.mp4", 1, {}, {&cache, {}})}, 1, std::nullopt, true);

    RollPlayer::Options options;
    options.compositor.watchMemoryPressure = false;
    options.compositor.checkBudget = [] {};
    options.compositor.renderer = [] { return std::make_unique<GreyRenderer>(); };
    RollPlayer player(options);
    Watch watch(player);
    player.replaceCurrentItem(
        std::make_shared<RollPlayerItem>(std::make_shared<RollTimeline>(roll.asset), roll.composition));
    waitFor([&] { return !watch.shown.empty(); });
    watch.clear();
    player.play();
    bool sounded = false;
    waitFor([&] {
        sounded = sounded || player.playsSound();
        return watch.ends > 0;
    });
    // How many frames a busy machine shows at real time varies; which frames
    // and in what order does not.
    EXPECT_TRUE(sounded) << "the null sink was not used";
    EXPECT_TRUE(watch.failures.empty());
    EXPECT_EQ(watch.ends, 1);
    EXPECT_TRUE(std::is_sorted(watch.times.begin(), watch.times.end()));
    for (std::size_t i = 0; i < watch.shown.size(); ++i) {
        EXPECT_EQ(shownIndex(watch.shown[i]), std::min(24, int(std::floor(watch.shown[i].time * 25 + 1e-9)))) << i;
        if (i > 0) {
            EXPECT_GT(watch.shown[i].time, watch.shown[i - 1].time) << i;
        }
    }
    // The end shows the last frame, drawn for it when it was not on the
    // screen.
    waitFor([&] {
        const auto state = player.pipelineState();
        return state.waiting && state.underWay == 0 && state.arriving == 0;
    });
    EXPECT_EQ(shownIndex(*player.shownFrame()), 24);
}

} // namespace
