#include "OrvelVideo/library/LibraryModel.h"

#include "OrvelCore/app/AppIdentity.h"
#include "OrvelCore/services/DirectoryPath.h"
#include "OrvelCore/services/DirectoryWatchService.h"
#include "OrvelCore/support/DisplayText.h"
#include "OrvelCore/services/FileIdentity.h"
#include "OrvelCore/services/FreedesktopTrash.h"
#include "OrvelCore/support/AtomicFile.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/Folders.h"
#include "OrvelCore/support/ParallelRows.h"
#include "OrvelCore/support/SetAside.h"
#include "OrvelCore/support/Utf8.h"
#include "OrvelCore/support/VectorState.h"
#include "OrvelVideo/library/LibraryFolderChooser.h"
#include "OrvelVideo/library/LibraryNames.h"
#include "OrvelVideo/sharedmodel/FolderTreeModel.h"
#include "OrvelVideo/sharedmodel/Publish.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <unordered_set>

namespace fs = std::filesystem;

namespace orvel {

namespace {

// The text after the name's last dot, in lower case; empty without one (a
// leading dot starts no extension).
std::string lowerExtension(std::string_view path)
{
    const auto slash = path.rfind('/');
    const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    std::string extension(name.substr(dot + 1));
    for (auto& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

fs::path standardizedURL(const fs::path& path)
{
    return DirectoryPath::standardized(path);
}

bool samePath(const fs::path& a, const fs::path& b)
{
    return DirectoryPath::standardized(a) == DirectoryPath::standardized(b);
}

// Runs `call` on the GUI thread while `model` lives; dropped otherwise.
template <class Call>
void postToModel(const QPointer<LibraryModel>& model, Call call)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [model, call = std::move(call)]() mutable {
            if (model)
                call(*model);
        },
        Qt::QueuedConnection);
}

template <class T, class Signal>
void assign(LibraryModel* model, T& field, T value, Signal signal)
{
    publish<Emission::onChange>(*model, field, std::move(value), signal);
}

std::vector<std::string> paths(const std::vector<fs::path>& urls)
{
    std::vector<std::string> out;
    out.reserve(urls.size());
    for (const auto& url : urls)
        out.push_back(url.string());
    return out;
}

std::vector<std::string> defaultMover(const std::vector<LibraryModel::TrashRequest>& requests)
{
    std::vector<std::string> failures;
    for (const auto& request : requests) {
        try {
            FreedesktopTrash::moveToTrash(request.url, request.fileIdentity);
        } catch (const TrashError& error) {
            failures.push_back(request.url.filename().string() + ": " + error.what());
        }
    }
    return failures;
}

} // namespace

struct LibraryModel::LoadResult {
    std::vector<LibraryItem> listing;
    LibraryNameKeys keys;
    bool succeeded = false;
    bool cancelled = false;
    int code = 0;
    std::string description;
};

const std::set<std::string>& LibraryModel::rawExtensions()
{
    static const std::set<std::string> extensions = {"dng", "cr2", "cr3", "nef", "nrw", "arw", "srf", "sr2",
                                                     "raf", "orf", "rw2", "rwl", "pef", "srw", "raw"};
    return extensions;
}

const std::set<std::string>& LibraryModel::supportedExtensions()
{
    static const std::set<std::string> extensions = [] {
        auto all = rawExtensions();
        all.insert({"jpg", "jpeg", "png", "tif", "tiff", "heic", "heif", "bmp", "gif", "webp", "avif"});
        return all;
    }();
    return extensions;
}

std::vector<LibraryItem> LibraryModel::listImages(const fs::path& folder, const std::atomic<bool>& cancelled)
{
    if (cancelled)
        throw CancellationError();
    const std::string folderPath = DirectoryPath::standardized(folder);
    const int descriptor = open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        throw std::system_error(errno, std::generic_category());
    DIR* directory = fdopendir(descriptor);
    if (!directory) {
        const int error = errno;
        close(descriptor);
        throw std::system_error(error, std::generic_category());
    }
    std::vector<LibraryItem> items;
    const auto& supported = supportedExtensions();
    while (true) {
        if (cancelled) {
            closedir(directory);
            throw CancellationError();
        }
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
        if (!supported.count(lowerExtension(name)) || !isValidUtf8(name))
            continue;
        struct stat status {};
        if (fstatat(dirfd(directory), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode))
            continue;
        LibraryItem item;
        item.url = folderPath == "/" ? "/" + name : folderPath + "/" + name;
        item.name = name;
        item.byteCount = status.st_size;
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

LibraryModel::LibraryModel(std::optional<fs::path> preferencesDirectory, Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)), folderGeneration_(Uuid::random())
{
    if (!services_.lister)
        services_.lister = &LibraryModel::listImages;
    if (!services_.thumbnailMaker)
        services_.thumbnailMaker = &makeLibraryThumbnail;
    if (!services_.mover)
        services_.mover = &defaultMover;
    if (!services_.chooser)
        services_.chooser = std::make_shared<DialogFolderChooser>();

    FolderTreeModel::Options tree;
    tree.home = services_.homeFolder;
    if (!services_.mountTable.empty())
        tree.mountTable = services_.mountTable;
    folderTree_ = std::make_unique<FolderTreeModel>(std::move(tree));
    preferencesURL_ = preferencesDirectory.value_or(AppIdentity::dataDirectory()) / "Library" / "preferences.json";

    listingPool_ = std::make_unique<QThreadPool>();
    listingPool_->setMaxThreadCount(2);
    thumbnailJobLimit_ = std::max(1, services_.thumbnailWorkers.value_or(libraryThumbnailWorkers()));
    thumbnailPool_ = std::make_unique<QThreadPool>();
    thumbnailPool_->setMaxThreadCount(thumbnailJobLimit_);
    if (!services_.thumbnailRunner)
        services_.thumbnailRunner = [pool = thumbnailPool_.get()](std::function<void()> job) {
            pool->start([job = std::move(job)] {
                // Thumbnails use whatever the interface and rendering leave
                // of the processors, never more.
                static thread_local bool lowered = false;
                if (!lowered) {
                    lowerThreadPriority(WorkPriority::background);
                    lowered = true;
                }
                // The pool keeps the cores busy one picture per thread.
                const SerialRowsScope serial;
                job();
            });
        };
    preferencesWorker_ = std::make_unique<SerialIOWorker>("com.orvellab.library-preferences", WorkPriority::utility);
    if (!services_.clock)
        services_.clock = ModelClock::system();

    readPreferences();

    QPointer<LibraryModel> self(this);
    folderTree_->onVolumesChanged = [self] {
        if (self)
            self->automaticRefresh();
    };
}

LibraryModel::~LibraryModel()
{
    // A rating set just before the window closes still reaches the disk.
    flushPreferences();
    if (loadCancelled_)
        *loadCancelled_ = true;
    listingPool_->waitForDone();
    thumbnailPool_->waitForDone();
    watcher_.reset();
}

// MARK: - Preferences

void LibraryModel::readPreferences()
{
    readingPreferences_ = true;
    const auto file = LibraryPreferences::read(preferencesURL_);
    setPreferencesAside_ = file.state == LibraryPreferences::FileState::unreadable;
    if (file.state == LibraryPreferences::FileState::read) {
        const auto& stored = file.preferences;
        std::vector<fs::path> favorites;
        for (const auto& path : stored.favorites)
            if (!path.empty())
                favorites.push_back(standardizedURL(path));
        assign(this, favoriteFolders_, std::move(favorites), &LibraryModel::favoriteFoldersChanged);
        std::vector<fs::path> recent;
        for (const auto& path : stored.recent) {
            if (path.empty())
                continue;
            if (recent.size() == recentFolderLimit)
                break;
            recent.push_back(standardizedURL(path));
        }
        assign(this, recentFolders_, std::move(recent), &LibraryModel::recentFoldersChanged);
        std::map<ItemID, std::int64_t> ratings;
        for (const auto& [id, stars] : stored.ratings)
            if (!id.empty() && stars >= 1 && stars <= 5)
                ratings[id] = stars;
        assign(this, ratings_, std::move(ratings), &LibraryModel::ratingsChanged);
        setSortOrder(*librarySortOrder(stored.sort));
        setFileFilter(*libraryFileFilter(stored.fileFilter));
        setRatingFilter(stored.ratingFilter >= -1 && stored.ratingFilter <= 5 ? stored.ratingFilter : -1);
        if (stored.lastFolder)
            assign(this, lastFolderURL_, std::optional<fs::path>(standardizedURL(*stored.lastFolder)),
                   &LibraryModel::lastFolderURLChanged);
    }
    readingPreferences_ = false;
}

void LibraryModel::savePreferences()
{
    if (readingPreferences_)
        return;
    LibraryPreferences snapshot;
    snapshot.favorites = paths(favoriteFolders_);
    snapshot.recent = paths(recentFolders_);
    snapshot.ratings = ratings_;
    snapshot.sort = std::string(rawValue(sortOrder_));
    snapshot.fileFilter = std::string(rawValue(fileFilter_));
    snapshot.ratingFilter = ratingFilter_;
    if (lastFolderURL_)
        snapshot.lastFolder = lastFolderURL_->string();
    scheduledPreferences_ = std::move(snapshot);
    // Every change starts the wait again.
    if (preferenceTimer_)
        preferenceTimer_->cancel();
    preferenceTimer_ = services_.clock->after(this, std::chrono::milliseconds(preferenceWriteDelayMs), [this] {
        preferenceTimer_.reset();
        writeScheduledPreferences();
    });
}

void LibraryModel::writeScheduledPreferences()
{
    if (!scheduledPreferences_)
        return;
    auto bytes = scheduledPreferences_->encoded();
    scheduledPreferences_.reset();
    const bool setAside = setPreferencesAside_;
    setPreferencesAside_ = false;
    QPointer<LibraryModel> self(this);
    const auto file = preferencesURL_;
    preferencesWorker_->enqueue(
        [file, bytes = std::move(bytes), setAside, self] {
            try {
                // The file found at start could not be read: keep it beside
                // the new one rather than replace what may be a user's
                // ratings with a damaged byte in them.
                struct stat status {};
                if (setAside && lstat(file.c_str(), &status) == 0)
                    setFileAside(file);
                createFolders(file.parent_path());
                writeFileAtomically(file, bytes);
            } catch (const std::exception& error) {
                postToModel(self, [message = std::string(error.what())](LibraryModel& model) {
                    model.setError("Library settings could not be saved. " + message);
                });
            }
        },
        [](std::exception_ptr) {});
}

void LibraryModel::flushPreferences()
{
    if (preferenceTimer_) {
        preferenceTimer_->cancel();
        preferenceTimer_.reset();
        writeScheduledPreferences();
    }
    preferencesWorker_->flush();
}

// MARK: - Published settings

void LibraryModel::setSearch(const std::string& text)
{
    if (!publish<Emission::onChange>(*this, search_, text, &LibraryModel::searchChanged))
        return;
    rebuildVisible();
}

void LibraryModel::setFileFilter(LibraryFileFilter filter)
{
    if (!publish<Emission::onChange>(*this, fileFilter_, filter, &LibraryModel::fileFilterChanged))
        return;
    rebuildVisible();
    savePreferences();
}

void LibraryModel::setRatingFilter(std::int64_t filter)
{
    if (!publish<Emission::onChange>(*this, ratingFilter_, filter, &LibraryModel::ratingFilterChanged))
        return;
    rebuildVisible();
    savePreferences();
}

void LibraryModel::setSortOrder(LibrarySortOrder order)
{
    if (!publish<Emission::onChange>(*this, sortOrder_, order, &LibraryModel::sortOrderChanged))
        return;
    rebuildOrder();
    savePreferences();
}

void LibraryModel::setError(std::optional<std::string> message)
{
    if (message)
        message = shortenedForDisplay(*message);
    assign(this, error_, std::move(message), &LibraryModel::errorChanged);
}

void LibraryModel::setLoadingState(bool loading, bool refreshing)
{
    assign(this, isLoading_, loading, &LibraryModel::isLoadingChanged);
    assign(this, isRefreshing_, refreshing, &LibraryModel::isRefreshingChanged);
}

void LibraryModel::setItems(std::vector<LibraryItem> items, LibraryNameKeys keys)
{
    items_ = std::move(items);
    nameKeys_ = std::move(keys);
    indexByID_.clear();
    indexByID_.reserve(items_.size());
    for (std::size_t i = 0; i < items_.size(); ++i)
        indexByID_[items_[i].id()] = i;
    emit itemsChanged();
}

// MARK: - Loading

void LibraryModel::loadFolder(const fs::path& folderArgument, bool preserving)
{
    const fs::path folder = standardizedURL(folderArgument);
    const bool keep = preserving && folderURL_ && samePath(*folderURL_, folder);

    if (loadCancelled_)
        *loadCancelled_ = true;
    folderGeneration_ = Uuid::random();
    const Uuid generation = folderGeneration_;

    std::unordered_map<ItemID, LibraryItem> previous;
    if (keep) {
        previous.reserve(items_.size());
        for (const auto& item : items_)
            previous.emplace(item.id(), item);
    }

    std::set<ItemID> forced = std::move(forcedInvalidations_);
    forcedInvalidations_.clear();
    pendingThumbnails_.clear();
    requestedThumbnailIDs_.clear();
    failedThumbnailIDs_.clear();

    if (!keep) {
        externalItems_.clear();
        thumbnailOrder_.clear();
        thumbnailCosts_.clear();
        thumbnailBytes_ = 0;
        if (!thumbnails_.empty() || !unreadable_.empty()) {
            thumbnails_.clear();
            unreadable_.clear();
            emit thumbnailsChanged();
        }
        if (!items_.empty())
            setItems({}, {});
        indexByID_.clear();
        if (!visibleItems_.empty()) {
            visibleItems_.clear();
            emit visibleItemsChanged();
        }
        orderedIDs_.clear();
        visibleThumbnailIDs_.clear();
        setSelection({});
        anchorID_.reset();
        leadID_.reset();
        setSearch("");
        assign(this, completedThumbnails_, std::int64_t(0), &LibraryModel::completedThumbnailsChanged);
        assign(this, hasListedFolder_, false, &LibraryModel::hasListedFolderChanged);
    }

    assign(this, folderURL_, std::optional<fs::path>(folder), &LibraryModel::folderURLChanged);
    setError(std::nullopt);
    setLoadingState(!keep, keep);

    folderTree_->reveal(folder);
    syncWatcher();

    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    loadCancelled_ = cancelled;
    ++listingsInFlight_;
    QPointer<LibraryModel> self(this);
    listingPool_->start([self, folder, generation, cancelled, lister = services_.lister,
                         previous = std::move(previous), forced = std::move(forced)]() mutable {
        clearUpperVectorState();
        auto result = std::make_shared<LoadResult>();
        try {
            result->listing = lister(folder, *cancelled);
            // The sort keys are made here, off the GUI thread.
            result->keys = LibraryNameKeys(result->listing);
            result->succeeded = true;
        } catch (const CancellationError&) {
            result->cancelled = true;
        } catch (const std::system_error& error) {
            result->code = error.code().value();
            result->description = std::strerror(result->code);
        } catch (const std::exception& error) {
            result->code = EIO;
            result->description = error.what();
        }
        postToModel(self, [=, previous = std::move(previous), forced = std::move(forced)](LibraryModel& model) mutable {
            --model.listingsInFlight_;
            if (*cancelled || result->cancelled)
                return;
            model.finishLoad(generation, folder, std::move(previous), std::move(forced), result);
        });
    });
}

void LibraryModel::finishLoad(const Uuid& generation, const fs::path& folder,
                              std::unordered_map<ItemID, LibraryItem> previous, std::set<ItemID> forced,
                              std::shared_ptr<LoadResult> result)
{
    if (folderGeneration_ != generation)
        return;
    loadCancelled_.reset();
    if (result->succeeded)
        mergeListing(folder, *result, previous, forced);
    else
        reportFailedListing(result->code, result->description);
}

void LibraryModel::mergeListing(const fs::path& folder, LoadResult& result,
                                const std::unordered_map<ItemID, LibraryItem>& previous, const std::set<ItemID>& forced)
{
    auto& listing = result.listing;
    std::vector<ItemID> changedIDs(forced.begin(), forced.end());
    std::unordered_set<std::string_view> listed;
    listed.reserve(listing.size());
    for (const auto& item : listing)
        listed.insert(item.id());
    for (const auto& [id, item] : previous)
        if (!listed.count(id))
            changedIDs.push_back(id);

    for (auto& item : listing) {
        const auto& id = item.id();
        const auto old = previous.find(id);
        if (old != previous.end() && old->second.byteCount == item.byteCount
            && old->second.modifiedDate == item.modifiedDate && old->second.fileIdentity == item.fileIdentity
            && !forced.count(id)) {
            item.pixelWidth = old->second.pixelWidth;
            item.pixelHeight = old->second.pixelHeight;
        } else {
            changedIDs.push_back(id);
        }
    }
    std::sort(changedIDs.begin(), changedIDs.end());
    changedIDs.erase(std::unique(changedIDs.begin(), changedIDs.end()), changedIDs.end());
    const std::set<ItemID> changed(changedIDs.begin(), changedIDs.end());
    for (const auto& id : changedIDs)
        invalidateThumbnail(id);

    setItems(std::move(listing), std::move(result.keys));
    rebuildOrder();
    setLoadingState(false, false);
    assign(this, hasListedFolder_, true, &LibraryModel::hasListedFolderChanged);

    assign(this, lastFolderURL_, std::optional<fs::path>(folder), &LibraryModel::lastFolderURLChanged);
    auto recent = recentFolders_;
    std::erase_if(recent, [&](const fs::path& entry) { return samePath(entry, folder); });
    recent.insert(recent.begin(), folder);
    if (recent.size() > recentFolderLimit)
        recent.resize(recentFolderLimit);
    assign(this, recentFolders_, std::move(recent), &LibraryModel::recentFoldersChanged);

    savePreferences();
    if (onSourcesChanged)
        onSourcesChanged(changed);
    syncWatcher();
    const std::vector<ItemID> visible(visibleThumbnailIDs_.begin(), visibleThumbnailIDs_.end());
    for (const auto& id : visible)
        if (const auto found = item(id))
            requestThumbnail(*found);
    if (refreshAgain_) {
        refreshAgain_ = false;
        automaticRefresh();
    }
}

void LibraryModel::reportFailedListing(int code, const std::string& description)
{
    setLoadingState(false, false);
    if (code == ENOENT || code == ENOTDIR) {
        std::set<ItemID> gone;
        for (const auto& item : items_)
            gone.insert(item.id());
        setItems({}, {});
        orderedIDs_.clear();
        rebuildVisible();
        for (const auto& id : gone)
            invalidateThumbnail(id);
        assign(this, hasListedFolder_, false, &LibraryModel::hasListedFolderChanged);
        if (onSourcesChanged)
            onSourcesChanged(gone);
    }
    setError("Could not read this folder. " + description);
    if (refreshAgain_) {
        refreshAgain_ = false;
        automaticRefresh();
    }
}

void LibraryModel::restoreLastFolder()
{
    if (!folderURL_ && lastFolderURL_)
        openFolder(*lastFolderURL_);
}

void LibraryModel::refresh()
{
    if (!folderURL_)
        return;
    folderTree_->refresh(*folderURL_);
    loadFolder(*folderURL_, true);
}

void LibraryModel::cancelLoading()
{
    if (!isLoading_ && !isRefreshing_)
        return;
    folderGeneration_ = Uuid::random();
    if (loadCancelled_)
        *loadCancelled_ = true;
    loadCancelled_.reset();
    pendingThumbnails_.clear();
    requestedThumbnailIDs_.clear();
    setLoadingState(false, false);
    refreshAgain_ = false;
    setError("Folder loading cancelled. Refresh to try again.");
}

// MARK: - Search, filters and order

void LibraryModel::rebuildOrder()
{
    std::vector<std::size_t> sorted(items_.size());
    for (std::size_t i = 0; i < sorted.size(); ++i)
        sorted[i] = i;
    const auto order = sortOrder_;
    const auto& ratings = ratings_;
    auto ratingOf = [&](const LibraryItem& item) {
        const auto found = ratings.find(item.id());
        return found == ratings.end() ? std::int64_t(0) : found->second;
    };
    std::stable_sort(sorted.begin(), sorted.end(), [&](std::size_t left, std::size_t right) {
        const auto& ka = nameKeys_[left];
        const auto& kb = nameKeys_[right];
        const auto& a = items_[left];
        const auto& b = items_[right];
        auto byNameAscending = [&] {
            const int byName = ka.compareName(kb);
            return byName != 0 ? byName < 0 : ka.compareID(kb) < 0;
        };
        switch (order) {
        case LibrarySortOrder::nameAscending:
            return byNameAscending();
        case LibrarySortOrder::nameDescending: {
            const int byName = ka.compareName(kb);
            return byName != 0 ? byName > 0 : ka.compareID(kb) < 0;
        }
        case LibrarySortOrder::newest:
        case LibrarySortOrder::oldest: {
            if (a.modifiedDate == b.modifiedDate)
                return byNameAscending();
            const auto distantPast = std::chrono::system_clock::time_point::min();
            const auto da = a.modifiedDate.value_or(distantPast);
            const auto db = b.modifiedDate.value_or(distantPast);
            return order == LibrarySortOrder::newest ? da > db : da < db;
        }
        case LibrarySortOrder::rating: {
            const auto ra = ratingOf(a), rb = ratingOf(b);
            return ra != rb ? ra > rb : byNameAscending();
        }
        case LibrarySortOrder::largest:
            return a.byteCount != b.byteCount ? a.byteCount > b.byteCount : byNameAscending();
        }
        return false;
    });
    orderedIDs_.clear();
    orderedIDs_.reserve(sorted.size());
    for (const auto position : sorted)
        orderedIDs_.push_back(items_[position].id());
    rebuildVisible();
}

void LibraryModel::rebuildVisible()
{
    const auto& raw = rawExtensions();
    static const std::set<std::string> namedFormats = {"jpg", "jpeg", "tif", "tiff", "png", "heic", "heif"};
    const LibrarySearch searchText(search_);
    std::vector<LibraryItem> visible;
    visible.reserve(orderedIDs_.size());
    for (const auto& id : orderedIDs_) {
        const auto position = indexByID_.find(id);
        if (position == indexByID_.end())
            continue;
        const auto& item = items_[position->second];
        if (fileFilter_ != LibraryFileFilter::all) {
            const auto extension = lowerExtension(item.id());
            bool admitted = false;
            switch (fileFilter_) {
            case LibraryFileFilter::all:
                admitted = true;
                break;
            case LibraryFileFilter::raw:
                admitted = raw.count(extension) > 0;
                break;
            case LibraryFileFilter::jpeg:
                admitted = extension == "jpg" || extension == "jpeg";
                break;
            case LibraryFileFilter::tiff:
                admitted = extension == "tif" || extension == "tiff";
                break;
            case LibraryFileFilter::png:
                admitted = extension == "png";
                break;
            case LibraryFileFilter::heic:
                admitted = extension == "heic" || extension == "heif";
                break;
            case LibraryFileFilter::other:
                admitted = !raw.count(extension) && !namedFormats.count(extension);
                break;
            }
            if (!admitted)
                continue;
        }
        if (!searchText.matches(item.name))
            continue;
        if (ratingFilter_ >= 0) {
            const auto found = ratings_.find(id);
            const auto stars = found == ratings_.end() ? std::int64_t(0) : found->second;
            if (ratingFilter_ == 0 ? stars != 0 : stars < ratingFilter_)
                continue;
        }
        visible.push_back(item);
    }
    visibleItems_ = std::move(visible);
    emit visibleItemsChanged();
    if (!selectedIDs_.empty() || anchorID_ || leadID_)
        retainSelection(visibleIDs());
}

std::vector<LibraryModel::ItemID> LibraryModel::visibleIDs() const
{
    std::vector<ItemID> ids;
    ids.reserve(visibleItems_.size());
    for (const auto& item : visibleItems_)
        ids.push_back(item.id());
    return ids;
}

// MARK: - Navigation and watching

void LibraryModel::openFolder(const fs::path& folderArgument)
{
    const fs::path target = standardizedURL(folderArgument);
    if (folderURL_ && !samePath(*folderURL_, target)) {
        backStack_.push_back(*folderURL_);
        if (backStack_.size() > backHistoryLimit)
            backStack_.erase(backStack_.begin());
        forwardStack_.clear();
    }
    assign(this, canGoBack_, !backStack_.empty(), &LibraryModel::canGoBackChanged);
    assign(this, canGoForward_, !forwardStack_.empty(), &LibraryModel::canGoForwardChanged);
    loadFolder(target, false);
}

void LibraryModel::chooseFolder()
{
    if (choosingFolder_) {
        services_.chooser->raise();
        return;
    }
    choosingFolder_ = true;
    QPointer<LibraryModel> self(this);
    services_.chooser->choose(folderURL_.value_or(fs::path()), [self](std::optional<fs::path> chosen) {
        if (!self)
            return;
        self->choosingFolder_ = false;
        if (chosen)
            self->openFolder(*chosen);
    });
}

void LibraryModel::goBack()
{
    if (backStack_.empty())
        return;
    const auto target = backStack_.back();
    backStack_.pop_back();
    if (folderURL_)
        forwardStack_.push_back(*folderURL_);
    assign(this, canGoBack_, !backStack_.empty(), &LibraryModel::canGoBackChanged);
    assign(this, canGoForward_, !forwardStack_.empty(), &LibraryModel::canGoForwardChanged);
    loadFolder(target, false);
}

void LibraryModel::goForward()
{
    if (forwardStack_.empty())
        return;
    const auto target = forwardStack_.back();
    forwardStack_.pop_back();
    if (folderURL_)
        backStack_.push_back(*folderURL_);
    assign(this, canGoBack_, !backStack_.empty(), &LibraryModel::canGoBackChanged);
    assign(this, canGoForward_, !forwardStack_.empty(), &LibraryModel::canGoForwardChanged);
    loadFolder(target, false);
}

void LibraryModel::goUp()
{
    if (!folderURL_)
        return;
    if (const auto parent = DirectoryPath::parent(*folderURL_))
        openFolder(*parent);
}

bool LibraryModel::canGoUp() const
{
    return folderURL_ && DirectoryPath::parent(*folderURL_).has_value();
}

std::vector<fs::path> LibraryModel::breadcrumbs() const
{
    if (!folderURL_)
        return {};
    return DirectoryPath::ancestors(*folderURL_);
}

DirectoryWatchService& LibraryModel::watcher()
{
    if (!watcher_) {
        QPointer<LibraryModel> self(this);
        watcher_ = std::make_unique<DirectoryWatchService>([self](const std::set<std::string>& changedPaths) {
            postToModel(self, [changedPaths](LibraryModel& model) {
                for (const auto& path : changedPaths)
                    if (model.indexByID_.count(path))
                        model.forcedInvalidations_.insert(path);
                model.automaticRefresh();
            });
        });
    }
    return *watcher_;
}

void LibraryModel::syncWatcher()
{
    std::vector<fs::path> watched;
    if (folderURL_) {
        watched.push_back(*folderURL_);
        if (const auto parent = DirectoryPath::parent(*folderURL_))
            watched.push_back(*parent);
        std::size_t files = 0;
        for (const auto& id : visibleThumbnailIDs_) { // a sorted set: ascending by path
            if (files++ == watchedFileLimit)
                break;
            watched.push_back(id);
        }
    }
    watchedPaths_ = std::move(watched);
    // However many changes one turn of the event loop makes, the watcher
    // hears of the last list once.
    if (watchScheduled_)
        return;
    watchScheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            watchScheduled_ = false;
            watcher().watch(watchedPaths_);
        },
        Qt::QueuedConnection);
}

