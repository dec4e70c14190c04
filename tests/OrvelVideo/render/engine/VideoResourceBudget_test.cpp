/*
 * Checks the memory limit for video work in three steps: the budget derived from the machine's
 * memory and compared with the process's footprint, the footprint read from Linux status text, and
 * the cgroup limits that lower the memory counted. Exact values are tested on made-up text and
 * folders, and the running process gets only loose checks.
 */
#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/render/engine/VideoResourceBudget.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace orvel;
using orvel::test::TempDir;
using orvel::test::writeFile;

namespace {

// Unsigned 64-bit, because 8 * gib is 2 to the 33rd and would not fit in 32 bits.
constexpr std::uint64_t gib = 1ull << 30;

// Gives "passed" when nothing is thrown. An exception other than RenderError is not caught and
// fails the test.
std::string checkMessage(std::optional<std::uint64_t> footprint, std::uint64_t budget)
{
    try {
        VideoResourceBudget::check(footprint, budget);
    } catch (const RenderError& error) {
        return error.what();
    }
    return "passed";
}

} // namespace

TEST(VideoResourceBudget, TheFootprintCheck)
{
    const auto budget = VideoResourceBudget::processBytesFor(8 * gib);
    ASSERT_EQ(budget, gib);
    // The budget itself is still allowed; one byte more is refused.
    EXPECT_EQ(checkMessage(gib, budget), "passed");
    EXPECT_EQ(checkMessage(gib + 1, budget), VideoResourceBudget::exceededMessage);
    EXPECT_EQ(checkMessage(std::nullopt, budget), "passed") << "an unreadable footprint passes";
    EXPECT_NO_THROW(VideoResourceBudget::check()) << "this test process is far below its budget";
}

TEST(VideoResourceBudget, FootprintFromTheStatusFile)
{
    // Resident and swapped memory are added: 1000 + 24 = 1024 kB, each of 1024 bytes, so 1 MiB.
    EXPECT_EQ(VideoResourceBudget::footprintFromStatus("Name:\tx\nVmRSS:\t  1000 kB\nVmSwap:\t      24 kB\n"),
              1024u * 1024u);
    EXPECT_EQ(VideoResourceBudget::footprintFromStatus("VmRSS:\t 7 kB\n"), 7u * 1024u) << "no swap line";
    EXPECT_EQ(VideoResourceBudget::footprintFromStatus("VmRSSX:\t 7 kB\n"), std::nullopt);
    EXPECT_EQ(VideoResourceBudget::footprintFromStatus(""), std::nullopt);
    const auto own = VideoResourceBudget::processFootprint();
    ASSERT_TRUE(own);
    EXPECT_GT(*own, 1u << 20);
}

TEST(VideoResourceBudget, ACgroupLimitLowersTheMachinesMemory)
{
    TempDir root;
    std::filesystem::create_directories(root / "a" / "b");
    writeFile(root / "memory.max", "max\n");
    writeFile(root / "a" / "memory.max", "8589934592\n");
    writeFile(root / "a" / "b" / "memory.max", "max\n");
    // The limits are 8 GiB at /a and none at /a/b or the root, where "max" means unlimited. The
    // smallest on the way up counts, so 4 GiB at /a/b wins later.
    EXPECT_EQ(VideoResourceBudget::cgroupMemoryLimit("/a/b", root.path().string()), 8 * gib)
        << "a limit above the process's own group still holds";
    writeFile(root / "a" / "b" / "memory.max", "4294967296\n");
    EXPECT_EQ(VideoResourceBudget::cgroupMemoryLimit("/a/b", root.path().string()), 4 * gib);
    EXPECT_EQ(VideoResourceBudget::cgroupMemoryLimit("/", root.path().string()), std::nullopt);
    EXPECT_EQ(VideoResourceBudget::cgroupMemoryLimit("/missing", root.path().string()), std::nullopt);
    EXPECT_GT(VideoResourceBudget::availablePhysicalMemory(), 0u);
}
