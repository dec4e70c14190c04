#pragma once

#include <atomic>

namespace orvel {

// Stops a running export (or export preview) at its next check: the user's
// cancel sets it from the interface thread, the export reads it from its
// own.
struct VideoExportCancellation {
    std::atomic<bool> cancelled{false};
    void cancel() { cancelled = true; }
    bool isCancelled() const { return cancelled; }
};

} // namespace orvel
