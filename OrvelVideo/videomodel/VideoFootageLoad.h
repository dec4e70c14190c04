#pragma once

// moc cannot read <compare>, which the clip records need.
#ifndef Q_MOC_RUN
#include "OrvelCore/support/Uuid.h"
#include "OrvelVideo/media/VideoClip.h"
#include "OrvelVideo/videomodel/ModelTask.h"
#endif

#include <QString>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace orvel {

// Who started a footage load: the user (an import, a folder chosen or
// refreshed, a document opened) or the folder watch.
enum class FootageLoadKind { user, watcher };

// The one footage load that runs at a time: a folder listing, an import or
// a document being opened. A new one cancels the one it replaces. GUI
// thread only.
class VideoFootageLoad {
public:
    // A new load of `kind` in place of the running one, which is cancelled.
    // `replacedWatch` tells whether that was a folder-watch refresh, which
    // still owes the folder's change a listing.
    ModelTaskHandle replace(FootageLoadKind kind, bool& replacedWatch);

    const ModelTaskHandle& task() const { return task_; }
    // A load has started and not finished.
    bool running() const { return task_ && !task_->isFinished(); }
    void cancel()
    {
        if (task_)
            task_->cancel();
    }

private:
    ModelTaskHandle task_;
    FootageLoadKind kind_ = FootageLoadKind::user;
};

// The movies of one load read one after the other: what each became, the
// files that could not be read, and when progress was last shown.
struct VideoFootageInspection {
    ModelTaskHandle task;
    std::vector<std::filesystem::path> urls;
    bool appendToRoll = false;
    // The files list keeps what it shows until the whole listing is read.
    bool preserve = false;
    FootageLoadKind kind = FootageLoadKind::user;
    // The clips read before by file: one whose file is unchanged is taken
    // as it is, keeping its id, recipe and input.
    std::map<std::filesystem::path, VideoClip> known;
    std::vector<VideoClip> results;
    std::vector<QString> failures;
    std::size_t next = 0;
    std::chrono::milliseconds lastPublish{0};

    // The files listed and the roll, the roll's entries taking precedence.
    void know(const std::vector<VideoClip>& files, const std::vector<VideoClip>& roll);
    std::optional<VideoClip> knownClip(const std::filesystem::path& url) const;
    bool done() const { return next == urls.size(); }
    // Progress is shown for the first movie and then at most once an interval.
    bool showsProgress(std::chrono::milliseconds now, std::chrono::milliseconds interval) const
    {
        return next == 0 || now - lastPublish >= interval;
    }
    // The roll with every entry whose file changed taking the new reading,
    // or none when none did. Each entry keeps its own id, recipe and input.
    std::optional<std::vector<VideoClip>> refreshedRoll(const std::vector<VideoClip>& roll) const;
    std::set<Uuid> resultIDs() const;
    // "<n> clips", with how many could not be read.
    QString summary() const;
    // The failure lines, one a line.
    QString failureText() const;
};

} // namespace orvel
