#pragma once

#include "OrvelCore/services/SerialQueue.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace orvel {

// Tells its owner when a volume was mounted or unmounted, from the process's
// mount table. The kernel flags every change of /proc/self/mountinfo to
// poll(2) with POLLPRI; the table is also read again every `rescanInterval`
// in case a change slipped by. A change that neither adds nor removes a mount
// (a remount with other options) is not reported. Linux has no notice for a
// renamed volume, so none is given.
//
// `changed` runs on the observation's own queue "com.orvel.volume-watch";
// owners hop to their own thread themselves. Destroying the observation stops
// the notices.
class VolumeChangeObservation {
public:
    static constexpr std::chrono::milliseconds defaultRescanInterval{5000};

    explicit VolumeChangeObservation(std::function<void()> changed);
    // The rescans run on `clock` (the steady clock when none is given).
    VolumeChangeObservation(std::function<void()> changed, std::filesystem::path mountTable,
                            std::chrono::milliseconds rescanInterval, std::shared_ptr<QueueClock> clock = nullptr);
    ~VolumeChangeObservation();
    VolumeChangeObservation(const VolumeChangeObservation&) = delete;
    VolumeChangeObservation& operator=(const VolumeChangeObservation&) = delete;

    // What identifies the mounts of a mountinfo text: each mount's id with
    // its mount point. Two tables with the same set hold the same volumes.
    static std::set<std::string> mountedVolumes(std::string_view mountTable);

private:
    struct State;

    std::shared_ptr<State> state_;
    SerialQueue queue_; // after state_: it stops before the state goes
};

} // namespace orvel
