#include "tests/OrvelVideo/videomodel/workspace/ModelFixture.h"

using namespace orvel;
using namespace orvel::test;

namespace {

// Counts what the model asks of the preview renderers.
struct CountingPresets final : PresetPreviewService {
    void releaseMemory() override { ++released; }
    void clearCache() override { ++cleared; }
    void invalidate() override { ++invalidated; }
    // Atomic, so a call made on another thread can be counted while the test polls.
    std::atomic<int> released{0};
    std::atomic<int> cleared{0};
    std::atomic<int> invalidated{0};
};

struct ContactFrames : ModelFixture {
    ContactFrames()
    {
        configure = [this](VideoModel::Options& options) {
            // The options own the renderer; presets only points at it and is valid while that
            // owner lives. The static_cast holds because the object was created as a
            // CountingPresets just above.
            options.presetRenderer.reset(new CountingPresets());
            presets = static_cast<CountingPresets*>(options.presetRenderer.get());
        };
    }

    // Ten roll clips of a poster and seven contact frames of `frameCost`.
    std::vector<Uuid> tenClips(VideoModel& model, std::int64_t frameCost)
    {
        std::vector<VideoClip> roll;
        std::vector<Uuid> ids;
        for (int i = 0; i < 10; ++i) {
            // The 8 thumbnails are the poster plus seven contact frames, each costing frameCost.
            roll.push_back(fakeClip("/footage/" + std::to_string(i) + ".mov", 8, frameCost));
            ids.push_back(roll.back().id);
        }
        model.setRoll(roll);
        return ids;
    }

    static std::vector<bool> holding(const VideoModel& model)
    {
        std::vector<bool> out;
        // More than one thumbnail means the clip still has frames besides its poster.
        for (const auto& clip : model.roll())
            out.push_back(clip.thumbnails.size() > 1);
        return out;
    }

