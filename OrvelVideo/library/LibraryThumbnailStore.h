#pragma once

#include "OrvelVideo/library/LibraryRecords.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class QThreadPool;

namespace orvel {

// The library's thumbnails: the queue of requests, made a few at a time,
// the images within a count and byte budget (least recently used first,
// those on screen last), the files that gave none and why, and the items
// known only through a request. The images and the reasons are the model's
// published maps, kept here by reference; every change to them is told
// through `changed`. GUI thread only.
class LibraryThumbnailStore {
public:
    using ItemID = std::string;
    using Runner = std::function<void(std::function<void()> job)>;

    // Without a runner the jobs run on a pool of `jobLimit` low-priority
    // threads of the store's own.
    LibraryThumbnailStore(std::unordered_map<ItemID, QImage>& images,
                          std::unordered_map<ItemID, std::string>& unreadable, std::function<void()> changed,
                          std::size_t countLimit, std::int64_t byteLimit, int jobLimit, Runner runner);
    ~LibraryThumbnailStore();

    int jobLimit() const { return jobLimit_; }
    int activeJobs() const { return active_; }

    // The tiles on screen.
    bool markVisible(const ItemID& id) { return visible_.insert(id).second; }
    void forgetVisible(const ItemID& id) { visible_.erase(id); }
    void forgetAllVisible() { visible_.clear(); }
    const std::set<ItemID>& visibleIDs() const { return visible_; }

    // Queues a thumbnail unless it is made, failed or already asked for
    // (a made one counts as used now); false when nothing was queued.
    bool enqueue(const LibraryItem& item);
    // Drops a queued request that has not started.
    void dropQueued(const ItemID& id);
    // Forgets every queued request (and, with `failures`, which files failed).
    void dropRequests(bool failures);
    // Forgets the images, their costs and the items known through requests.
    void clear();
    // The next request to start, counted as a running job; none while the
    // limit is reached or nothing is queued.
    std::optional<LibraryItem> startNext();
    void run(std::function<void()> job) { runner_(std::move(job)); }
    void jobEnded() { --active_; }
    // A job's answer for the current folder.
    void requestAnswered(const ItemID& id) { requested_.erase(id); }
    void store(const ItemID& id, QImage image, std::int64_t cost);
    void storeUnreadable(const ItemID& id, const std::string& reason);
    // The file changed: its image and what was known of it go.
    void invalidate(const ItemID& id);
    // Waits for the store's own pool.
    void waitForDone();

    const LibraryItem* external(const ItemID& id) const;
    void setExternal(const ItemID& id, LibraryItem item) { external_[id] = std::move(item); }

private:
    void touch(const ItemID& id);
    void trim();
    void forgetCost(const ItemID& id);

    std::unordered_map<ItemID, QImage>& images_;
    std::unordered_map<ItemID, std::string>& unreadable_;
    std::function<void()> changed_;
    std::size_t countLimit_;
    std::int64_t byteLimit_;
    int jobLimit_;
    int active_ = 0;
    std::vector<LibraryItem> pending_;
    std::set<ItemID> requested_;
    std::set<ItemID> failed_;
    std::unordered_map<ItemID, LibraryItem> external_;
    std::vector<ItemID> order_;
    std::unordered_map<ItemID, std::int64_t> costs_;
    std::int64_t bytes_ = 0;
    std::set<ItemID> visible_;
    std::unique_ptr<QThreadPool> pool_;
    Runner runner_;
};

} // namespace orvel
