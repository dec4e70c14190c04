#pragma once

#include "OrvelCore/services/SerialIOWorker.h"
#include "OrvelCore/support/Uuid.h"
#include "OrvelVideo/library/LibraryListing.h"
#include "OrvelVideo/library/LibraryNames.h"
#include "OrvelVideo/library/LibraryNavigation.h"
#include "OrvelVideo/library/LibraryOrder.h"
#include "OrvelVideo/library/LibraryPreferenceFile.h"
#include "OrvelVideo/library/LibraryRecords.h"
#include "OrvelVideo/library/LibrarySelection.h"
#include "OrvelVideo/library/LibraryThumbnailStore.h"
#include "OrvelVideo/library/LibraryThumbnails.h"
#include "OrvelVideo/library/LibraryTrash.h"
#include "OrvelVideo/sharedmodel/ModelClock.h"

#include <QImage>
#include <QObject>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class QThreadPool;

namespace orvel {

class DirectoryWatchService;
class FolderTreeModel;

// Asks the user for a folder to browse. The real one is a window-modal folder
// dialog; tests give their own.
class LibraryFolderChooser {
public:
    virtual ~LibraryFolderChooser() = default;
    // Shows the chooser starting in `start` (empty: anywhere) and, once the
    // user has answered, calls `done` on the GUI thread with the folder, or
    // none when cancelled.
    virtual void choose(const std::filesystem::path& start,
                        std::function<void(std::optional<std::filesystem::path>)> done) = 0;
    // Brings an open chooser to the front.
    virtual void raise() = 0;
};

// The photo library behind the "Files" tab: one folder at a time, listed in
// the background, filtered, sorted and searched, with thumbnails, a desktop
// selection, ratings, favourite and recent folders and moves to the Trash.
// Lives on the GUI thread; background results come back as queued calls and
// are dropped when a newer load has started or the model is gone. The model
// publishes; the work is its collaborators': the listing and watching, the
// order and filters, the thumbnails, the selection, the navigation, the
// settings file and the Trash.
class LibraryModel : public QObject {
    Q_OBJECT

public:
    using ItemID = std::string;
    // Lists one folder; throws std::system_error (errno) or CancellationError.
    using Lister = std::function<std::vector<LibraryItem>(const std::filesystem::path& folder,
                                                          const std::atomic<bool>& cancelled)>;
    // Moves files to the Trash; returns one failure line per file that stayed.
    using TrashRequest = LibraryTrashRequest;
    using Mover = LibraryTrashMover;

    // What the model uses of the outside world; every member left empty gets
    // the real thing.
    struct Services {
        Lister lister;
        LibraryThumbnailMaker thumbnailMaker;
        Mover mover;
        std::shared_ptr<LibraryFolderChooser> chooser;
        // Where the folder tree starts ("Home"); empty: the user's home.
        std::filesystem::path homeFolder;
        // The mount table the folder tree lists volumes from; empty: the
        // process's own.
        std::filesystem::path mountTable;
        // Times the preference writes; none: the system clock.
        std::shared_ptr<ModelClock> clock;
        // How many thumbnails are made at once; none: libraryThumbnailWorkers().
        std::optional<int> thumbnailWorkers;
        // Runs one thumbnail job later, off the GUI thread; empty: the
        // model's own pool of thumbnailJobLimit() low-priority threads.
        std::function<void(std::function<void()> job)> thumbnailRunner;
    };

    static constexpr std::size_t backHistoryLimit = 100;
    static constexpr std::size_t recentFolderLimit = 12;
    static constexpr std::size_t watchedFileLimit = 200;
    static constexpr std::size_t thumbnailCountLimit = 160;
    static constexpr std::int64_t thumbnailByteLimit = 64 * 1024 * 1024;
    static constexpr int preferenceWriteDelayMs = 200;

    // With no preferences directory the settings live in the data directory.
    explicit LibraryModel(std::optional<std::filesystem::path> preferencesDirectory = std::nullopt,
                          Services services = {}, QObject* parent = nullptr);
    ~LibraryModel() override;

    static const std::set<std::string>& rawExtensions();
    static const std::set<std::string>& supportedExtensions();

