#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <deque>
#include <filesystem>
#include <optional>
#include <vector>

namespace orvel {

class VideoModelInterface;

// The files named after the first argument that is exactly "--open", each
// made absolute against the current folder, in command-line order; whatever
// follows the switch counts as a path. Empty when there is no switch or it
// is the last argument. Position 0 (the program) is never a path.
std::vector<std::filesystem::path> openArguments(const QStringList& arguments);

// Whether "--photos" comes before any "--open" (after it, it is a path).
bool photosArgument(const QStringList& arguments);

// Whether a file opens as a Film Roll document: its name ends exactly in
// ".orvelroll" (case-sensitive).
bool isFilmRollDocument(const std::filesystem::path& file);

// Hands files the application is asked to open (command line, drops, a
// second start) to the model, one request after another: the Film Roll
// documents of a request open first, one at a time, then its other files
// join the Film Roll in one load, in order. A step that starts a load waits
// for it to end before the next one runs, since a new load would cancel it.
class FileOpening : public QObject {
    Q_OBJECT
public:
    explicit FileOpening(VideoModelInterface& model, QObject* parent = nullptr);

    void open(const std::vector<std::filesystem::path>& files);

    // No step is waiting or queued.
    bool idle() const { return steps_.empty() && !waiting_; }

private:
    struct Step {
        std::optional<std::filesystem::path> document; // else: load `clips`
        std::vector<std::filesystem::path> clips;
    };

    void runSteps();
    void loadingChanged();

    QPointer<VideoModelInterface> model_;
    std::deque<Step> steps_;
    bool waiting_ = false;
};

} // namespace orvel