void LibraryModel::automaticRefresh()
{
    syncWatcher();
    if (!folderURL_)
        return;
    if (!isLoading_ && !isRefreshing_)
        loadFolder(*folderURL_, true);
    else
        refreshAgain_ = true;
}

// MARK: - Thumbnails

void LibraryModel::requestThumbnail(const LibraryItem& requested)
{
    const auto id = requested.id();
    if (visibleThumbnailIDs_.insert(id).second)
        syncWatcher();
    if (thumbnails_.count(id)) {
        touchThumbnail(id);
        return;
    }
    if (failedThumbnailIDs_.count(id))
        return;
    if (!requestedThumbnailIDs_.insert(id).second)
        return;
    pendingThumbnails_.push_back(requested);
    drainThumbnailRequests();
}

void LibraryModel::requestThumbnail(const fs::path& url)
{
    const fs::path standardized = standardizedURL(url);
    auto found = item(standardized);
    if (!found) {
        LibraryItem made;
        made.url = standardized;
        made.name = standardized.filename().string();
        found = std::move(made);
    }
    requestThumbnail(*found);
}

void LibraryModel::cancelThumbnailRequest(const ItemID& id)
{
    visibleThumbnailIDs_.erase(id);
    syncWatcher();
    const auto before = pendingThumbnails_.size();
    std::erase_if(pendingThumbnails_, [&](const LibraryItem& item) { return item.id() == id; });
    if (pendingThumbnails_.size() != before)
        requestedThumbnailIDs_.erase(id);
}

