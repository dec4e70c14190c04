#pragma once

#include <cstdint>

namespace orvel {

// A media time as a rational number of seconds, value / timescale, the way
// containers and codecs count them (a frame duration of 1001/30000 s stays
// exact). Only a positive timescale makes a numeric time.
struct MediaTime {
    std::int64_t value = 0;
    std::int32_t timescale = 0;

    bool isNumeric() const { return timescale > 0; }
    double seconds() const { return static_cast<double>(value) / static_cast<double>(timescale); }

    // Compares the representation: 1/25 and 2/50 differ.
    bool operator==(const MediaTime&) const = default;
};

} // namespace orvel
