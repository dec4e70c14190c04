/*
 * Lists a folder's images on a pool thread, brings the result back to the GUI thread and collects
 * the watcher's reports between loads. Each start() makes a new cancel flag, shared by the job and
 * this object; the lister polls it, and the queued completion drops the result when it is set. The
 * generation lets the caller recognise a result that a later load has overtaken. The ids given to
 * index() decide which reported paths takeChangedFiles() will return.
 */
#include "OrvelVideo/library/LibraryListing.h"

#include "OrvelCore/services/DirectoryPath.h"
#include "OrvelCore/services/DirectoryWatchService.h"
#include "OrvelCore/services/FileIdentity.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/Utf8.h"
#include "OrvelCore/support/VectorState.h"
#include "OrvelVideo/library/LibraryPosting.h"

#include <QThreadPool>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace fs = std::filesystem;

namespace orvel {

const std::set<std::string>& libraryRawExtensions()
{
    static const std::set<std::string> extensions = {"dng", "cr2", "cr3", "nef", "nrw", "arw", "srf", "sr2",
                                                     "raf", "orf", "rw2", "rwl", "pef", "srw", "raw"};
    return extensions;
}

const std::set<std::string>& librarySupportedExtensions()
{
    static const std::set<std::string> extensions = [] {
        auto all = libraryRawExtensions();
        all.insert({"jpg", "jpeg", "png", "tif", "tiff", "heic", "heif", "bmp", "gif", "webp", "avif"});
        return all;
    }();
    return extensions;
}

std::string libraryLowerExtension(std::string_view path)
{
    const auto slash = path.rfind('/');
    const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    // "a.b.JPG" gives "jpg"; ".jpg" and "photo" give nothing.
    if (dot == std::string_view::npos || dot == 0)
        return {};
    std::string extension(name.substr(dot + 1));
    // Only ASCII letters are folded, so the result does not depend on the locale.
    for (auto& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

std::vector<LibraryItem> listLibraryImages(const fs::path& folder, const std::atomic<bool>& cancelled)
{
    if (cancelled)
        throw CancellationError();
    const std::string folderPath = DirectoryPath::standardized(folder);
    const int descriptor = open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        throw std::system_error(errno, std::generic_category());
    DIR* directory = fdopendir(descriptor);
    if (!directory) {
        // errno is saved first because close() may overwrite it. The descriptor is closed by hand
        // only here: after a successful fdopendir() it belongs to the directory stream and
        // closedir() closes it.
        const int error = errno;
        close(descriptor);
        throw std::system_error(error, std::generic_category());
    }
    std::vector<LibraryItem> items;
    const auto& supported = librarySupportedExtensions();
    while (true) {
        if (cancelled) {
            closedir(directory);
            throw CancellationError();
        }
        // readdir() returns null both at the end and on an error; only an errno cleared beforehand
        // tells the two apart.
        errno = 0;
        const dirent* entry = readdir(directory);
        if (!entry) {
            if (errno != 0) {
                const int error = errno;
                closedir(directory);
                throw std::system_error(error, std::generic_category());
            }
            break;
        }
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.')
            continue;
        if (!supported.count(libraryLowerExtension(name)) || !isValidUtf8(name))
            continue;
        // A symbolic link is examined itself, not its target, so it is no regular file and is left
        // out. An entry that vanished since readdir() is skipped and does not fail the whole
        // listing.
        struct stat status {};
        if (fstatat(dirfd(directory), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode))
            continue;
        LibraryItem item;
        // In the root folder a plain join would give "//name".
        item.url = folderPath == "/" ? "/" + name : folderPath + "/" + name;
        item.name = name;
        item.byteCount = status.st_size;
        // The nanoseconds are kept so that two writes within one second can still differ when a
        // refresh compares dates.
        item.modifiedDate = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
        item.fileIdentity = fileIdentity(status);
        items.push_back(std::move(item));
    }
    closedir(directory);
    if (cancelled)
        throw CancellationError();
    sortByName(items);
    return items;
}

LibraryListing::LibraryListing(QObject& owner, Lister lister, std::function<void()> onWatchedChange)
    : owner_(owner), guard_(&owner), lister_(lister ? std::move(lister) : Lister(&listLibraryImages)),
      onWatchedChange_(std::move(onWatchedChange)), generation_(Uuid::random()),
      pool_(std::make_unique<QThreadPool>())
{
    // With two threads a new listing can start while a cancelled one has yet to notice its flag.
    pool_->setMaxThreadCount(2);
}

LibraryListing::~LibraryListing() = default;

void LibraryListing::beginGeneration()
{
    // The job holds its own reference to the flag, so it sees the change even after start() has
    // put a new flag in place.
    if (cancelled_)
        *cancelled_ = true;
    generation_ = Uuid::random();
}

void LibraryListing::cancel()
{
    generation_ = Uuid::random();
    if (cancelled_)
        *cancelled_ = true;
    cancelled_.reset();
}

void LibraryListing::stop()
{
    if (cancelled_)
        *cancelled_ = true;
    // Blocks until the lister returns, and until other work on this pool has ended.
    pool_->waitForDone();
}

void LibraryListing::start(const fs::path& folder, std::function<void(std::shared_ptr<LibraryListingResult>)> done)
{
    // A fresh flag for each listing: clearing a shared one would bring a cancelled job back to
    // life.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    cancelled_ = cancelled;
    ++inFlight_;
    pool_->start([guard = guard_, this, folder, cancelled, lister = lister_, done = std::move(done)]() mutable {
        clearUpperVectorState();
        auto result = std::make_shared<LibraryListingResult>();
        try {
            result->listing = lister(folder, *cancelled);
            // The sort keys are made here, off the GUI thread.
            result->keys = LibraryNameKeys(result->listing);
            result->succeeded = true;
        } catch (const CancellationError&) {
            // Failures become fields of the result, since an exception that left the pool thread
            // would end the program.
            result->cancelled = true;
        } catch (const std::system_error& error) {
            result->code = error.code().value();
            result->description = std::strerror(result->code);
        } catch (const std::exception& error) {
            // A failure that carries no errno value is reported as a general input/output error.
            result->code = EIO;
            result->description = error.what();
        }
        // While the owner lives, so does this listing.
        postWhileAlive(guard, [this, cancelled, result, done = std::move(done)](QObject&) mutable {
            // Counted down before the cancel test, so that a dropped listing leaves the count as
            // well. The count changes only on the GUI thread and needs no lock.
            --inFlight_;
            if (*cancelled || result->cancelled)
                return;
            done(result);
        });
    });
}

void LibraryListing::index(const std::vector<LibraryItem>& items, LibraryNameKeys keys)
{
    nameKeys_ = std::move(keys);
    indexByID_.clear();
    indexByID_.reserve(items.size());
    // Positions hold only while the caller keeps `items` in this order; a replaced or reordered
    // list must be indexed again.
    for (std::size_t i = 0; i < items.size(); ++i)
        indexByID_[items[i].id()] = i;
}

std::set<LibraryListing::ItemID> LibraryListing::takeChangedFiles()
{
    std::set<ItemID> changed = std::move(changedFiles_);
    // A moved-from set has no specified content, so it is emptied explicitly.
    changedFiles_.clear();
    return changed;
}

DirectoryWatchService& LibraryListing::watcher()
{
    // Made at the first use, and made again if a watch follows stopWatching().
    if (!watcher_) {
        // The report is posted to the owner before the index and the changed set are touched,
        // which keeps both on one thread. A path that is not listed, such as the folder itself, is
        // not recorded but still leads to onWatchedChange_().
        watcher_ = std::make_unique<DirectoryWatchService>([guard = guard_, this](const std::set<std::string>& changedPaths) {
            postWhileAlive(guard, [this, changedPaths](QObject&) {
                for (const auto& path : changedPaths)
                    if (indexByID_.count(path))
                        changedFiles_.insert(path);
                onWatchedChange_();
            });
        });
    }
    return *watcher_;
}

void LibraryListing::watch(std::vector<fs::path> paths)
{
    watchedPaths_ = std::move(paths);
    // However many changes one turn of the event loop makes, the watcher
    // hears of the last list once.
    if (watchScheduled_)
        return;
    watchScheduled_ = true;
    QMetaObject::invokeMethod(
        &owner_,
        [this] {
            // Lowered as the queued call runs, so that the next watch() queues another one.
            watchScheduled_ = false;
            watcher().watch(watchedPaths_);
        },
        Qt::QueuedConnection);
}

void LibraryListing::stopWatching()
{
    watcher_.reset();
}

} // namespace orvel