std::optional<LibraryItem> LibraryModel::item(const fs::path& url) const
{
    const auto id = DirectoryPath::standardized(url);
    if (const auto position = indexByID_.find(id); position != indexByID_.end())
        return items_[position->second];
    if (const auto external = externalItems_.find(id); external != externalItems_.end())
        return external->second;
    return std::nullopt;
}

void LibraryModel::drainThumbnailRequests()
{
    while (activeThumbnails_ < thumbnailJobLimit_ && !pendingThumbnails_.empty()) {
        auto next = pendingThumbnails_.front();
        pendingThumbnails_.erase(pendingThumbnails_.begin());
        const Uuid generation = folderGeneration_;
        ++activeThumbnails_;
        QPointer<LibraryModel> self(this);
        services_.thumbnailRunner([self, next = std::move(next), generation, maker = services_.thumbnailMaker] {
            clearUpperVectorState();
            auto result = maker(next);
            postToModel(self, [next, generation, result = std::move(result)](LibraryModel& model) mutable {
                model.applyThumbnail(next, generation, std::move(result));
            });
        });
    }
}

void LibraryModel::applyThumbnail(const LibraryItem& requested, const Uuid& generation, LibraryThumbnailResult result)
{
    --activeThumbnails_;
    if (folderGeneration_ == generation) {
        const auto id = requested.id();
        requestedThumbnailIDs_.erase(id);
        assign(this, completedThumbnails_, completedThumbnails_ + 1, &LibraryModel::completedThumbnailsChanged);
        auto updated = requested;
        updated.pixelWidth = result.width;
        updated.pixelHeight = result.height;
        if (const auto position = indexByID_.find(id); position != indexByID_.end()) {
            items_[position->second] = updated;
            emit itemsChanged();
            const auto visible = std::find_if(visibleItems_.begin(), visibleItems_.end(),
                                              [&](const LibraryItem& item) { return item.id() == id; });
            if (visible != visibleItems_.end()) {
                *visible = updated;
                emit visibleItemsChanged();
            }
        } else {
            externalItems_[id] = updated;
        }
        if (!result.image.isNull()) {
            thumbnails_[id] = std::move(result.image);
            thumbnailCosts_[id] = result.cost;
            thumbnailBytes_ += result.cost;
            unreadable_.erase(id);
            touchThumbnail(id);
            trimThumbnails();
            emit thumbnailsChanged();
        } else {
            failedThumbnailIDs_.insert(id);
            const std::string reason = result.unreadable.empty() ? "file cannot be read" : result.unreadable;
            if (auto [at, added] = unreadable_.try_emplace(id, reason); added || at->second != reason) {
                at->second = reason;
                emit thumbnailsChanged();
            }
        }
    }
    drainThumbnailRequests();
}

