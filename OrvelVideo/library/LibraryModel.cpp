/*
 * Keeps the state of the photo library on the GUI thread and announces its changes by signals. A
 * load runs from loadFolder() through the background listing to finishLoad(), which ignores an
 * outdated result and otherwise merges the listing or reports the failure. Merging replaces the
 * items with their index and name keys, then sorts, then filters into the visible list. Thumbnail
 * jobs carry the generation they started in, so a result from before a later load changes nothing.
 * Changes to stored settings end in savePreferences(), which writes after a delay.
 */
#include "OrvelVideo/library/LibraryModel.h"

#include "OrvelCore/app/AppIdentity.h"
#include "OrvelCore/services/DirectoryPath.h"
#include "OrvelCore/support/DisplayText.h"
#include "OrvelCore/support/VectorState.h"
#include "OrvelVideo/library/LibraryFolderChooser.h"
#include "OrvelVideo/library/LibraryPosting.h"
#include "OrvelVideo/sharedmodel/FolderTreeModel.h"
#include "OrvelVideo/sharedmodel/Publish.h"

#include <QPointer>

#include <algorithm>
#include <cerrno>
#include <unordered_set>

namespace fs = std::filesystem;

namespace orvel {

namespace {

fs::path standardizedURL(const fs::path& path)
{
    return DirectoryPath::standardized(path);
}

bool samePath(const fs::path& a, const fs::path& b)
{
    return DirectoryPath::standardized(a) == DirectoryPath::standardized(b);
}

template <class T, class Signal>
void assign(LibraryModel* model, T& field, T value, Signal signal)
{
    // For callers that have nothing further to do on a change; the setters that must rebuild
    // something call publish() themselves and look at its result.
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

} // namespace

const std::set<std::string>& LibraryModel::rawExtensions()
{
    return libraryRawExtensions();
}

const std::set<std::string>& LibraryModel::supportedExtensions()
{
    return librarySupportedExtensions();
}

std::vector<LibraryItem> LibraryModel::listImages(const fs::path& folder, const std::atomic<bool>& cancelled)
{
    return listLibraryImages(folder, cancelled);
}

LibraryModel::LibraryModel(std::optional<fs::path> preferencesDirectory, Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)),
      preferences_(*this, preferencesDirectory.value_or(AppIdentity::dataDirectory()) / "Library" / "preferences.json",
                   services_.clock,
                   [this](const std::string& message) { setError("Library settings could not be saved. " + message); }),
      navigation_(backHistoryLimit), listing_(*this, services_.lister, [this] { automaticRefresh(); }),
      thumbnailStore_(thumbnails_, unreadable_, [this] { emit thumbnailsChanged(); }, thumbnailCountLimit,
                      thumbnailByteLimit, services_.thumbnailWorkers.value_or(libraryThumbnailWorkers()),
                      services_.thumbnailRunner),
      selection_(selectedIDs_, [this] { emit selectedIDsChanged(); }), trash_(services_.mover)
{
    // An empty lister is replaced inside LibraryListing; the thumbnail maker and the chooser get
    // their defaults here.
    if (!services_.thumbnailMaker)
        services_.thumbnailMaker = &makeLibraryThumbnail;
    if (!services_.chooser)
        services_.chooser = std::make_shared<DialogFolderChooser>();

    FolderTreeModel::Options tree;
    tree.home = services_.homeFolder;
    if (!services_.mountTable.empty())
        tree.mountTable = services_.mountTable;
    folderTree_ = std::make_unique<FolderTreeModel>(std::move(tree));

    readPreferences();

    QPointer<LibraryModel> self(this);
    folderTree_->onVolumesChanged = [self] {
        // A volume that comes or goes can change what the open folder holds, so it is loaded
        // again.
        if (self)
            self->automaticRefresh();
    };
}

LibraryModel::~LibraryModel()
{
    // A rating set just before the window closes still reaches the disk.
    flushPreferences();
    // Waits for the lister, for a Trash job on the same pool and then for the thumbnail jobs.
    // Results they have posted are dropped once the model is gone.
    listing_.stop();
    thumbnailStore_.waitForDone();
    listing_.stopWatching();
}

// MARK: - Preferences

void LibraryModel::readPreferences()
{
    preferences_.read([this](const LibraryPreferences& stored) {
        std::vector<fs::path> favorites;
        for (const auto& path : stored.favorites)
            if (!path.empty())
                favorites.push_back(standardizedURL(path));
        assign(this, favoriteFolders_, std::move(favorites), &LibraryModel::favoriteFoldersChanged);
        std::vector<fs::path> recent;
        for (const auto& path : stored.recent) {
            if (path.empty())
                continue;
            // Empty entries are skipped before this test, so they do not use up a place in the
            // list.
            if (recent.size() == recentFolderLimit)
                break;
            recent.push_back(standardizedURL(path));
        }
        assign(this, recentFolders_, std::move(recent), &LibraryModel::recentFoldersChanged);
        std::map<ItemID, std::int64_t> ratings;
        // A rating outside 1 to 5 is dropped, not clamped: a stored 6 leaves the image without an
        // entry.
        for (const auto& [id, stars] : stored.ratings)
            if (!id.empty() && stars >= 1 && stars <= 5)
                ratings[id] = stars;
        assign(this, ratings_, std::move(ratings), &LibraryModel::ratingsChanged);
        setSortOrder(*librarySortOrder(stored.sort));
        setFileFilter(*libraryFileFilter(stored.fileFilter));
        // Values from -1 to 5 are kept; a stored 7 falls back to -1.
        setRatingFilter(stored.ratingFilter >= -1 && stored.ratingFilter <= 5 ? stored.ratingFilter : -1);
        if (stored.lastFolder)
            assign(this, lastFolderURL_, std::optional<fs::path>(standardizedURL(*stored.lastFolder)),
                   &LibraryModel::lastFolderURLChanged);
    });
}

void LibraryModel::savePreferences()
{
    // The setters that apply the stored values end here too; without this test, reading would
    // schedule a write of a half-restored state.
    if (preferences_.isReading())
        return;
    // A complete copy taken now, so what is written belongs together even if the model changes
    // during the delay.
    LibraryPreferences snapshot;
    snapshot.favorites = paths(favoriteFolders_);
    snapshot.recent = paths(recentFolders_);
    snapshot.ratings = ratings_;
    snapshot.sort = std::string(rawValue(sortOrder_));
    snapshot.fileFilter = std::string(rawValue(fileFilter_));
    snapshot.ratingFilter = ratingFilter_;
    if (lastFolderURL_)
        snapshot.lastFolder = lastFolderURL_->string();
    preferences_.schedule(std::move(snapshot), std::chrono::milliseconds(preferenceWriteDelayMs));
}

void LibraryModel::flushPreferences()
{
    preferences_.flush();
}

// MARK: - Published settings

void LibraryModel::setSearch(const std::string& text)
{
    // The search text is not among the stored preferences, so nothing is saved here; loadFolder()
    // empties it for another folder.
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
    // Only a new order needs sorting again. rebuildOrder() goes on to the visible list, which is
    // all that a changed filter has to rebuild.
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
    // The index refers to positions in items_, so it is built after the move, and before the
    // signal so that a listener calling item() finds the new list.
    listing_.index(items_, std::move(keys));
    emit itemsChanged();
}

// MARK: - Loading

void LibraryModel::loadFolder(const fs::path& folderArgument, bool preserving)
{
    const fs::path folder = standardizedURL(folderArgument);
    // openFolder() asks for no preserving, so opening the present folder again also starts from an
    // empty list; refresh() and automaticRefresh() keep what is shown until the new listing
    // arrives.
    const bool keep = preserving && folderURL_ && samePath(*folderURL_, folder);

    // This comes first: from here on, listing and thumbnail results already under way count as
    // outdated, whatever the signals below set off.
    listing_.beginGeneration();
    const Uuid generation = listing_.generation();

    // Copies of the old items travel with the load because they hold the pixel sizes learnt from
    // thumbnails, which a listing that opens no file cannot supply.
    std::unordered_map<ItemID, LibraryItem> previous;
    if (keep) {
        previous.reserve(items_.size());
        for (const auto& item : items_)
            previous.emplace(item.id(), item);
    }

    // Taking the set empties it, so these reports belong to this load alone. mergeListing() treats
    // the files as changed even if their size and date look the same.
    std::set<ItemID> forced = listing_.takeChangedFiles();
    thumbnailStore_.dropRequests(true);

    if (!keep) {
        thumbnailStore_.clear();
        if (!items_.empty())
            setItems({}, {});
        listing_.clearIndex();
        if (!visibleItems_.empty()) {
            visibleItems_.clear();
            emit visibleItemsChanged();
        }
        order_.clear();
        thumbnailStore_.forgetAllVisible();
        selection_.clear();
        // Changing the search rebuilds the visible list, so this waits until items, index and
        // order are empty; earlier it would show the old folder's images again.
        setSearch("");
        assign(this, completedThumbnails_, std::int64_t(0), &LibraryModel::completedThumbnailsChanged);
        assign(this, hasListedFolder_, false, &LibraryModel::hasListedFolderChanged);
    }

    // Announced after the old folder's items are cleared, so a listener does not find them under
    // the new folder.
    assign(this, folderURL_, std::optional<fs::path>(folder), &LibraryModel::folderURLChanged);
    setError(std::nullopt);
    // One of the two flags is raised: loading for a newly opened folder, refreshing for one whose
    // items stay on screen.
    setLoadingState(!keep, keep);

    folderTree_->reveal(folder);
    // Asked for before the listing starts, so a change made while it runs can reach
    // automaticRefresh() and lead to another load.
    syncWatcher();

    listing_.start(folder, [this, generation, folder, previous = std::move(previous),
                            forced = std::move(forced)](std::shared_ptr<LibraryListingResult> result) mutable {
        finishLoad(generation, folder, std::move(previous), std::move(forced), std::move(result));
    });
}

void LibraryModel::finishLoad(const Uuid& generation, const fs::path& folder,
                              std::unordered_map<ItemID, LibraryItem> previous, std::set<ItemID> forced,
                              std::shared_ptr<LibraryListingResult> result)
{
    // A later load or cancelLoading() has moved the generation on. The loading flags are left
    // alone as well, since they now describe that newer state.
    if (!listing_.isCurrent(generation))
        return;
    listing_.finished();
    if (result->succeeded)
        mergeListing(folder, *result, previous, forced);
    else
        reportFailedListing(result->code, result->description);
}

void LibraryModel::mergeListing(const fs::path& folder, LibraryListingResult& result,
                                const std::unordered_map<ItemID, LibraryItem>& previous, const std::set<ItemID>& forced)
{
    auto& listing = result.listing;
    // Three kinds of change are gathered: files the watcher named, files that are gone, and files
    // that are new or differ. A file can come in twice, for example named by the watcher and then
    // found missing, so duplicates are removed below.
    std::vector<ItemID> changedIDs(forced.begin(), forced.end());
    std::unordered_set<std::string_view> listed;
    listed.reserve(listing.size());
    for (const auto& item : listing)
        listed.insert(item.id());
    // After opening another folder `previous` is empty, so nothing is reported as gone.
    for (const auto& [id, item] : previous)
        if (!listed.count(id))
            changedIDs.push_back(id);

    // An image whose size, date and identity are unchanged keeps its known pixel size, say 6000 ×
    // 4000. If its date has moved, or the watcher named it, it starts without that size and counts
    // as changed.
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
    // Done before the new items are announced, so that a view reacting to the signal does not draw
    // the old picture of a changed file.
    for (const auto& id : changedIDs)
        thumbnailStore_.invalidate(id);

    setItems(std::move(listing), std::move(result.keys));
    // Sorting needs the name keys that setItems() has just stored, so the two calls cannot change
    // places.
    rebuildOrder();
    setLoadingState(false, false);
    assign(this, hasListedFolder_, true, &LibraryModel::hasListedFolderChanged);

    // Only a folder that could be listed becomes the last and a recent one; a failed load does not
    // get here.
    assign(this, lastFolderURL_, std::optional<fs::path>(folder), &LibraryModel::lastFolderURLChanged);
    assign(this, recentFolders_, LibraryNavigation::visited(recentFolders_, folder, recentFolderLimit),
           &LibraryModel::recentFoldersChanged);

    savePreferences();
    if (onSourcesChanged)
        onSourcesChanged(changed);
    syncWatcher();
    // A copy is walked because requestThumbnail() marks ids as visible and so may alter the
    // store's own set.
    const std::vector<ItemID> visible(thumbnailStore_.visibleIDs().begin(), thumbnailStore_.visibleIDs().end());
    for (const auto& id : visible)
        if (const auto found = item(id))
            requestThumbnail(*found);
    // Changes seen during the load are answered by one further load. The loading flags are already
    // down; otherwise automaticRefresh() would only raise the flag again and no load would follow.
    if (listing_.refreshAgain()) {
        listing_.setRefreshAgain(false);
        automaticRefresh();
    }
}

void LibraryModel::reportFailedListing(int code, const std::string& description)
{
    setLoadingState(false, false);
    // The folder itself is gone, so its images go too. After another error, such as a denied
    // permission, a refresh leaves the earlier items in place.
    if (code == ENOENT || code == ENOTDIR) {
        // The ids are collected before setItems() empties the list they come from.
        std::set<ItemID> gone;
        for (const auto& item : items_)
            gone.insert(item.id());
        setItems({}, {});
        order_.clear();
        rebuildVisible();
        for (const auto& id : gone)
            thumbnailStore_.invalidate(id);
        assign(this, hasListedFolder_, false, &LibraryModel::hasListedFolderChanged);
        if (onSourcesChanged)
            onSourcesChanged(gone);
    }
    setError("Could not read this folder. " + description);
    if (listing_.refreshAgain()) {
        listing_.setRefreshAgain(false);
        automaticRefresh();
    }
}

void LibraryModel::restoreLastFolder()
{
    // Does nothing once a folder is open, so a late call cannot replace the user's choice.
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
    // cancel() also starts a new generation, so finishLoad() ignores a result that is already
    // queued. That is why the loading flags have to be lowered here.
    listing_.cancel();
    thumbnailStore_.dropRequests(false);
    setLoadingState(false, false);
    listing_.setRefreshAgain(false);
    setError("Folder loading cancelled. Refresh to try again.");
}

// MARK: - Search, filters and order

void LibraryModel::rebuildOrder()
{
    order_.sort(items_, listing_.nameKeys(), sortOrder_, ratings_);
    rebuildVisible();
}

void LibraryModel::rebuildVisible()
{
    // The sorted order is kept apart from the filters, so changing a filter or the search does not
    // sort again.
    visibleItems_ = order_.visible(items_, listing_.indexByID(), fileFilter_, search_, ratingFilter_, ratings_);
    emit visibleItemsChanged();
    // Images that a filter hides leave the selection, so an action on the selection does not reach
    // what is no longer shown.
    if (!selection_.isEmpty())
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
    // Recorded while folderURL_ still names the folder being left; loadFolder() overwrites it.
    navigation_.leave(folderURL_, target);
    assign(this, canGoBack_, navigation_.canGoBack(), &LibraryModel::canGoBackChanged);
    assign(this, canGoForward_, navigation_.canGoForward(), &LibraryModel::canGoForwardChanged);
    loadFolder(target, false);
}

void LibraryModel::chooseFolder()
{
    // A chooser is already open, so it is brought to the front and no second one appears.
    if (!navigation_.beginChoosing()) {
        services_.chooser->raise();
        return;
    }
    // The chooser is held by a shared pointer and may outlive this model, hence the guarded
    // pointer in the callback.
    QPointer<LibraryModel> self(this);
    services_.chooser->choose(folderURL_.value_or(fs::path()), [self](std::optional<fs::path> chosen) {
        if (!self)
            return;
        // Called for a cancelled choice as well; otherwise later calls of chooseFolder() would
        // only try to raise a dialog that is closed.
        self->navigation_.endChoosing();
        if (chosen)
            self->openFolder(*chosen);
    });
}

void LibraryModel::goBack()
{
    // The history has made its step here, so the folder is loaded directly; openFolder() would
    // record the step as a new visit.
    const auto target = navigation_.back(folderURL_);
    if (!target)
        return;
    assign(this, canGoBack_, navigation_.canGoBack(), &LibraryModel::canGoBackChanged);
    assign(this, canGoForward_, navigation_.canGoForward(), &LibraryModel::canGoForwardChanged);
    loadFolder(*target, false);
}

void LibraryModel::goForward()
{
    const auto target = navigation_.forward(folderURL_);
    if (!target)
        return;
    assign(this, canGoBack_, navigation_.canGoBack(), &LibraryModel::canGoBackChanged);
    assign(this, canGoForward_, navigation_.canGoForward(), &LibraryModel::canGoForwardChanged);
    loadFolder(*target, false);
}

void LibraryModel::goUp()
{
    if (!folderURL_)
        return;
    // The root has no parent, so nothing happens there. Elsewhere going up is an ordinary visit
    // that goBack() can undo.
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

void LibraryModel::syncWatcher()
{
    std::vector<fs::path> watched;
    if (folderURL_) {
        watched.push_back(*folderURL_);
        // Removing or renaming the open folder shows as a change in its parent, so the parent is
        // watched too.
        if (const auto parent = DirectoryPath::parent(*folderURL_))
            watched.push_back(*parent);
        std::size_t files = 0;
        for (const auto& id : thumbnailStore_.visibleIDs()) { // a sorted set: ascending by path
            // The count is compared before it rises: with a limit of 3 and five visible files, the
            // first three by path are watched.
            if (files++ == watchedFileLimit)
                break;
            watched.push_back(id);
        }
    }
    listing_.watch(std::move(watched));
}

void LibraryModel::automaticRefresh()
{
    syncWatcher();
    if (!folderURL_)
        return;
    // During a load a change only raises a flag, so ten reports lead to one more load when the
    // present one ends, not to ten restarts.
    if (!isLoading_ && !isRefreshing_)
        loadFolder(*folderURL_, true);
    else
        listing_.setRefreshAgain(true);
}

// MARK: - Thumbnails

void LibraryModel::requestThumbnail(const LibraryItem& requested)
{
    // Marking is separate from queueing, so a file on screen is watched even when no job is needed
    // for its thumbnail.
    if (thumbnailStore_.markVisible(requested.id()))
        syncWatcher();
    if (thumbnailStore_.enqueue(requested))
        drainThumbnailRequests();
}

void LibraryModel::requestThumbnail(const fs::path& url)
{
    const fs::path standardized = standardizedURL(url);
    auto found = item(standardized);
    // A file outside the open folder has no listed item, so a bare one with path and name is made.
    // applyThumbnail() later keeps it as an external item with its pixel size, where item() finds
    // it.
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
    thumbnailStore_.forgetVisible(id);
    syncWatcher();
    // This concerns requests still waiting; a job that has started runs on and its result is
    // applied as usual.
    thumbnailStore_.dropQueued(id);
}

std::optional<LibraryItem> LibraryModel::item(const fs::path& url) const
{
    // Ids are standardized paths, so a differently written path to the same file finds its item.
    // Listed items come first, then those known only through a thumbnail request.
    const auto id = DirectoryPath::standardized(url);
    const auto& index = listing_.indexByID();
    if (const auto position = index.find(id); position != index.end())
        return items_[position->second];
    if (const auto* external = thumbnailStore_.external(id))
        return *external;
    return std::nullopt;
}

void LibraryModel::drainThumbnailRequests()
{
    while (auto next = thumbnailStore_.startNext()) {
        const Uuid generation = listing_.generation();
        QPointer<LibraryModel> self(this);
        // The job works on copies of the request and the maker, and reaches the model only through
        // the posted call, which runs on the GUI thread.
        thumbnailStore_.run([self, next = std::move(*next), generation, maker = services_.thumbnailMaker] {
            clearUpperVectorState();
            auto result = maker(next);
            postWhileAlive(self, [next, generation, result = std::move(result)](LibraryModel& model) mutable {
                model.applyThumbnail(next, generation, std::move(result));
            });
        });
    }
}

void LibraryModel::applyThumbnail(const LibraryItem& requested, const Uuid& generation, LibraryThumbnailResult result)
{
    // Outdated results count as ended jobs too; if they did not, their places would stay taken and
    // the queue would come to a halt.
    thumbnailStore_.jobEnded();
    if (listing_.isCurrent(generation)) {
        const auto id = requested.id();
        thumbnailStore_.requestAnswered(id);
        assign(this, completedThumbnails_, completedThumbnails_ + 1, &LibraryModel::completedThumbnailsChanged);
        auto updated = requested;
        updated.pixelWidth = result.width;
        updated.pixelHeight = result.height;
        const auto& index = listing_.indexByID();
        if (const auto position = index.find(id); position != index.end()) {
            items_[position->second] = updated;
            emit itemsChanged();
            // visibleItems_ holds copies, so the new pixel size has to be written there as well.
            // An image hidden by a filter has no copy to update.
            const auto visible = std::find_if(visibleItems_.begin(), visibleItems_.end(),
                                              [&](const LibraryItem& item) { return item.id() == id; });
            if (visible != visibleItems_.end()) {
                *visible = updated;
                emit visibleItemsChanged();
            }
        } else {
            thumbnailStore_.setExternal(id, updated);
        }
        // A null image means that the maker failed. The reason is then stored in place of a
        // picture, with a general text if the maker gave none.
        if (!result.image.isNull())
            thumbnailStore_.store(id, std::move(result.image), result.cost);
        else
            thumbnailStore_.storeUnreadable(id, result.unreadable.empty() ? "file cannot be read" : result.unreadable);
    }
    // The place that has become free is filled at once, after an outdated result too.
    drainThumbnailRequests();
}

// MARK: - Selection

std::vector<fs::path> LibraryModel::selectedURLs() const
{
    return selection_.urls(visibleItems_);
}

std::int64_t LibraryModel::selectedByteCount() const
{
    return selection_.byteCount(visibleItems_);
}

void LibraryModel::clearSelection()
{
    selection_.clear();
}

void LibraryModel::retainSelection(const std::vector<ItemID>& ids)
{
    selection_.retain(ids);
}

void LibraryModel::selectAll(const std::optional<std::vector<ItemID>>& given)
{
    // Without an explicit list the visible ids stand in, in the order shown; the selection calls
    // below do the same.
    selection_.selectAll(given.value_or(visibleIDs()));
}

void LibraryModel::invertSelection(const std::optional<std::vector<ItemID>>& given)
{
    selection_.invert(given.value_or(visibleIDs()));
}

void LibraryModel::select(const ItemID& id, SelectionModifier modifiers, const std::optional<std::vector<ItemID>>& given)
{
    selection_.select(id, modifiers, given.value_or(visibleIDs()));
}

void LibraryModel::moveSelection(std::int64_t by, const std::optional<std::vector<ItemID>>& given, bool extending)
{
    selection_.move(by, given.value_or(visibleIDs()), extending);
}

// MARK: - Ratings, favourites and recent folders

std::int64_t LibraryModel::rating(const fs::path& url) const
{
    return libraryRating(ratings_, url);
}

void LibraryModel::setRating(std::int64_t value, const std::vector<fs::path>& urls)
{
    assign(this, ratings_, withLibraryRating(ratings_, value, urls), &LibraryModel::ratingsChanged);
    // Stars affect the order only when sorting by rating, but they can affect the rating filter in
    // every order, so the visible list is rebuilt either way.
    if (sortOrder_ == LibrarySortOrder::rating)
        rebuildOrder();
    else
        rebuildVisible();
    savePreferences();
}

bool LibraryModel::isFavorite(const fs::path& folder) const
{
    return LibraryNavigation::holds(favoriteFolders_, folder);
}

void LibraryModel::toggleFavorite(const fs::path& folder)
{
    assign(this, favoriteFolders_, LibraryNavigation::toggled(favoriteFolders_, standardizedURL(folder)),
           &LibraryModel::favoriteFoldersChanged);
    savePreferences();
}

void LibraryModel::removeRecent(const fs::path& folder)
{
    assign(this, recentFolders_, LibraryNavigation::without(recentFolders_, folder),
           &LibraryModel::recentFoldersChanged);
    savePreferences();
}

// MARK: - Move to Trash

void LibraryModel::moveConfirmedImagesToTrash(const std::vector<fs::path>& urls)
{
    // One batch runs at a time; a second request during it is ignored, not queued.
    if (isTrashing_ || urls.empty())
        return;
    auto requests = LibraryTrash::requests(urls, items_, listing_.indexByID());
    // If the requests cannot be made up, the whole batch is refused and no file is moved.
    if (!requests) {
        setError("The selected files changed. Refresh the folder before moving images to Trash.");
        return;
    }
    assign(this, isTrashing_, true, &LibraryModel::isTrashingChanged);
    trash_.start(listing_.pool(), *this, std::move(*requests), [this, folder = folderURL_](std::vector<std::string> failures) {
        assign(this, isTrashing_, false, &LibraryModel::isTrashingChanged);
        // The folder is compared with the one open at the start, so a user who has moved on
        // meanwhile gets no reload. The refresh comes before the failure message because
        // loadFolder() clears the error.
        if (folderURL_ == folder)
            refresh();
        if (!failures.empty())
            setError(LibraryTrash::failureMessage(failures));
    });
}

} // namespace orvel
