/*
 * Keeps one footage load running at a time and gathers what its movies were read as. Starting a
 * load cancels the running one and hands back a fresh task; the inspection then answers from the
 * clips it was told it knows, and turns its results into a refreshed roll or a short text. Clips
 * are matched by file path, never by id.
 */
#include "OrvelVideo/videomodel/VideoFootageLoad.h"

#include <QStringList>

namespace orvel {

ModelTaskHandle VideoFootageLoad::replace(FootageLoadKind kind, bool& replacedWatch)
{
    replacedWatch = false;
    if (running()) {
        // kind_ still describes the running load here, so it has to be read before the new kind
        // overwrites it. A finished load leaves the flag false.
        replacedWatch = kind_ == FootageLoadKind::watcher;
        task_->cancel();
    }
    auto task = std::make_shared<ModelTask>();
    task_ = task;
    kind_ = kind;
    return task;
}

void VideoFootageInspection::know(const std::vector<VideoClip>& files, const std::vector<VideoClip>& roll)
{
    for (const VideoClip& clip : files)
        known.insert_or_assign(clip.url, clip);
    // Second on purpose: insert_or_assign lets the later clip overwrite the one from the files
    // list at the same path.
    for (const VideoClip& clip : roll)
        known.insert_or_assign(clip.url, clip);
}

std::optional<VideoClip> VideoFootageInspection::knownClip(const std::filesystem::path& url) const
{
    if (const auto found = known.find(url); found != known.end())
        return found->second;
    return std::nullopt;
}

std::optional<std::vector<VideoClip>>
VideoFootageInspection::refreshedRoll(const std::vector<VideoClip>& roll) const
{
    // The pointers lead into results, which must not change while this map is in use.
    std::map<std::filesystem::path, const VideoClip*> byURL;
    for (const VideoClip& clip : results)
        byURL.insert_or_assign(clip.url, &clip);

    // A file may stand in the roll more than once, and the document of that
    // roll needs distinct ids.
    std::vector<VideoClip> refreshed = roll;
    bool changedOnDisk = false;
    for (VideoClip& entry : refreshed) {
        const auto found = byURL.find(entry.url);
        if (found == byURL.end() || found->second->sourceStamp == entry.sourceStamp)
            continue;
        VideoClip fresh = *found->second;
        // Everything else comes from the new reading, the stamp included, so running the refreshed
        // roll through the same results again yields none.
        fresh.id = entry.id;
        fresh.recipe = entry.recipe;
        fresh.input = entry.input;
        entry = std::move(fresh);
        changedOnDisk = true;
    }
    if (!changedOnDisk)
        return std::nullopt;
    return refreshed;
}

std::set<Uuid> VideoFootageInspection::resultIDs() const
{
    std::set<Uuid> ids;
    for (const VideoClip& clip : results)
        ids.insert(clip.id);
    return ids;
}

QString VideoFootageInspection::summary() const
{
    QString text = QStringLiteral("%1 clips").arg(results.size());
    if (!failures.empty())
        text += QStringLiteral(" \u00B7 %1 could not be read").arg(failures.size());
    return text;
}

QString VideoFootageInspection::failureText() const
{
    QStringList lines(failures.begin(), failures.end());
    return lines.join(QLatin1Char('\n'));
}

} // namespace orvel