void LibraryModel::touchThumbnail(const ItemID& id)
{
    std::erase(thumbnailOrder_, id);
    thumbnailOrder_.push_back(id);
}

void LibraryModel::trimThumbnails()
{
    auto evict = [&](std::vector<ItemID>::iterator position) {
        const auto id = *position;
        thumbnailOrder_.erase(position);
        thumbnails_.erase(id);
        externalItems_.erase(id);
        if (const auto cost = thumbnailCosts_.find(id); cost != thumbnailCosts_.end()) {
            thumbnailBytes_ -= cost->second;
            thumbnailCosts_.erase(cost);
        }
    };
    while (thumbnails_.size() > thumbnailCountLimit || thumbnailBytes_ > thumbnailByteLimit) {
        if (thumbnailOrder_.empty())
            return;
        // The least recently used thumbnail whose tile is not on screen goes
        // first; a visible one only when nothing else is left.
        auto victim = std::find_if(thumbnailOrder_.begin(), thumbnailOrder_.end(),
                                   [&](const ItemID& id) { return !visibleThumbnailIDs_.count(id); });
        if (victim == thumbnailOrder_.end())
            victim = thumbnailOrder_.begin();
        evict(victim);
    }
}

void LibraryModel::invalidateThumbnail(const ItemID& id)
{
    if (thumbnails_.erase(id))
        emit thumbnailsChanged();
    std::erase(thumbnailOrder_, id);
    if (const auto cost = thumbnailCosts_.find(id); cost != thumbnailCosts_.end()) {
        thumbnailBytes_ -= cost->second;
        thumbnailCosts_.erase(cost);
    }
    externalItems_.erase(id);
    failedThumbnailIDs_.erase(id);
    if (unreadable_.erase(id))
        emit thumbnailsChanged();
}

