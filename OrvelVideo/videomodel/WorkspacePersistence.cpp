/*
 * Queues the workspace's file writes on one serial worker and brings their failures back to the
 * GUI thread. Both autosave and quit flush go through persist(), which queues the preferences,
 * then a one-time copy of the last run's roll, then the new roll; that order is what keeps the old
 * roll readable until it is copied. flush() chains its waits as callbacks, each of which checks
 * alive_ before touching the object again.
 */
#include "OrvelVideo/videomodel/WorkspacePersistence.h"

#include "OrvelCore/app/AppIdentity.h"
#include "OrvelCore/support/AtomicFile.h"
#include "OrvelCore/support/FileRead.h"
#include "OrvelCore/support/Folders.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QMetaObject>
#include <QTimer>
#include <exception>

namespace orvel {

namespace {

// An exception_ptr can only be inspected by throwing it again; anything not derived from
// std::exception gets the fixed text.
std::string messageOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "The file couldn\u2019t be saved.";
    }
}

// Calls `then()` on the GUI thread once `task` has finished, however long
// that takes; at once when there is no task.
void waitFor(const std::optional<QFuture<void>>& task, std::function<void()> then)
{
    if (!task || task->isFinished()) {
        then();
        return;
    }
    auto* watcher = new QFutureWatcher<void>();
    // Connected before setFuture(), so a task that finishes in between is still noticed.
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, then = std::move(then)] {
        // The watcher is emitting this very signal, so it is deleted later from the event loop
        // rather than here.
        watcher->deleteLater();
        then();
    });
    watcher->setFuture(*task);
}

} // namespace

WorkspacePersistence::WorkspacePersistence(QObject* owner, FailureHandler failed)
    : owner_(owner), failed_(std::make_shared<FailureHandler>(std::move(failed))),
      worker_(std::make_unique<SerialIOWorker>(workerLabel, WorkPriority::utility)),
      alive_(std::make_shared<bool>(true))
{
}

// Members go in reverse order of declaration: alive_ first, which expires the weak pointers held
// by flush steps still waiting.
WorkspacePersistence::~WorkspacePersistence() = default;

std::filesystem::path WorkspacePersistence::sessionURL()
{
    return AppIdentity::dataDirectory() / sessionFileName;
}

std::filesystem::path WorkspacePersistence::preferencesURL()
{
    return AppIdentity::dataDirectory() / std::string(VideoPreferencesStore::fileName);
}

std::filesystem::path WorkspacePersistence::looksURL()
{
    return AppIdentity::dataDirectory() / looksFileName;
}

std::filesystem::path WorkspacePersistence::previousSessionURL()
{
    return AppIdentity::dataDirectory() / previousSessionFileName;
}

void WorkspacePersistence::enqueueWrite(std::function<std::string()> encode, std::filesystem::path url)
{
    enqueueFailable([encode = std::move(encode), url = std::move(url)] {
        createFolders(url.parent_path());
        // Encoded before the file is opened for writing, so a value that fails to encode throws
        // while the old file is untouched.
        const std::string bytes = encode();
        writeFileAtomically(url, bytes);
    });
}

void WorkspacePersistence::keepPreviousSession()
{
    enqueueFailable([session = sessionURL(), previous = previousSessionURL()] {
        // Only a roll file of ours: a link or anything else stays where it is.
        std::error_code missing;
        // symlink_status looks at the link itself, where status would follow it to its target.
        const auto status = std::filesystem::symlink_status(session, missing);
        if (missing || status.type() != std::filesystem::file_type::regular)
            return;
        writeFileAtomically(previous, readFileBytes(session));
    });
}

void WorkspacePersistence::enqueueFailable(std::function<void()> job)
{
    worker_->enqueue(
        std::move(job),
        [owner = owner_, failed = failed_](std::exception_ptr error) {
            if (!error)
                return;
            // The application object serves as the target because it lives on the GUI thread; the
            // message is made into a string here, so no exception crosses threads.
            QCoreApplication* application = QCoreApplication::instance();
            if (!application)
                return;
            // The owner is looked at on its own thread only: it may be
            // destroyed there at any time until then.
            QMetaObject::invokeMethod(
                application,
                [owner, failed, message = messageOf(error)] {
                    if (owner && *failed)
                        (*failed)(message);
                },
                Qt::QueuedConnection);
        });
}

void WorkspacePersistence::persist(const std::optional<VideoPreferences>& preferences,
                                   const std::optional<SavedVideoRoll>& roll)
{
    if (preferences)
        writeSnapshot(*preferences, preferencesURL());
    // An empty roll returns before the flag below is set, so the copy is still to come with the
    // first real roll.
    if (!roll)
        return;
    if (!previousSessionKept_) {
        previousSessionKept_ = true;
        keepPreviousSession();
    }
    writeSnapshot(*roll, sessionURL());
}

void WorkspacePersistence::flush(FlushPlan plan, std::function<void()> done)
{
    // Shared, because the steps run after this method has returned.
    auto steps = std::make_shared<FlushPlan>(std::move(plan));
    const std::weak_ptr<bool> alive = alive_;
    waitFor(steps->startUp ? steps->startUp() : std::nullopt, [this, alive, steps, done] {
        // `this` may be gone by now; `done` is still called, so whoever waits for the flush hears
        // back.
        if (alive.expired()) {
            done();
            return;
        }
        waitFor(steps->lookImport ? steps->lookImport() : std::nullopt, [this, alive, steps, done] {
            if (alive.expired()) {
                done();
                return;
            }
            // Cancelled before the state is read: persist() writes the current values, and a timer
            // left waiting would write once more later.
            if (steps->cancelPending)
                steps->cancelPending();
            persist(steps->preferences ? std::optional(steps->preferences()) : std::nullopt,
                    steps->roll ? steps->roll() : std::nullopt);
            // Jobs run in order: this one ends after every write asked for
            // before.
            worker_->enqueue([] {}, [done](std::exception_ptr) { done(); });
        });
    });
}

} // namespace orvel