    // Null until the options callback has run, so it may be used only after started().
    CountingPresets* presets = nullptr;
};

TEST_F(ContactFrames, TheBudgetKeepsTheMostRecentClipsThatFit)
{
    VideoModel& model = started();
    struct Case {
        std::int64_t frameCost;
        int kept; // the most recent ones
    };
    // The limits are 9 slots and 67108864 bytes. At 1048576 a frame a clip costs 7340032, and nine
    // make 66060288, which fits. At 1200000 a clip costs 8400000: seven make 58800000, but eight
    // make 67200000 and go over.
    for (const Case& c : std::vector<Case>{{1024000, 9}, {1048576, 9}, {1200000, 7}}) {
        // A new roll for each case, so frames cut in the last round are back. The ids run from
        // oldest to newest.
        const auto ids = tenClips(model, c.frameCost);
        model.trimContactFrames(ids);
        const auto held = holding(model);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(held[i], i >= 10 - c.kept) << c.frameCost << " clip " << i;
        EXPECT_EQ(model.roll()[0].thumbnails.size(), 1u);
        if (!held[0]) {
            // The costs are cut along with the thumbnails, as lists of unequal length would make
            // the cost an estimate.
            EXPECT_EQ(model.roll()[0].thumbnailCosts.size(), 1u);
        }
    }
}

TEST_F(ContactFrames, AnOlderSmallerClipFitsWhereANewerLargerOneDoesNot)
{
    VideoModel& model = started();
    VideoClip small = fakeClip("/footage/small.mov", 8, 1000000); // 7 MB
    VideoClip huge = fakeClip("/footage/huge.mov", 8, 9000000);   // 63 MB
    VideoClip newest = fakeClip("/footage/new.mov", 8, 1000000);
    VideoClip poster = fakeClip("/footage/poster.mov", 1, 5);
    model.setRoll({small, huge, newest, poster});
    model.trimContactFrames({small.id, huge.id, newest.id, poster.id});
    // Going from the newest back, the 7 MB clip is kept, the 63 MB one would bring the sum to 70
    // MB and is passed over, and the older 7 MB clip still fits. The poster has no contact frames
    // to hold.
    EXPECT_EQ(holding(model), (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(model.roll()[3].thumbnailCosts.size(), 1u); // a poster is never changed
}

TEST_F(ContactFrames, CostsWithoutMeasuresAreEstimated)
{
    VideoClip measured = fakeClip("/a.mov", 8, 100);
    // The poster is not counted: seven frames at 100 each.
    EXPECT_EQ(VideoModel::contactCost(measured), 700);
    VideoClip mismatched = fakeClip("/b.mov", 8);
    // Three costs for eight thumbnails cannot be matched up, so each of the seven frames is taken
    // as 4096000.
    mismatched.thumbnailCosts = {1, 2, 3};
    EXPECT_EQ(VideoModel::contactCost(mismatched), 7 * 4096000);
    EXPECT_EQ(VideoModel::contactCost(fakeClip("/c.mov", 0)), 0);
    EXPECT_EQ(VideoModel::contactCost(fakeClip("/d.mov", 1)), 0);
}

TEST_F(ContactFrames, KeepingNothingCutsEveryClipBackAndRecencyFollowsTheRoll)
{
    VideoModel& model = started();
    const auto ids = tenClips(model, 1000);
    const Uuid stranger = Uuid::random();
    // The list is recorded as given, even an id that no roll clip has. Clip 4 is cut although
    // there is ample room, because it is not in the list.
    model.trimContactFrames({ids[3], stranger});
    EXPECT_EQ(model.contactRecency(), (std::vector<Uuid>{ids[3], stranger}));
    EXPECT_EQ(holding(model)[3], true);
    EXPECT_EQ(holding(model)[4], false);

    // An empty list keeps no frames but does not erase the recorded order; it only drops ids that
    // are not in the roll.
    model.trimContactFrames({});
    EXPECT_EQ(model.contactRecency(), std::vector<Uuid>{ids[3]}); // the stranger is gone
    for (bool held : holding(model))
        EXPECT_FALSE(held);
}

TEST_F(ContactFrames, PressureLowersTheBudgetAndReleasesOnce)
{
    VideoModel& model = started();
    tenClips(model, 1000);
    model.setPresetThumbs({{"x", std::make_shared<const Rgba8Image>()}});
    const Uuid generation = model.presetPreviewGeneration();

    model.memoryPressureChanged(true);
    // Two slots and a quarter of the usual bytes apply at once, while the renderers' release is
    // still pending.
    EXPECT_EQ(model.contactSlots(), 2);
    EXPECT_EQ(model.contactByteLimit(), 16777216);
    EXPECT_TRUE(model.memoryReleaseTask());
    for (bool held : holding(model))
        EXPECT_FALSE(held);
    // The previews shown go once the renderers have dropped theirs.
    EXPECT_EQ(presets->released, 0);
    EXPECT_EQ(model.presetThumbs().size(), 1u);

    model.memoryPressureChanged(false);
    EXPECT_EQ(model.contactSlots(), 9);
    // While the first release runs, a further warning is ignored and the limits stay at their
    // normal values.
    model.memoryPressureChanged(true); // a release still runs: nothing changes
    EXPECT_EQ(model.contactSlots(), 9);
    EXPECT_EQ(model.contactByteLimit(), 67108864);

    ASSERT_TRUE(waitFor([&] { return !model.memoryReleaseTask(); }));
    EXPECT_EQ(presets->released, 1);
    EXPECT_TRUE(model.presetThumbs().empty());
    EXPECT_NE(model.presetPreviewGeneration(), generation);
    // With the release finished, pressure takes effect again.
    model.memoryPressureChanged(true);
    EXPECT_EQ(model.contactSlots(), 2);
}

TEST_F(ContactFrames, ClearingIsRefusedWhileExporting)
{
    VideoModel& model = started();
    model.setPresetThumbs({{"x", std::make_shared<const Rgba8Image>()}});
    model.setExporting(true);
    // The outer optional tells whether the callback ran, the inner one holds the failure text,
    // empty on success.
    std::optional<std::optional<QString>> answer;
    model.clearPreviewCaches([&](std::optional<QString> failure) { answer = failure; });
    // Checked without waiting: the refusal is answered before the call returns.
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, QString("Wait for the export to finish before clearing previews."));
    EXPECT_EQ(model.presetThumbs().size(), 1u);
    EXPECT_EQ(presets->cleared, 0);

    model.setExporting(false);
    answer.reset();
    model.clearPreviewCaches([&](std::optional<QString> failure) { answer = failure; });
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
    EXPECT_TRUE(model.presetThumbs().empty());
    EXPECT_EQ(presets->cleared, 1);
}

} // namespace