// MARK: - Selection

std::vector<fs::path> LibraryModel::selectedURLs() const
{
    std::vector<fs::path> urls;
    for (const auto& item : visibleItems_)
        if (selectedIDs_.count(item.id()))
            urls.push_back(item.url);
    return urls;
}

std::int64_t LibraryModel::selectedByteCount() const
{
    std::int64_t total = 0;
    for (const auto& item : visibleItems_)
        if (selectedIDs_.count(item.id()))
            total += item.byteCount;
    return total;
}

void LibraryModel::setSelection(std::set<ItemID> ids)
{
    assign(this, selectedIDs_, std::move(ids), &LibraryModel::selectedIDsChanged);
}

void LibraryModel::clearSelection()
{
    setSelection({});
    anchorID_.reset();
    leadID_.reset();
}

void LibraryModel::retainSelection(const std::vector<ItemID>& ids)
{
    const std::unordered_set<ItemID> present(ids.begin(), ids.end());
    std::set<ItemID> kept;
    for (const auto& id : selectedIDs_)
        if (present.count(id))
            kept.insert(id);
    setSelection(std::move(kept));
    if (anchorID_ && !present.count(*anchorID_)) {
        anchorID_.reset();
        for (const auto& id : ids)
            if (selectedIDs_.count(id)) {
                anchorID_ = id;
                break;
            }
    }
    if (leadID_ && !present.count(*leadID_))
        leadID_ = anchorID_;
}

