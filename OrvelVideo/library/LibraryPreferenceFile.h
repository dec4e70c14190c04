#pragma once

#include "OrvelVideo/library/LibraryRecords.h"

#include <QPointer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QObject;

namespace orvel {

class ModelClock;
class ModelTimer;
class SerialIOWorker;

// The library's settings file: read once at start, written a while after
// the last change on a worker of its own. A file found unreadable at start
// is set aside before the first write replaces it. GUI thread only.
class LibraryPreferenceFile {
public:
    // `onWriteFailure` runs on the GUI thread, while `owner` lives, with why
    // a write failed.
    LibraryPreferenceFile(QObject& owner, std::filesystem::path url, std::shared_ptr<ModelClock> clock,
                          std::function<void(const std::string&)> onWriteFailure);
    ~LibraryPreferenceFile();

    const std::filesystem::path& url() const { return url_; }
    // Reads the file and, when it was read, gives what it holds to `apply`;
    // changes made meanwhile schedule no write.
    void read(const std::function<void(const LibraryPreferences&)>& apply);
    bool isReading() const { return reading_; }
    // Writes `snapshot` once `delay` has passed without another; nothing
    // while the file is read.
    void schedule(LibraryPreferences snapshot, std::chrono::milliseconds delay);
    // Writes a scheduled change now and waits until every write is on disk.
    void flush();

private:
    void writeScheduled();

    QObject& owner_;
    std::filesystem::path url_;
    std::shared_ptr<ModelClock> clock_;
    std::function<void(const std::string&)> onWriteFailure_;
    bool reading_ = false;
    bool setAside_ = false;
    std::optional<LibraryPreferences> scheduled_;
    std::shared_ptr<ModelTimer> timer_; // the scheduled write, while armed
    std::unique_ptr<SerialIOWorker> worker_;
};

} // namespace orvel
