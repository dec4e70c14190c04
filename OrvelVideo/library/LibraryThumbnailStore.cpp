/*
 * Keeps a bounded cache of thumbnail images and the queue of requests that fill it. An item goes
 * from enqueue to startNext, which takes a job slot, and its work is handed to run; the outcome
 * comes back through store or storeUnreadable. Neither of those clears the request mark or frees
 * the slot, so requestAnswered and jobEnded have to be called as well. No method takes a lock: the
 * state belongs to one thread, and only the jobs run elsewhere.
 */
#include "OrvelVideo/library/LibraryThumbnailStore.h"

#include "OrvelCore/services/SerialQueue.h"
#include "OrvelCore/support/ParallelRows.h"

#include <QThreadPool>

#include <algorithm>

namespace orvel {

LibraryThumbnailStore::LibraryThumbnailStore(std::unordered_map<ItemID, QImage>& images,
                                             std::unordered_map<ItemID, std::string>& unreadable,
                                             std::function<void()> changed, std::size_t countLimit,
                                             std::int64_t byteLimit, int jobLimit, Runner runner)
    : images_(images), unreadable_(unreadable), changed_(std::move(changed)), countLimit_(countLimit),
      byteLimit_(byteLimit), jobLimit_(std::max(1, jobLimit)), pool_(std::make_unique<QThreadPool>()),
      runner_(std::move(runner))
{
    pool_->setMaxThreadCount(jobLimit_);
    // The lambda holds a bare pointer to the pool. runner_ is declared after pool_ and so is
    // destroyed first, and the pool's own destructor then waits for jobs still running.
    if (!runner_)
        runner_ = [pool = pool_.get()](std::function<void()> job) {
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
}

LibraryThumbnailStore::~LibraryThumbnailStore() = default;

void LibraryThumbnailStore::waitForDone()
{
    // When the constructor was given a runner this pool is idle, and the call does not wait for
    // that runner's jobs.
    pool_->waitForDone();
}

bool LibraryThumbnailStore::enqueue(const LibraryItem& item)
{
    const auto& id = item.id();
    if (images_.count(id)) {
        touch(id);
        return false;
    }
    if (failed_.count(id))
        return false;
    // The mark outlives the queue entry: startNext leaves it in place, so a repeated request is
    // refused while its job runs too.
    if (!requested_.insert(id).second)
        return false;
    pending_.push_back(item);
    return true;
}

void LibraryThumbnailStore::dropQueued(const ItemID& id)
{
    const auto before = pending_.size();
    std::erase_if(pending_, [&](const LibraryItem& item) { return item.id() == id; });
    // Only a request that was still queued loses its mark; one whose job is running keeps it.
    if (pending_.size() != before)
        requested_.erase(id);
}

void LibraryThumbnailStore::dropRequests(bool failures)
{
    pending_.clear();
    requested_.clear();
    if (failures)
        failed_.clear();
}

void LibraryThumbnailStore::clear()
{
    // Failure marks stay, so enqueue goes on refusing a failed file until dropRequests(true) or
    // invalidate forgets it.
    external_.clear();
    order_.clear();
    costs_.clear();
    bytes_ = 0;
    if (!images_.empty() || !unreadable_.empty()) {
        images_.clear();
        unreadable_.clear();
        changed_();
    }
}

std::optional<LibraryItem> LibraryThumbnailStore::startNext()
{
    if (active_ >= jobLimit_ || pending_.empty())
        return std::nullopt;
    auto next = pending_.front();
    pending_.erase(pending_.begin());
    ++active_;
    return next;
}

void LibraryThumbnailStore::store(const ItemID& id, QImage image, std::int64_t cost)
{
    images_[id] = std::move(image);
    costs_[id] = cost;
    bytes_ += cost;
    unreadable_.erase(id);
    touch(id);
    // Eviction comes before the notice, so listeners see the maps as they will stay. An image that
    // alone exceeds byteLimit_ is evicted again right here.
    trim();
    changed_();
}

void LibraryThumbnailStore::storeUnreadable(const ItemID& id, const std::string& reason)
{
    failed_.insert(id);
    if (auto [at, added] = unreadable_.try_emplace(id, reason); added || at->second != reason) {
        at->second = reason;
        changed_();
    }
}

void LibraryThumbnailStore::invalidate(const ItemID& id)
{
    if (images_.erase(id))
        changed_();
    std::erase(order_, id);
    forgetCost(id);
    external_.erase(id);
    failed_.erase(id);
    if (unreadable_.erase(id))
        changed_();
}

const LibraryItem* LibraryThumbnailStore::external(const ItemID& id) const
{
    const auto found = external_.find(id);
    return found == external_.end() ? nullptr : &found->second;
}

void LibraryThumbnailStore::touch(const ItemID& id)
{
    std::erase(order_, id);
    order_.push_back(id);
}

void LibraryThumbnailStore::forgetCost(const ItemID& id)
{
    if (const auto cost = costs_.find(id); cost != costs_.end()) {
        bytes_ -= cost->second;
        costs_.erase(cost);
    }
}

void LibraryThumbnailStore::trim()
{
    // With countLimit_ at 2, order a, b, c and only a visible, b goes although a is older.
    while (images_.size() > countLimit_ || bytes_ > byteLimit_) {
        if (order_.empty())
            return;
        // The least recently used thumbnail whose tile is not on screen goes
        // first; a visible one only when nothing else is left.
        auto victim = std::find_if(order_.begin(), order_.end(), [&](const ItemID& id) { return !visible_.count(id); });
        if (victim == order_.end())
            victim = order_.begin();
        // A copy, since erasing the entry would leave a reference dangling and the id is still
        // needed below.
        const auto id = *victim;
        order_.erase(victim);
        images_.erase(id);
        external_.erase(id);
        forgetCost(id);
    }
}

} // namespace orvel