void LibraryModel::selectAll(const std::optional<std::vector<ItemID>>& given)
{
    const auto ids = given.value_or(visibleIDs());
    setSelection(std::set<ItemID>(ids.begin(), ids.end()));
    if (ids.empty()) {
        anchorID_.reset();
        leadID_.reset();
    } else {
        anchorID_ = ids.front();
        leadID_ = ids.back();
    }
}

void LibraryModel::invertSelection(const std::optional<std::vector<ItemID>>& given)
{
    const auto ids = given.value_or(visibleIDs());
    std::set<ItemID> inverted;
    for (const auto& id : ids)
        if (!selectedIDs_.count(id))
            inverted.insert(id);
    setSelection(std::move(inverted));
    anchorID_.reset();
    for (const auto& id : ids)
        if (selectedIDs_.count(id)) {
            anchorID_ = id;
            break;
        }
    leadID_ = anchorID_;
}

void LibraryModel::select(const ItemID& id, SelectionModifier modifiers, const std::optional<std::vector<ItemID>>& given)
{
    const auto ids = given.value_or(visibleIDs());
    const auto position = std::find(ids.begin(), ids.end(), id);
    if (position == ids.end())
        return;
    leadID_ = id;
    if (holds(modifiers, SelectionModifier::shift) && anchorID_) {
        const auto anchor = std::find(ids.begin(), ids.end(), *anchorID_);
        if (anchor != ids.end()) {
            auto first = std::min(position, anchor);
            auto last = std::max(position, anchor);
            std::set<ItemID> range(first, last + 1);
            if (holds(modifiers, SelectionModifier::command)) {
                auto selection = selectedIDs_;
                selection.insert(range.begin(), range.end());
                setSelection(std::move(selection));
            } else {
                setSelection(std::move(range));
            }
            return;
        }
    }
    if (holds(modifiers, SelectionModifier::command)) {
        auto selection = selectedIDs_;
        if (!selection.erase(id))
            selection.insert(id);
        setSelection(std::move(selection));
        anchorID_ = id;
        return;
    }
    setSelection({id});
    anchorID_ = id;
}

