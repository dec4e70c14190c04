#pragma once

#include "OrvelCore/support/Uuid.h"
#include "OrvelVideo/library/LibraryNames.h"
#include "OrvelVideo/library/LibraryRecords.h"

#include <QPointer>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QObject;
class QThreadPool;

namespace orvel {

class DirectoryWatchService;

// The RAW formats, and every format the library lists, by lower-case
// extension.
const std::set<std::string>& libraryRawExtensions();
const std::set<std::string>& librarySupportedExtensions();
// The text after the name's last dot, in lower case; empty without one (a
// leading dot starts no extension).
std::string libraryLowerExtension(std::string_view path);

// Lists the supported image files of one folder (no recursion, nothing
// opened), in file-browser name order. Hidden entries, entries that are not
// regular files and names that are not UTF-8 are left out. Throws
// std::system_error (errno) or CancellationError.
std::vector<LibraryItem> listLibraryImages(const std::filesystem::path& folder, const std::atomic<bool>& cancelled);

// What one listing found.
struct LibraryListingResult {
    std::vector<LibraryItem> listing;
    LibraryNameKeys keys;
    bool succeeded = false;
    bool cancelled = false;
    int code = 0;
    std::string description;
};

// Lists the open folder in the background, one generation at a time, keeps
// the index of what was listed and watches the folder, its parent and the
// files on screen. GUI thread only; results come back as queued calls and
// are dropped once the owner is gone.
class LibraryListing {
public:
    using ItemID = std::string;
    using Lister = std::function<std::vector<LibraryItem>(const std::filesystem::path& folder,
                                                          const std::atomic<bool>& cancelled)>;

    // `onWatchedChange` runs on the GUI thread after the watcher has told of
    // changed paths (those of listed files are kept for takeChangedFiles).
    LibraryListing(QObject& owner, Lister lister, std::function<void()> onWatchedChange);
    ~LibraryListing();

    // Generations: each load has its own; results of an older one are stale.
    // A new generation tells the running listing to stop.
    void beginGeneration();
    const Uuid& generation() const { return generation_; }
    bool isCurrent(const Uuid& generation) const { return generation_ == generation; }
    // Stops the running listing and starts a generation of its own, so that
    // nothing in flight counts.
    void cancel();
    // The listing of the current generation has come back.
    void finished() { cancelled_.reset(); }

    // Lists `folder` on the pool; `done` runs on the GUI thread unless the
    // listing was cancelled or the owner is gone.
    void start(const std::filesystem::path& folder,
               std::function<void(std::shared_ptr<LibraryListingResult>)> done);
    int inFlight() const { return inFlight_; }
    // A change on disk came while a load ran: another load follows it.
    bool refreshAgain() const { return refreshAgain_; }
    void setRefreshAgain(bool again) { refreshAgain_ = again; }
    // The pool listings run on; the Trash uses it too.
    QThreadPool& pool() { return *pool_; }
    // Tells the running listing to stop and waits for the pool.
    void stop();

    // The index of the listed items, by position.
    void index(const std::vector<LibraryItem>& items, LibraryNameKeys keys);
    void clearIndex() { indexByID_.clear(); }
    const std::unordered_map<ItemID, std::size_t>& indexByID() const { return indexByID_; }
    const LibraryNameKeys& nameKeys() const { return nameKeys_; }

    // Watching: the last list given is watched once the event loop turns, so
    // several changes in one turn give one watch call.
    void watch(std::vector<std::filesystem::path> paths);
    // The listed files the watcher said changed since the last call.
    std::set<ItemID> takeChangedFiles();
    void stopWatching();

private:
    DirectoryWatchService& watcher();

    QObject& owner_;
    QPointer<QObject> guard_;
    Lister lister_;
    std::function<void()> onWatchedChange_;
    Uuid generation_;
    std::shared_ptr<std::atomic<bool>> cancelled_;
    int inFlight_ = 0;
    bool refreshAgain_ = false;
    std::unordered_map<ItemID, std::size_t> indexByID_;
    LibraryNameKeys nameKeys_;
    std::set<ItemID> changedFiles_;
    std::vector<std::filesystem::path> watchedPaths_;
    bool watchScheduled_ = false;
    std::unique_ptr<DirectoryWatchService> watcher_;
    std::unique_ptr<QThreadPool> pool_;
};

} // namespace orvel
