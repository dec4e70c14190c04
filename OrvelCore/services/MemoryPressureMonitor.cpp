/*
 * Turns kernel memory figures into a pressure level and tells an owner when that level changes. On
 * the monitor's own queue a repeating timer takes a sample: the stall averages, or failing those
 * the available memory, give a base level, and newly counted cgroup events can raise it. The
 * levels found so far live in State, because a new reading is judged against the last one. Once
 * the constructor has filled it, State is used only on the queue's thread, so it needs no lock.
 */
#include "OrvelCore/services/MemoryPressureMonitor.h"

#include "OrvelCore/services/SystemFiles.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace orvel {

namespace {

using Level = MemoryPressureLevel;

// A threshold with hysteresis: reached at `enter`, kept until the value is
// back past `leave`. Figures are percentages (see the header).
struct Threshold {
    double enter;
    double leave;
    bool rising; // pressure grows with the value (stalls) or shrinks (free memory)

    // `alreadyHeld` picks the limit: 12 % available does not start a warning (not below 10) but
    // keeps one going (below 15). Rising thresholds include their limit, so a stall of exactly 5 %
    // still holds; falling ones exclude it, so 15 % available ends the warning.
    bool holds(double value, bool alreadyHeld) const
    {
        const double limit = alreadyHeld ? leave : enter;
        return rising ? value >= limit : value < limit;
    }
};

constexpr Threshold someStallWarning{10.0, 5.0, true};
constexpr Threshold fullStallCritical{10.0, 5.0, true};
constexpr Threshold availableWarning{10.0, 15.0, false};
constexpr Threshold availableCritical{5.0, 7.5, false};

struct Stalls {
    double some = 0;
    double full = 0;
};

// "avg10" of the line that starts with `kind`, if the text has one.
std::optional<double> averageOverTenSeconds(std::string_view text, std::string_view kind)
{
    for (const auto line : systemfiles::lines(text)) {
        if (line.substr(0, kind.size()) != kind || line.substr(kind.size(), 1) != " ")
            continue;
        const auto field = line.find("avg10=");
        if (field == std::string_view::npos)
            return std::nullopt;
        // Skips the six characters of "avg10=", so that "some avg10=12.34 avg60=0.50" is parsed
        // from the 1 up to the space and gives 12.34.
        const char* first = line.data() + field + 6;
        double value = 0;
        // from_chars ignores the locale, which the interface may have set.
        auto [stop, error] = std::from_chars(first, line.data() + line.size(), value);
        if (error != std::errc() || stop == first)
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

std::optional<Stalls> readStalls(const std::filesystem::path& file)
{
    const auto text = systemfiles::read(file);
    if (!text)
        return std::nullopt;
    const auto some = averageOverTenSeconds(*text, "some");
    // An empty result makes sample() turn to the available memory instead.
    if (!some)
        return std::nullopt;
    // A text without a "full" line counts as no full stalls.
    return Stalls{*some, averageOverTenSeconds(*text, "full").value_or(0.0)};
}

std::optional<Level> availableMemoryLevel(const std::filesystem::path& meminfo, Level previous)
{
    const auto text = systemfiles::read(meminfo);
    if (!text)
        return std::nullopt;
    const auto total = systemfiles::numberAfterKey(*text, "MemTotal");
    const auto available = systemfiles::numberAfterKey(*text, "MemAvailable");
    if (!total || !available || *total == 0)
        return std::nullopt;
    // 1,200,000 of 16,000,000 is 7.5 %, a warning whatever the previous level was, since even a
    // held critical ends at 7.5.
    return levelForAvailableMemory(100.0 * static_cast<double>(*available) / static_cast<double>(*total),
                                   previous);
}

// The order of the keys matters: fromEvents() takes index 0, "high", as a warning and the others
// as critical.
struct EventCounters {
    static constexpr std::array<std::string_view, 5> keys{"high", "max", "oom", "oom_kill", "oom_group_kill"};
    std::array<std::uint64_t, keys.size()> values{};
};

std::optional<EventCounters> readEvents(const std::filesystem::path& file)
{
    if (file.empty())
        return std::nullopt;
    const auto text = systemfiles::read(file);
    if (!text)
        return std::nullopt;
    EventCounters counters;
    for (std::size_t i = 0; i < counters.keys.size(); ++i)
        counters.values[i] = systemfiles::numberAfterKey(*text, counters.keys[i]).value_or(0);
    return counters;
}

} // namespace

// Critical is tested first. Coming down from critical with full at 4 and some at 7, that test
// fails, but the second one holds, because any level above normal counts as a warning already
// held.
MemoryPressureLevel levelForStalls(double someAverage, double fullAverage, MemoryPressureLevel previous)
{
    if (fullStallCritical.holds(fullAverage, previous == Level::critical))
        return Level::critical;
    if (someStallWarning.holds(someAverage, previous != Level::normal))
        return Level::warning;
    return Level::normal;
}

MemoryPressureLevel levelForAvailableMemory(double availablePercent, MemoryPressureLevel previous)
{
    if (availableCritical.holds(availablePercent, previous == Level::critical))
        return Level::critical;
    if (availableWarning.holds(availablePercent, previous != Level::normal))
        return Level::warning;
    return Level::normal;
}

MemoryPressureSources MemoryPressureSources::system()
{
    MemoryPressureSources sources;
    // The group is the "0::" line of /proc/self/cgroup, relative to wherever
    // cgroup2 is mounted (/sys/fs/cgroup, or /sys/fs/cgroup/unified on hybrid
    // systems). The root group has no memory.events, and then none is used.
    const auto groups = systemfiles::read("/proc/self/cgroup");
    const auto mounts = systemfiles::read("/proc/self/mountinfo");
    if (!groups || !mounts)
        return sources;
    std::string group;
    for (const auto line : systemfiles::lines(*groups))
        if (line.starts_with("0::")) {
            // "0::/user.slice/app" leaves "/user.slice/app", whose leading slash lets it be
            // appended directly to the mount point.
            group = line.substr(3);
            break;
        }
    if (group.empty())
        return sources;
    for (const auto& entry : systemfiles::parseMountTable(*mounts)) {
        if (entry.fileSystemType != "cgroup2")
            continue;
        auto candidate = std::filesystem::path(entry.mountPoint + group) / "memory.events";
        std::error_code ignored;
        if (std::filesystem::exists(candidate, ignored))
            sources.cgroupEventsFile = std::move(candidate);
        // The first cgroup2 mount decides. If it has no such events file, the path stays empty and
        // readEvents() returns nothing.
        break;
    }
    return sources;
}

struct MemoryPressureMonitor::State {
    std::function<void(bool)> handler;
    MemoryPressureSources sources;
    Level stalls = Level::normal;
    Level available = Level::normal;
    std::optional<EventCounters> lastEvents;
    Level eventLevel = Level::normal;
    SerialQueue::Clock::time_point eventUntil{};
    Level reported = Level::normal;

    // The counters are running totals, so a level comes from their growth between two readings and
    // is then held for eventHold. A failed reading leaves lastEvents as it was, and the next good
    // one is compared with that.
    Level fromEvents(SerialQueue::Clock::time_point now)
    {
        if (auto counters = readEvents(sources.cgroupEventsFile)) {
            if (lastEvents) {
                Level raised = Level::normal;
                for (std::size_t i = 0; i < counters->values.size(); ++i)
                    if (counters->values[i] > lastEvents->values[i])
                        raised = std::max(raised, i == 0 ? Level::warning : Level::critical);
                if (raised != Level::normal) {
                    // A lesser event within the hold does not lower the level but does extend it:
                    // with a hold of 10 s, "max" seen at 100 s and "high" at 104 s keep critical
                    // until 114 s.
                    eventLevel = std::max(raised, now < eventUntil ? eventLevel : Level::normal);
                    eventUntil = now + sources.eventHold;
                }
            }
            lastEvents = counters;
        }
        if (now >= eventUntil)
            eventLevel = Level::normal;
        return eventLevel;
    }

    void sample(SerialQueue::Clock::time_point now)
    {
        Level level = Level::normal;
        if (const auto measured = readStalls(sources.pressureFile)) {
            stalls = levelForStalls(measured->some, measured->full, stalls);
            level = stalls;
        } else if (const auto fallback = availableMemoryLevel(sources.meminfoFile, available)) {
            available = *fallback;
            level = available;
        }
        level = std::max(level, fromEvents(now));
        if (level == reported)
            return;
        reported = level;
        // A step between warning and critical gets here too, so the owner can receive true twice
        // in a row.
        if (handler)
            handler(level != Level::normal); // last: the owner may destroy the monitor from here
    }

    void scheduleSample(SerialQueue& queue, const std::shared_ptr<State>& self)
    {
        // The next sample is booked before this one is taken, because the handler may destroy the
        // monitor, and `queue` with it, during sample(). The captured `self` keeps the State, and
        // the handler running from it, alive until the task ends.
        queue.scheduleAfter(sources.pollInterval, [self, &queue] {
            self->scheduleSample(queue, self);
            self->sample(queue.now());
        });
    }
};

MemoryPressureMonitor::MemoryPressureMonitor(std::function<void(bool)> handler)
    : MemoryPressureMonitor(std::move(handler), MemoryPressureSources::system())
{
}

MemoryPressureMonitor::MemoryPressureMonitor(std::function<void(bool)> handler, MemoryPressureSources sources,
                                             std::shared_ptr<QueueClock> clock)
    : state_(std::make_shared<State>()),
      queue_("com.orvel.memory-pressure", WorkPriority::utility, std::move(clock))
{
    state_->handler = std::move(handler);
    state_->sources = std::move(sources);
    // Counters are compared with this first reading, taken before the
    // constructor returns: events from before the monitor existed do not
    // count, the first one after it does.
    state_->lastEvents = readEvents(state_->sources.cgroupEventsFile);
    // scheduleAfter() changes the queue's timers without a lock, so the first booking has to be
    // made on the queue's thread.
    queue_.post([state = state_, queue = &queue_] {
        state->scheduleSample(*queue, state);
        state->sample(queue->now());
    });
}

MemoryPressureMonitor::~MemoryPressureMonitor() = default;

} // namespace orvel