void LibraryModel::moveSelection(std::int64_t by, const std::optional<std::vector<ItemID>>& given, bool extending)
{
    const auto ids = given.value_or(visibleIDs());
    if (ids.empty())
        return;
    const auto count = static_cast<std::int64_t>(ids.size());
    std::int64_t target;
    const auto lead = leadID_ ? std::find(ids.begin(), ids.end(), *leadID_) : ids.end();
    if (lead != ids.end())
        target = (lead - ids.begin()) + by;
    else
        target = by >= 1 ? by - 1 : count + by;
    target = std::clamp<std::int64_t>(target, 0, count - 1);
    select(ids[static_cast<std::size_t>(target)], extending ? SelectionModifier::shift : SelectionModifier::none,
           ids);
}

// MARK: - Ratings, favourites and recent folders

std::int64_t LibraryModel::rating(const fs::path& url) const
{
    const auto found = ratings_.find(DirectoryPath::standardized(url));
    return found == ratings_.end() ? 0 : found->second;
}

void LibraryModel::setRating(std::int64_t value, const std::vector<fs::path>& urls)
{
    const auto stored = std::clamp<std::int64_t>(value, 0, 5);
    auto ratings = ratings_;
    for (const auto& url : urls) {
        const auto id = DirectoryPath::standardized(url);
        if (value < 1)
            ratings.erase(id);
        else
            ratings[id] = stored;
    }
    assign(this, ratings_, std::move(ratings), &LibraryModel::ratingsChanged);
    if (sortOrder_ == LibrarySortOrder::rating)
        rebuildOrder();
    else
        rebuildVisible();
    savePreferences();
}

