#pragma once

#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/support/Uuid.h"
#include "OrvelVideo/media/VideoInputSettings.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvel {

// The corrections of one roll clip.
struct VideoClipEditState {
    EditRecipe recipe;
    VideoInputSettings input;

    bool operator==(const VideoClipEditState&) const = default;
};

// The corrections of every roll clip at one moment, by clip id, with the clip
// being corrected and the preset or look last applied. Membership and order
// of the roll are not part of it.
struct VideoEditSnapshot {
    std::map<Uuid, VideoClipEditState> clips;
    std::optional<Uuid> activeID;
    std::string selectedPreset;

    bool operator==(const VideoEditSnapshot&) const = default;
};

// Undo and redo of the roll's corrections: pairs of snapshots taken before
// and after each change, at most `limit` of them. A slider drag (a gesture
// between begin() and end()) becomes one step. Knows nothing of clips or
// views; it stores, compares and hands back snapshots.
struct VideoEditHistory {
    struct Entry {
        VideoEditSnapshot before;
        VideoEditSnapshot after;
        std::string name; // what the step did; the menu titles are made from it
    };

    static constexpr std::size_t limit = 100;

    std::vector<Entry> undoEntries; // oldest first
    std::vector<Entry> redoEntries; // the next one to redo last
    std::optional<VideoEditSnapshot> gestureStart;
    // The name of the step the open gesture makes: the last change recorded
    // during a gesture. Never reset.
    std::string gestureName = "Adjustment";

    std::optional<std::string> undoName() const;
    std::optional<std::string> redoName() const;

    // Opens a gesture; an open one keeps its start.
    void begin(const VideoEditSnapshot& snapshot);
    // Records one change. Equal snapshots change nothing (redo is kept); else
    // redo is emptied and, outside a gesture, a step is appended (the oldest
    // dropped beyond the limit); inside one, only the gesture's name changes.
    void record(const VideoEditSnapshot& before, const VideoEditSnapshot& after, const std::string& name);
    // Closes an open gesture, recording the change from its start to
    // `snapshot` under the gesture's name; nothing without a gesture.
    void end(const VideoEditSnapshot& snapshot);

    // The snapshot to go back to, or none. Callers close a gesture first.
    std::optional<VideoEditSnapshot> undo();
    std::optional<VideoEditSnapshot> redo();

    // Forgets the steps and any open gesture; the gesture's name stays.
    void clear();
};

} // namespace orvel
