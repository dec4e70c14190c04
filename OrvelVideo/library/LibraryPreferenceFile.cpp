/*
 * Loads the library settings and writes them back after a delay, away from the calling thread. A
 * scheduled snapshot waits on a timer that each new one restarts; when it fires, or on a flush,
 * the snapshot is encoded and queued on a serial worker. The state found by reading decides
 * whether the first write moves the old file aside, so reading has to come before the first write.
 */
#include "OrvelVideo/library/LibraryPreferenceFile.h"

#include "OrvelCore/services/SerialIOWorker.h"
#include "OrvelCore/support/AtomicFile.h"
#include "OrvelCore/support/Folders.h"
#include "OrvelCore/support/SetAside.h"
#include "OrvelVideo/library/LibraryPosting.h"
#include "OrvelVideo/sharedmodel/ModelClock.h"

#include <sys/stat.h>

namespace orvel {

LibraryPreferenceFile::LibraryPreferenceFile(QObject& owner, std::filesystem::path url,
                                             std::shared_ptr<ModelClock> clock,
                                             std::function<void(const std::string&)> onWriteFailure)
    : owner_(owner), url_(std::move(url)), clock_(clock ? std::move(clock) : ModelClock::system()),
      onWriteFailure_(std::move(onWriteFailure)),
      worker_(std::make_unique<SerialIOWorker>("com.orvellab.library-preferences", WorkPriority::utility))
{
}

LibraryPreferenceFile::~LibraryPreferenceFile() = default;

void LibraryPreferenceFile::read(const std::function<void(const LibraryPreferences&)>& apply)
{
    // Applying the preferences may call back into schedule; the flag makes it return early, so
    // that loading does not write the same values back.
    reading_ = true;
    const auto file = LibraryPreferences::read(url_);
    setAside_ = file.state == LibraryPreferences::FileState::unreadable;
    if (file.state == LibraryPreferences::FileState::read)
        apply(file.preferences);
    reading_ = false;
}

void LibraryPreferenceFile::schedule(LibraryPreferences snapshot, std::chrono::milliseconds delay)
{
    if (reading_)
        return;
    scheduled_ = std::move(snapshot);
    // Every change starts the wait again.
    if (timer_)
        timer_->cancel();
    timer_ = clock_->after(&owner_, delay, [this] {
        // The timer is dropped first, so that a later flush does not take it for one still armed.
        timer_.reset();
        writeScheduled();
    });
}

void LibraryPreferenceFile::writeScheduled()
{
    if (!scheduled_)
        return;
    // Encoding happens before queuing, so the worker gets finished bytes and shares no preferences
    // with later changes.
    auto bytes = scheduled_->encoded();
    scheduled_.reset();
    const bool setAside = setAside_;
    // The flag goes with the first write alone; otherwise the next one would move aside the file
    // just written.
    setAside_ = false;
    QPointer<QObject> owner(&owner_);
    const auto file = url_;
    worker_->enqueue(
        [file, bytes = std::move(bytes), setAside, owner, this] {
            try {
                // The file found at start could not be read: keep it beside
                // the new one rather than replace what may be a user's
                // ratings with a damaged byte in them.
                struct stat status {};
                // lstat looks at the entry itself, so a link whose target is gone still counts as
                // something to keep.
                if (setAside && lstat(file.c_str(), &status) == 0)
                    setFileAside(file);
                createFolders(file.parent_path());
                writeFileAtomically(file, bytes);
            } catch (const std::exception& error) {
                // While the owner lives, so does this file.
                postWhileAlive(owner, [this, message = std::string(error.what())](QObject&) {
                    onWriteFailure_(message);
                });
            }
        },
        [](std::exception_ptr) {});
}

void LibraryPreferenceFile::flush()
{
    if (timer_) {
        timer_->cancel();
        timer_.reset();
        writeScheduled();
    }
    // Runs even when no timer was armed, since earlier writes may still be queued.
    worker_->flush();
}

} // namespace orvel