bool LibraryModel::isFavorite(const fs::path& folder) const
{
    return std::any_of(favoriteFolders_.begin(), favoriteFolders_.end(),
                       [&](const fs::path& entry) { return samePath(entry, folder); });
}

void LibraryModel::toggleFavorite(const fs::path& folder)
{
    const fs::path standardized = standardizedURL(folder);
    auto favorites = favoriteFolders_;
    if (isFavorite(standardized))
        std::erase_if(favorites, [&](const fs::path& entry) { return samePath(entry, standardized); });
    else
        favorites.push_back(standardized);
    assign(this, favoriteFolders_, std::move(favorites), &LibraryModel::favoriteFoldersChanged);
    savePreferences();
}

void LibraryModel::removeRecent(const fs::path& folder)
{
    auto recent = recentFolders_;
    std::erase_if(recent, [&](const fs::path& entry) { return samePath(entry, folder); });
    assign(this, recentFolders_, std::move(recent), &LibraryModel::recentFoldersChanged);
    savePreferences();
}

// MARK: - Move to Trash

void LibraryModel::moveConfirmedImagesToTrash(const std::vector<fs::path>& urls)
{
    if (isTrashing_ || urls.empty())
        return;
    std::set<ItemID> targets;
    for (const auto& url : urls)
        targets.insert(DirectoryPath::standardized(url));
    std::vector<TrashRequest> requests;
    for (const auto& id : targets) {
        const auto position = indexByID_.find(id);
        if (position == indexByID_.end()) {
            setError("The selected files changed. Refresh the folder before moving images to Trash.");
            return;
        }
        requests.push_back({id, items_[position->second].fileIdentity});
    }
    assign(this, isTrashing_, true, &LibraryModel::isTrashingChanged);
    const auto folder = folderURL_;
    QPointer<LibraryModel> self(this);
    listingPool_->start([self, requests = std::move(requests), folder, mover = services_.mover] {
        clearUpperVectorState();
        auto failures = mover(requests);
        postToModel(self, [folder, failures = std::move(failures)](LibraryModel& model) {
            assign(&model, model.isTrashing_, false, &LibraryModel::isTrashingChanged);
            if (model.folderURL_ == folder)
                model.refresh();
            if (!failures.empty()) {
                std::string message = "Some images could not be moved to Trash. ";
                for (std::size_t i = 0; i < failures.size(); ++i)
                    message += (i ? "\n" : "") + failures[i];
                model.setError(message);
            }
        });
    });
}

} // namespace orvel
