#include "OrvelCore/services/VolumeChangeObservation.h"

#include "OrvelCore/services/SystemFiles.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace orvel {

struct VolumeChangeObservation::State {
    std::function<void()> changed;
    std::filesystem::path mountTable;
    std::chrono::milliseconds rescanInterval{};
    int pollFd = -1;
    std::set<std::string> volumes;

    ~State()
    {
        if (pollFd >= 0)
            ::close(pollFd);
    }

    void rescan()
    {
        // A table that cannot be read is left as it was last seen rather than
        // reported as every volume gone.
        const auto text = systemfiles::read(mountTable);
        if (!text)
            return;
        auto now = mountedVolumes(*text);
        if (now == volumes)
            return;
        volumes = std::move(now);
        if (changed)
            changed(); // last: the owner may destroy the observation from here
    }

    void scheduleRescan(SerialQueue& queue, const std::shared_ptr<State>& self)
    {
        queue.scheduleAfter(rescanInterval, [self, &queue] {
            self->scheduleRescan(queue, self);
            self->rescan();
        });
    }
};

VolumeChangeObservation::VolumeChangeObservation(std::function<void()> changed)
    : VolumeChangeObservation(std::move(changed), "/proc/self/mountinfo", defaultRescanInterval)
{
}

VolumeChangeObservation::VolumeChangeObservation(std::function<void()> changed,
                                                 std::filesystem::path mountTable,
                                                 std::chrono::milliseconds rescanInterval,
                                                 std::shared_ptr<QueueClock> clock)
    : state_(std::make_shared<State>()),
      queue_("com.orvel.volume-watch", WorkPriority::utility, std::move(clock))
{
    state_->changed = std::move(changed);
    state_->mountTable = std::move(mountTable);
    state_->rescanInterval = rescanInterval;
    // Opened before the baseline is read, so that a change in between still
    // wakes the queue; the baseline is taken before the constructor returns,
    // so that a mount right after construction is reported.
    state_->pollFd = ::open(state_->mountTable.c_str(), O_RDONLY | O_CLOEXEC);
    if (const auto text = systemfiles::read(state_->mountTable))
        state_->volumes = mountedVolumes(*text);
    queue_.post([state = state_, queue = &queue_] {
        if (state->pollFd >= 0)
            queue->watchDescriptor(state->pollFd, POLLPRI, [state](short) { state->rescan(); });
        state->scheduleRescan(*queue, state);
    });
}

VolumeChangeObservation::~VolumeChangeObservation() = default;

std::set<std::string> VolumeChangeObservation::mountedVolumes(std::string_view mountTable)
{
    std::set<std::string> volumes;
    for (const auto& entry : systemfiles::parseMountTable(mountTable))
        volumes.insert(entry.mountID + " " + entry.mountPoint);
    return volumes;
}

} // namespace orvel
