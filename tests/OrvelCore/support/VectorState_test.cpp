#include "OrvelCore/services/SerialQueue.h"
#include "OrvelCore/support/ParallelRows.h"
#include "OrvelCore/support/VectorState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace orvel {
namespace {

#if defined(__x86_64__)

// Whether the processor reports which register states are in use (XGETBV
// with ECX = 1) and has AVX at all.
bool canObserve()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_AVX) || !(c & bit_OSXSAVE))
        return false;
    if (!__get_cpuid_count(0xd, 1, &a, &b, &c, &d))
        return false;
    return (a & (1u << 2)) != 0;
}

bool upperHalvesInUse()
{
    unsigned low = 0, high = 0;
    asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(1));
    return (low & (1u << 2)) != 0;
}

// What a library returning without clearing its AVX registers leaves.
void dirtyUpperHalves()
{
    asm volatile("vpcmpeqd %%xmm1, %%xmm1, %%xmm1\n\tvinsertf128 $1, %%xmm1, %%ymm1, %%ymm1" ::: "xmm1");
}

class VectorStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!canObserve())
            GTEST_SKIP() << "the processor does not report its register state";
        dirtyUpperHalves();
        ASSERT_TRUE(upperHalvesInUse());
    }
};

TEST_F(VectorStateTest, ClearingLeavesTheUpperHalvesUnused)
{
    clearUpperVectorState();
    EXPECT_FALSE(upperHalvesInUse());
}

TEST_F(VectorStateTest, ParallelSlicesStartClean)
{
    std::atomic<int> dirty{0}, slices{0};
    parallelRows(4096, [&](std::int64_t, std::int64_t) {
        ++slices;
        if (upperHalvesInUse())
            ++dirty;
    });
    EXPECT_GT(slices.load(), 0);
    EXPECT_EQ(dirty.load(), 0);
}

TEST_F(VectorStateTest, QueueJobsStartClean)
{
    SerialQueue queue("test.vector-state", WorkPriority::userInitiated);
    std::promise<bool> seen;
    // The job dirties its own thread first, as a library call could, and the
    // next job must still start clean.
    queue.post([] { dirtyUpperHalves(); });
    queue.post([&] { seen.set_value(upperHalvesInUse()); });
    EXPECT_FALSE(seen.get_future().get());
}

#endif

} // namespace
} // namespace orvel
