#pragma once

#include "OrvelCore/services/SerialQueue.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

namespace orvel {

// Where the monitor reads the system's state. system() names the kernel's own
// files; tests point it at files of their own.
struct MemoryPressureSources {
    // Pressure-stall information ("some avg10=…" and "full avg10=…" lines).
    std::filesystem::path pressureFile = "/proc/pressure/memory";
    // The process's cgroup v2 event counters; none when empty or missing.
    std::filesystem::path cgroupEventsFile;
    // Read only while the pressure file cannot be read (kernels without PSI).
    std::filesystem::path meminfoFile = "/proc/meminfo";
    std::chrono::milliseconds pollInterval{1000};
    // How long a cgroup event keeps its level up after the last one.
    std::chrono::milliseconds eventHold{10000};

    // The kernel's files, with the memory.events of the cgroup v2 group the
    // process runs in when there is one.
    static MemoryPressureSources system();
};

enum class MemoryPressureLevel { normal, warning, critical };

// The level that the kernel's pressure-stall averages over the last 10 s mean
// (percentages of time: "some" when at least one task waited for memory,
// "full" when every runnable task did). Warning from some ≥ 10 %; critical
// from full ≥ 10 %, when the system is thrashing. A level, once reached, is
// kept until its figure falls below half of that (5 %), so that a value
// hovering at a threshold does not make owners trim and refill their caches
// over and over.
MemoryPressureLevel levelForStalls(double someAverage, double fullAverage, MemoryPressureLevel previous);

// The level for systems without stall information, from MemAvailable as a
// percentage of MemTotal: warning below 10 %, critical below 5 %, each kept
// until the figure is back at 1.5 times that (15 % and 7.5 %).
MemoryPressureLevel levelForAvailableMemory(double availablePercent, MemoryPressureLevel previous);

// Relays memory pressure to an owner that then trims its caches. The level is
// sampled every pollInterval and the handler is called on each change of
// level, with true for warning or critical and false on the return to normal,
// on the monitor's queue "com.orvel.memory-pressure", never on the thread that
// made the monitor. Nothing is reported while the level stays normal.
//
// The level comes from the stall information (levelForStalls), or where the
// kernel has none from the available memory (levelForAvailableMemory). The
// cgroup's events come on top of either: a new "high" event (the group was
// throttled above its soft limit) raises the level to warning, a new "max",
// "oom", "oom_kill" or "oom_group_kill" to critical, for eventHold after the
// last one.
//
// Destroying the monitor stops it; no call is made after the destructor
// returns (unless it runs inside the handler, which then is the last call).
class MemoryPressureMonitor {
public:
    explicit MemoryPressureMonitor(std::function<void(bool underPressure)> handler);
    // Sampling and the event hold run on `clock` (the steady clock when none
    // is given).
    MemoryPressureMonitor(std::function<void(bool underPressure)> handler, MemoryPressureSources sources,
                          std::shared_ptr<QueueClock> clock = nullptr);
    ~MemoryPressureMonitor();
    MemoryPressureMonitor(const MemoryPressureMonitor&) = delete;
    MemoryPressureMonitor& operator=(const MemoryPressureMonitor&) = delete;

private:
    struct State;

    std::shared_ptr<State> state_;
    SerialQueue queue_; // after state_: it stops before the state goes
};

} // namespace orvel
