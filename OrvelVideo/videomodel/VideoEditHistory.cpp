/*
 * Keeps undo and redo as two stacks whose backs are the next steps to take, an entry moving from
 * one to the other as it is undone or redone. While gestureStart is set, record() adds no entry;
 * end() then records the whole gesture as one.
 */
#include "OrvelVideo/videomodel/VideoEditHistory.h"

#include <iterator>
#include <utility>

namespace orvel {

std::optional<std::string> VideoEditHistory::undoName() const
{
    if (undoEntries.empty())
        return std::nullopt;
    return undoEntries.back().name;
}

std::optional<std::string> VideoEditHistory::redoName() const
{
    if (redoEntries.empty())
        return std::nullopt;
    return redoEntries.back().name;
}

void VideoEditHistory::begin(const VideoEditSnapshot& snapshot)
{
    if (!gestureStart)
        gestureStart = snapshot;
}

void VideoEditHistory::record(const VideoEditSnapshot& before, const VideoEditSnapshot& after,
                              const std::string& name)
{
    if (before == after)
        return;
    redoEntries.clear();
    if (gestureStart) {
        gestureName = name;
        return;
    }
    undoEntries.push_back(Entry{before, after, name});
    // Drops from the front, where the oldest steps are: with 101 entries, one goes.
    if (undoEntries.size() > limit)
        undoEntries.erase(undoEntries.begin(),
                          undoEntries.begin() + static_cast<std::ptrdiff_t>(undoEntries.size() - limit));
}

void VideoEditHistory::end(const VideoEditSnapshot& snapshot)
{
    if (!gestureStart)
        return;
    VideoEditSnapshot start = std::move(*gestureStart);
    // The gesture must be closed before record() runs, or record() would only store the name and
    // append no step.
    gestureStart.reset();
    const std::string name = gestureName;
    record(start, snapshot, name);
}

std::optional<VideoEditSnapshot> VideoEditHistory::undo()
{
    if (undoEntries.empty())
        return std::nullopt;
    redoEntries.push_back(std::move(undoEntries.back()));
    undoEntries.pop_back();
    // The entry now lives in redoEntries, so its snapshot is read there; redo() mirrors this with
    // `after`.
    return redoEntries.back().before;
}

std::optional<VideoEditSnapshot> VideoEditHistory::redo()
{
    if (redoEntries.empty())
        return std::nullopt;
    undoEntries.push_back(std::move(redoEntries.back()));
    redoEntries.pop_back();
    return undoEntries.back().after;
}

void VideoEditHistory::clear()
{
    undoEntries.clear();
    redoEntries.clear();
    gestureStart.reset();
}

} // namespace orvel
