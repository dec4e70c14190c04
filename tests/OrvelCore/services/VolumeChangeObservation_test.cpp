/*
 * Checks which differences between two mount tables count as a change of volumes, then watches an
 * observer notice such changes in a table file. The second test replaces the file, advances a
 * stepped clock by one rescan period and counts the notices.
 */
#include "OrvelCore/services/VolumeChangeObservation.h"
#include "tests/support/SteppedQueueClock.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace std::chrono_literals;
using orvel::VolumeChangeObservation;
using orvel::test::SteppedQueueClock;
using orvel::test::TempDir;
namespace fs = std::filesystem;

namespace {

const std::string rootLine = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
// The table writes a space in a path as the octal escape \040; the parsed name has the space back.
const std::string cardLine =
    "97 22 8:17 / /media/me/EOS\\040DIGITAL rw,nosuid shared:60 - exfat /dev/sdb1 rw\n";

} // namespace

TEST(VolumeChangeObservation, OnlyMountsAndUnmountsChangeTheVolumes)
{
    const auto base = VolumeChangeObservation::mountedVolumes(rootLine + cardLine);
    // A volume is known by its mount id and mount point. Options are left out, so a remount as
    // read-only is no change, while the same path under id 98 instead of 97 is one.
    EXPECT_EQ(base, (std::set<std::string>{"22 /", "97 /media/me/EOS DIGITAL"}));
    struct Case {
        const char* name;
        std::string table;
        bool differs;
    };
    const std::vector<Case> cases{
        {"remounted read-only",
         rootLine + "97 22 8:17 / /media/me/EOS\\040DIGITAL ro,nosuid shared:60 - exfat /dev/sdb1 ro\n",
         false},
        {"card unmounted", rootLine, true},
        {"card mounted again", rootLine + "98 22 8:17 / /media/me/EOS\\040DIGITAL rw - exfat /dev/sdb1 rw\n",
         true},
        {"mount moved", rootLine + "97 22 8:17 / /mnt/card rw,nosuid shared:60 - exfat /dev/sdb1 rw\n", true},
        {"malformed line ignored", rootLine + cardLine + "garbage\n", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VolumeChangeObservation::mountedVolumes(c.table) != base, c.differs) << c.name;
}

TEST(VolumeChangeObservation, TellsOfAVolumeThatAppearsInTheMountTable)
{
    TempDir dir;
    const auto table = dir / "mountinfo";
    const auto publish = [&](const std::string& text) {
        orvel::test::writeFile(table.string() + ".new", text);
        fs::rename(table.string() + ".new", table);
    };
    publish(rootLine);
    // The table here is a plain file, which poll(2) never flags: the
    // rescans, on a clock of the test's, find the changes.
    const auto clock = std::make_shared<SteppedQueueClock>();
    // Atomic because the callback may run on another thread than the checks.
    std::atomic<int> notices{0};
    VolumeChangeObservation observation([&] { ++notices; }, table, 5ms, clock);
    // The card must not appear before the observer has taken in the starting table, or it would
    // count as there from the beginning.
    clock->waitForTimerIn(5ms);
    publish(rootLine + cardLine);
    const auto rescan = [&] {
        clock->advance(5ms);
        clock->waitForTimerIn(5ms);
    };
    rescan();
    EXPECT_EQ(notices, 1);
    rescan();
    EXPECT_EQ(notices, 1) << "an unchanged table is not reported";
    publish(rootLine);
    rescan();
    // An unmount is reported just like a mount.
    EXPECT_EQ(notices, 2);
}
