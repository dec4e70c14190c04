#pragma once

#include "OrvelCore/services/SerialIOWorker.h"
#include "OrvelVideo/preferences/VideoPreferences.h"
#include "OrvelVideo/videomodel/VideoDocument.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvel {

// The JSON forms the workspace writes. Values of other types are written
// through their own to_json.
inline nlohmann::json snapshotJson(const VideoPreferences& preferences)
{
    return encodeVideoPreferences(preferences);
}
inline nlohmann::json snapshotJson(const SavedVideoRoll& roll)
{
    return encodeSavedVideoRoll(roll);
}
inline nlohmann::json snapshotJson(const std::vector<VideoLook>& looks)
{
    return encodeVideoLooks(looks);
}
template <class Value> nlohmann::json snapshotJson(const Value& value)
{
    return nlohmann::json(value);
}

// The one writer of every JSON file of the video workspace, and the flush the
// application awaits when it quits. The workspace model owns one and calls
// it on the GUI thread.
//
// Writes run one at a time in the order they were asked for on the worker
// "com.orvel.video.persistence" (utility priority): each creates the file's
// folder, encodes the value as compact JSON with sorted keys and replaces the
// file atomically, so once the worker is idle every path holds the last value
// written to it. A failure leaves the old file as it was and is handed to
// `failed` on the owner's (GUI) thread, unless the owner is gone by then.
class WorkspacePersistence {
public:
    using FailureHandler = std::function<void(const std::string& message)>;

    static constexpr const char* workerLabel = "com.orvel.video.persistence";
    static constexpr const char* sessionFileName = "LastRoll.orvelroll";
    // The autosaved roll of the run before this one (see persist).
    static constexpr const char* previousSessionFileName = "LastRoll-previous.orvelroll";
    static constexpr const char* looksFileName = "VideoLooks.json";

    // `owner` lives on the GUI thread; `failed` is only called while it
    // exists. Both may be empty (failures are then dropped).
    WorkspacePersistence(QObject* owner, FailureHandler failed);
    ~WorkspacePersistence();
    WorkspacePersistence(const WorkspacePersistence&) = delete;
    WorkspacePersistence& operator=(const WorkspacePersistence&) = delete;

    // The autosaved roll: the data directory (worked out on each call) with
    // "LastRoll.orvelroll".
    static std::filesystem::path sessionURL();
    // The data directory with "LastRoll-previous.orvelroll".
    static std::filesystem::path previousSessionURL();
    // The data directory's "Settings.json" and "VideoLooks.json".
    static std::filesystem::path preferencesURL();
    static std::filesystem::path looksURL();

    SerialIOWorker& worker() { return *worker_; }

    // Returns at once. The value is copied here, so later changes of the
    // caller's state do not reach the file; encoding and writing happen on the
    // worker.
    template <class Value> void writeSnapshot(Value value, std::filesystem::path url)
    {
        enqueueWrite([value = std::move(value)] { return snapshotJson(value).dump(); }, std::move(url));
    }

    // The autosave: the preferences (when given) to "Settings.json", then the
    // roll (none for an empty roll, whose previous file stays) to
    // sessionURL(). Before the first roll it writes, the file found there
    // (the last run's roll) is copied once to previousSessionURL(), so the
    // first edit of a run never loses it.
    void persist(const std::optional<VideoPreferences>& preferences,
                 const std::optional<SavedVideoRoll>& roll);

    // What the quit flush needs of the model, asked on the GUI thread when
    // its step comes.
    struct FlushPlan {
        // The start-up task and the look import in progress; none when not set.
        std::function<std::optional<QFuture<void>>()> startUp;
        std::function<std::optional<QFuture<void>>()> lookImport;
        // Cancels the pending debounced writes, which the flush replaces.
        std::function<void()> cancelPending;
        // The current preference record and roll (none for an empty roll).
        std::function<VideoPreferences()> preferences;
        std::function<std::optional<SavedVideoRoll>()> roll;
    };

    // The quit flush, started on the GUI thread; returns at once. In order:
    // waits for the start-up, then for a look import, however long each
    // takes (the settings are written only once the stored ones have been
    // applied, and a save is never dropped); cancels the pending writes;
    // persists; and calls `done` once every write asked for before has
    // reached the disk.
    // `done` runs on the worker's thread (or the GUI thread when the
    // persistence is gone first).
    void flush(FlushPlan plan, std::function<void()> done);

private:
    void enqueueWrite(std::function<std::string()> encode, std::filesystem::path url);
    void enqueueFailable(std::function<void()> job);
    void keepPreviousSession();

    QPointer<QObject> owner_;
    std::shared_ptr<FailureHandler> failed_;
    std::unique_ptr<SerialIOWorker> worker_;
    bool previousSessionKept_ = false;
    // Tells flush steps still waiting on the GUI thread that this is gone.
    std::shared_ptr<bool> alive_;
};

} // namespace orvel