    // Lists the supported image files of one folder (no recursion, nothing
    // opened), in file-browser name order. Hidden entries, entries that are
    // not regular files and names that are not UTF-8 are left out.
    static std::vector<LibraryItem> listImages(const std::filesystem::path& folder,
                                               const std::atomic<bool>& cancelled);

    // Published state.
    const std::optional<std::filesystem::path>& folderURL() const { return folderURL_; }
    const std::vector<LibraryItem>& items() const { return items_; }
    const std::vector<LibraryItem>& visibleItems() const { return visibleItems_; }
    const std::unordered_map<ItemID, QImage>& thumbnails() const { return thumbnails_; }
    const std::set<ItemID>& selectedIDs() const { return selectedIDs_; }
    bool isLoading() const { return isLoading_; }
    bool isRefreshing() const { return isRefreshing_; }
    bool isTrashing() const { return isTrashing_; }
    std::int64_t completedThumbnails() const { return completedThumbnails_; }
    // Thumbnail jobs started and not yet applied (thumbnailJobLimit at most).
    int activeThumbnailJobs() const { return thumbnailStore_.activeJobs(); }
    const std::vector<std::filesystem::path>& favoriteFolders() const { return favoriteFolders_; }
    const std::vector<std::filesystem::path>& recentFolders() const { return recentFolders_; }
    const std::optional<std::filesystem::path>& lastFolderURL() const { return lastFolderURL_; }
    const std::map<ItemID, std::int64_t>& ratings() const { return ratings_; }
    bool canGoBack() const { return canGoBack_; }
    bool canGoForward() const { return canGoForward_; }
    const std::optional<std::string>& error() const { return error_; }
    const std::string& search() const { return search_; }
    LibraryFileFilter fileFilter() const { return fileFilter_; }
    std::int64_t ratingFilter() const { return ratingFilter_; }
    LibrarySortOrder sortOrder() const { return sortOrder_; }
    FolderTreeModel& folderTree() const { return *folderTree_; }
    const std::filesystem::path& preferencesURL() const { return preferences_.url(); }
    // True once the open folder has been listed; false while a fresh load
    // runs and after one was cancelled or failed.
    bool hasListedFolder() const { return hasListedFolder_; }
    // A change on disk came while a load ran: another load follows it.
    bool refreshPending() const { return listing_.refreshAgain(); }
    // Listings started whose results (applied, or dropped as stale or
    // cancelled) have not yet come back to the GUI thread.
    int listingsInFlight() const { return listing_.inFlight(); }

    void setSearch(const std::string& text);
    void setFileFilter(LibraryFileFilter filter);
    void setRatingFilter(std::int64_t filter);
    void setSortOrder(LibrarySortOrder order);
    void setError(std::optional<std::string> message);

    // Loading.
    void restoreLastFolder();
    void refresh();
    void cancelLoading();

    // Navigation.
    void openFolder(const std::filesystem::path& folder);
    void chooseFolder();
    void goBack();
    void goForward();
    void goUp();
    bool canGoUp() const;
    std::vector<std::filesystem::path> breadcrumbs() const;
    void automaticRefresh();

    // Thumbnails, made thumbnailJobLimit() at a time.
    int thumbnailJobLimit() const { return thumbnailStore_.jobLimit(); }
    void requestThumbnail(const LibraryItem& item);
    void requestThumbnail(const std::filesystem::path& url);
    void cancelThumbnailRequest(const ItemID& id);
    std::optional<LibraryItem> item(const std::filesystem::path& url) const;
    // Why the file of an item gave no thumbnail, once its job has said so
    // ("damaged JPEG file"); kept through an in-place reload until the file
    // is tried again, dropped when the file changes or a fresh load starts.
    // Told by thumbnailsChanged.
    const std::unordered_map<ItemID, std::string>& unreadableItems() const { return unreadable_; }

    // Selection. Without a list the visible items' IDs are used.
    std::vector<std::filesystem::path> selectedURLs() const;
    std::optional<ItemID> focusedID() const { return selection_.lead(); }
    std::int64_t selectedByteCount() const;
    void clearSelection();
    void retainSelection(const std::vector<ItemID>& ids);
    void selectAll(const std::optional<std::vector<ItemID>>& ids = std::nullopt);
    void invertSelection(const std::optional<std::vector<ItemID>>& ids = std::nullopt);
    void select(const ItemID& id, SelectionModifier modifiers = SelectionModifier::none,
                const std::optional<std::vector<ItemID>>& ids = std::nullopt);
    void moveSelection(std::int64_t by, const std::optional<std::vector<ItemID>>& ids = std::nullopt,
                       bool extending = false);

