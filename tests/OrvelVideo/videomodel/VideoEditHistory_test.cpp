/*
 * Replays short scripts of operations on a VideoEditHistory and compares the undo and redo lists
 * they leave. Snapshots stand for small integers: snapshot() makes one from a number and
 * numberOf() reads it back, so an expected step can be written as text such as A 0>1. One
 * parameterised test runs each script on a fresh history, checking undo and redo results on the
 * way and both lists at the end. Two further tests cover the state inside an open gesture and
 * snapshot equality.
 */
#include "OrvelVideo/videomodel/VideoEditHistory.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using orvel::Uuid;
using orvel::VideoClipEditState;
using orvel::VideoEditHistory;
using orvel::VideoEditSnapshot;

namespace {

// Snapshot number n: one clip whose exposure is n, so distinct numbers give
// distinct snapshots.
VideoEditSnapshot snapshot(int n)
{
    // The Uuid is the same for every n, so equal numbers give equal snapshots, which the cases
    // expecting no new step rely on.
    VideoEditSnapshot s;
    VideoClipEditState state;
    state.input.exposure = n / 100.0;
    s.clips.emplace(Uuid(Uuid::Bytes{1}), state);
    return s;
}

// Needs at least one clip, since begin() is dereferenced. Adding 0.5 makes the cast round instead
// of truncate: 29 / 100.0 * 100.0 comes out just under 29 and would be cut to 28. This works for
// numbers from zero up.
int numberOf(const VideoEditSnapshot& s)
{
    return static_cast<int>(s.clips.begin()->second.input.exposure * 100.0 + 0.5);
}

struct Op {
    enum Kind { record, begin, end, undo, redo, clear } kind;
    // For record, a is the number before and b the one after; begin and end use a alone.
    int a = 0;
    int b = 0;
    std::string name = {};
    std::optional<int> returns = {}; // what undo or redo hands back; none for nothing
};

Op record(int before, int after, std::string name)
{
    return {Op::record, before, after, std::move(name)};
}
Op begin(int at)
{
    return {Op::begin, at};
}
Op end(int at)
{
    return {Op::end, at};
}
Op undo(std::optional<int> returns)
{
    return {Op::undo, 0, 0, {}, returns};
}
Op redo(std::optional<int> returns)
{
    return {Op::redo, 0, 0, {}, returns};
}
Op clear()
{
    return {Op::clear};
}

// An entry as "name before>after".
std::vector<std::string> describe(const std::vector<VideoEditHistory::Entry>& entries)
{
    std::vector<std::string> out;
    for (const auto& entry : entries)
        out.push_back(entry.name + " " + std::to_string(numberOf(entry.before)) + ">" +
                      std::to_string(numberOf(entry.after)));
    return out;
}

struct HistoryCase {
    const char* what;
    std::vector<Op> ops;
    // Both lists are in stored order, with the entry that the next undo or redo takes at the back.
    std::vector<std::string> undoList;
    std::vector<std::string> redoList;
};

std::vector<Op> distinctChanges(int count)
{
    std::vector<Op> ops;
    for (int i = 0; i < count; ++i)
        ops.push_back(record(i, i + 1, "Step " + std::to_string(i + 1)));
    return ops;
}

// Both ends are included. After 101 changes the range 2 to 101 runs from Step 2 1>2 to Step 101
// 100>101, so only Step 1 has dropped out.
std::vector<std::string> distinctEntries(int first, int last)
{
    std::vector<std::string> out;
    for (int i = first; i <= last; ++i)
        out.push_back("Step " + std::to_string(i) + " " + std::to_string(i - 1) + ">" + std::to_string(i));
    return out;
}

std::vector<Op> drag()
{
    // The undone Vignette step leaves an entry to redo, so the empty redo list expected afterwards
    // also shows that the drag discards it. The records then run from 0>1 to 19>20, the last one
    // named Tint.
    std::vector<Op> ops{record(90, 91, "Vignette"), undo(90), begin(0)};
    for (int i = 0; i < 20; ++i)
        ops.push_back(record(i, i + 1, i < 19 ? "Exposure" : "Tint"));
    ops.push_back(end(20));
    return ops;
}

class HistoryCases : public testing::TestWithParam<HistoryCase> {};

TEST_P(HistoryCases, LeavesTheStepsExpected)
{
    const auto& c = GetParam();
    VideoEditHistory history;
    for (std::size_t index = 0; index < c.ops.size(); ++index) {
        const Op& op = c.ops[index];
        switch (op.kind) {
        case Op::record:
            history.record(snapshot(op.a), snapshot(op.b), op.name);
            break;
        case Op::begin:
            history.begin(snapshot(op.a));
            break;
        case Op::end:
            history.end(snapshot(op.a));
            break;
        case Op::clear:
            history.clear();
            break;
        case Op::undo:
        case Op::redo: {
            const auto back = op.kind == Op::undo ? history.undo() : history.redo();
            // A mismatch ends the test here, so op.returns is sure to hold a value when it is
            // dereferenced below.
            ASSERT_EQ(back.has_value(), op.returns.has_value()) << c.what << ", operation " << index;
            if (back) {
                EXPECT_EQ(numberOf(*back), *op.returns) << c.what << ", operation " << index;
            }
            break;
        }
        }
    }
    EXPECT_EQ(describe(history.undoEntries), c.undoList) << c.what;
    EXPECT_EQ(describe(history.redoEntries), c.redoList) << c.what;
    EXPECT_FALSE(history.gestureStart) << c.what;
    // The expected name is the last entry cut at its last space, because names contain spaces too:
    // Step 101 100>101 gives Step 101.
    EXPECT_EQ(history.undoName(),
              c.undoList.empty() ? std::nullopt
                                 : std::optional(c.undoList.back().substr(0, c.undoList.back().rfind(' '))));
    EXPECT_EQ(history.redoName(),
              c.redoList.empty() ? std::nullopt
                                 : std::optional(c.redoList.back().substr(0, c.redoList.back().rfind(' '))));
}

// Test names carry only the index, as GoogleTest allows no spaces in them; the description appears
// in failure messages. The second-begin case records no change, so its step gets the name
// Adjustment.
INSTANTIATE_TEST_SUITE_P(
    Sequences, HistoryCases,
    testing::Values(
        HistoryCase{"a fresh history", {undo(std::nullopt), redo(std::nullopt), end(3)}, {}, {}},
        HistoryCase{"101 changes keep the last 100", distinctChanges(101), distinctEntries(2, 101), {}},
        HistoryCase{
            "equal snapshots keep redo", {record(0, 1, "A"), undo(0), record(5, 5, "B")}, {}, {"A 0>1"}},
        HistoryCase{"a twenty-step drag is one step named after its last change", drag(), {"Tint 0>20"}, {}},
        HistoryCase{"a drag back to its start leaves none",
                    {begin(0), record(0, 1, "Grain"), record(1, 0, "Grain"), end(0)},
                    {},
                    {}},
        HistoryCase{
            "a second begin keeps the first start", {begin(0), begin(3), end(5)}, {"Adjustment 0>5"}, {}},
        HistoryCase{"a gesture without changes keeps an earlier gesture's name",
                    {begin(0), record(0, 1, "Grain"), end(1), begin(1), end(2)},
                    {"Grain 0>1", "Grain 1>2"},
                    {}},
        HistoryCase{"clear forgets the gesture but keeps its name",
                    {begin(0), record(0, 1, "Halation"), clear(), end(4), begin(1), end(2)},
                    {"Halation 1>2"},
                    {}},
        HistoryCase{"a change after undo ends redo",
                    {record(0, 1, "A"), record(1, 2, "B"), undo(1), record(1, 3, "C")},
                    {"A 0>1", "C 1>3"},
                    {}},
        HistoryCase{"a change inside a gesture ends redo",
                    {record(0, 1, "A"), undo(0), begin(0), record(0, 2, "Bloom"), end(2)},
                    {"Bloom 0>2"},
                    {}},
        HistoryCase{
            "undo then redo restores both lists",
            {record(0, 1, "A"), record(1, 2, "B"), undo(1), undo(0), redo(1), redo(2), redo(std::nullopt)},
            {"A 0>1", "B 1>2"},
            {}},
        HistoryCase{"undo past the start", {record(0, 1, "A"), undo(0), undo(std::nullopt)}, {}, {"A 0>1"}}),
    [](const testing::TestParamInfo<HistoryCase>& info) { return "case" + std::to_string(info.index); });

// Inside a gesture record() leaves only its name behind: the start stays at 0 although the change
// went to 1.
TEST(VideoEditHistory, AGestureRecordsNothingUntilItEnds)
{
    VideoEditHistory history;
    history.begin(snapshot(0));
    history.record(snapshot(0), snapshot(1), "Bloom");
    EXPECT_TRUE(history.undoEntries.empty());
    ASSERT_TRUE(history.gestureStart);
    EXPECT_EQ(numberOf(*history.gestureStart), 0);
    EXPECT_EQ(history.gestureName, "Bloom");
}

// Both snapshots hold the same clips, inserted in opposite order. Each later copy of b differs in
// one part only, so a comparison that skipped the preset, the active clip or the recipes would
// fail.
TEST(VideoEditHistory, SnapshotsCompareByContentNotByOrder)
{
    const Uuid first(Uuid::Bytes{1});
    const Uuid second(Uuid::Bytes{2});
    VideoClipEditState warm;
    warm.input.temperature = 20;
    VideoEditSnapshot a;
    a.clips.emplace(first, VideoClipEditState{});
    a.clips.emplace(second, warm);
    a.activeID = first;
    a.selectedPreset = "look-1";
    VideoEditSnapshot b;
    b.clips.emplace(second, warm);
    b.clips.emplace(first, VideoClipEditState{});
    b.activeID = first;
    b.selectedPreset = "look-1";
    EXPECT_EQ(a, b);

    VideoEditSnapshot otherPreset = b;
    otherPreset.selectedPreset = "look-2";
    EXPECT_NE(a, otherPreset);
    VideoEditSnapshot noActive = b;
    noActive.activeID.reset();
    EXPECT_NE(a, noActive);
    VideoEditSnapshot otherRecipe = b;
    otherRecipe.clips[first].recipe.tools["grain"].enabled = true;
    EXPECT_NE(a, otherRecipe);
}

} // namespace
