/*
 * Checks that parallelRows hands out each row exactly once, uses several threads where the machine
 * has them, and stays on the calling thread while that thread holds a SerialRowsScope. A recorder
 * collects the thread ids and row counts of one call, and the tests compare them inside, after and
 * outside such a scope.
 */
#include "OrvelCore/support/ParallelRows.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace orvel {
namespace {

// The threads that ran the slices of one call, and the rows they covered.
struct Slices {
    std::mutex lock;
    std::set<std::thread::id> threads;
    std::vector<int> rows;

    explicit Slices(std::int64_t count) : rows(static_cast<std::size_t>(count), 0) {}
    void run(std::int64_t count)
    {
        parallelRows(count, [&](std::int64_t first, std::int64_t last) {
            // Slices may run at the same time, and the set of thread ids must not be changed by
            // two of them at once.
            std::lock_guard hold(lock);
            threads.insert(std::this_thread::get_id());
            for (std::int64_t row = first; row < last; ++row)
                ++rows[static_cast<std::size_t>(row)];
        });
    }
    bool everyRowOnce() const
    {
        for (int each : rows)
            if (each != 1)
                return false;
        return true;
    }
};

TEST(ParallelRows, CoversEveryRowOnceSpreadOverThreadsUnlessSerial)
{
    Slices spread(4096);
    spread.run(4096);
    EXPECT_TRUE(spread.everyRowOnce());
    // hardware_concurrency may return 0 when the number is unknown; the checks for several threads
    // are then skipped, as on a single core.
    const bool cores = std::thread::hardware_concurrency() > 1;
    EXPECT_TRUE(!cores || spread.threads.size() > 1);

    {
        const SerialRowsScope serial;
        Slices here(4096);
        here.run(4096);
        EXPECT_TRUE(here.everyRowOnce());
        EXPECT_EQ(here.threads, std::set{std::this_thread::get_id()});
        {
            const SerialRowsScope nested;
        }
        // The inner scope gave back what the outer one set.
        Slices still(4096);
        still.run(4096);
        EXPECT_EQ(still.threads.size(), 1u);
    }
    Slices again(4096);
    again.run(4096);
    EXPECT_TRUE(!cores || again.threads.size() > 1) << "the scope ended";

    // Only the thread that holds a scope runs serially.
    const SerialRowsScope serial;
    std::size_t elsewhere = 0;
    std::thread other([&] {
        Slices there(4096);
        there.run(4096);
        elsewhere = there.threads.size();
    });
    // Joining first makes the other thread's write to elsewhere visible here.
    other.join();
    EXPECT_TRUE(!cores || elsewhere > 1);
}

TEST(ParallelRows, ASerialSliceThatThrowsPassesItsError)
{
    // Keeps the slice on this thread, where EXPECT_THROW can catch its error.
    const SerialRowsScope serial;
    EXPECT_THROW(parallelRows(100, [](std::int64_t, std::int64_t) { throw std::runtime_error("row"); }),
                 std::runtime_error);
}

} // namespace
} // namespace orvel