    // Ratings, favourites and recent folders.
    std::int64_t rating(const std::filesystem::path& url) const;
    void setRating(std::int64_t value, const std::vector<std::filesystem::path>& urls);
    bool isFavorite(const std::filesystem::path& folder) const;
    void toggleFavorite(const std::filesystem::path& folder);
    void removeRecent(const std::filesystem::path& folder);
    // Writes a scheduled preference change now and waits until every write
    // is on disk: the termination flush and the destructor call it.
    void flushPreferences();

    // Moves files to the Trash once the user has confirmed.
    void moveConfirmedImagesToTrash(const std::vector<std::filesystem::path>& urls);

    // Told, on the GUI thread, which files changed after each load.
    std::function<void(const std::set<ItemID>&)> onSourcesChanged;

signals:
    void folderURLChanged();
    void itemsChanged();
    void visibleItemsChanged();
    void thumbnailsChanged();
    void selectedIDsChanged();
    void isLoadingChanged();
    void isRefreshingChanged();
    void isTrashingChanged();
    void completedThumbnailsChanged();
    void favoriteFoldersChanged();
    void recentFoldersChanged();
    void lastFolderURLChanged();
    void ratingsChanged();
    void canGoBackChanged();
    void canGoForwardChanged();
    void errorChanged();
    void searchChanged();
    void fileFilterChanged();
    void ratingFilterChanged();
    void sortOrderChanged();
    void hasListedFolderChanged();

private:
    void readPreferences();
    void savePreferences();
    void loadFolder(const std::filesystem::path& folder, bool preserving);
    void finishLoad(const Uuid& generation, const std::filesystem::path& folder,
                    std::unordered_map<ItemID, LibraryItem> previous, std::set<ItemID> forced,
                    std::shared_ptr<LibraryListingResult> result);
    void mergeListing(const std::filesystem::path& folder, LibraryListingResult& result,
                      const std::unordered_map<ItemID, LibraryItem>& previous, const std::set<ItemID>& forced);
    void reportFailedListing(int code, const std::string& description);
    void rebuildOrder();
    void rebuildVisible();
    void syncWatcher();
    void drainThumbnailRequests();
    void applyThumbnail(const LibraryItem& requested, const Uuid& generation, LibraryThumbnailResult result);
    std::vector<ItemID> visibleIDs() const;
    void setLoadingState(bool loading, bool refreshing);
    void setItems(std::vector<LibraryItem> items, LibraryNameKeys keys);

    // Published.
    std::optional<std::filesystem::path> folderURL_;
    std::vector<LibraryItem> items_;
    std::vector<LibraryItem> visibleItems_;
    std::unordered_map<ItemID, QImage> thumbnails_;
    std::set<ItemID> selectedIDs_;
    bool isLoading_ = false;
    bool isRefreshing_ = false;
    bool isTrashing_ = false;
    std::int64_t completedThumbnails_ = 0;
    std::vector<std::filesystem::path> favoriteFolders_;
    std::vector<std::filesystem::path> recentFolders_;
    std::optional<std::filesystem::path> lastFolderURL_;
    std::map<ItemID, std::int64_t> ratings_;
    bool canGoBack_ = false;
    bool canGoForward_ = false;
    std::optional<std::string> error_;
    std::string search_;
    LibraryFileFilter fileFilter_ = LibraryFileFilter::all;
    std::int64_t ratingFilter_ = -1;
    LibrarySortOrder sortOrder_ = LibrarySortOrder::nameAscending;
    bool hasListedFolder_ = false;
    std::unordered_map<ItemID, std::string> unreadable_;

    // The work, by concern.
    Services services_;
    std::unique_ptr<FolderTreeModel> folderTree_;
    LibraryPreferenceFile preferences_;
    LibraryNavigation navigation_;
    LibraryListing listing_;
    LibraryOrder order_;
    LibraryThumbnailStore thumbnailStore_;
    LibrarySelection selection_;
    LibraryTrash trash_;
};

} // namespace orvel
