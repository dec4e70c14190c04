#pragma once

#include <compare>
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

    // Compares the representation: 1/25 and 2/50 differ. Use compare() for
    // the times themselves.
    bool operator==(const MediaTime&) const = default;

    // A time of `seconds` at `timescale`, rounded to the nearest tick (halves
    // away from zero). Not numeric when the result does not fit or the
    // seconds are not finite.
    static MediaTime fromSeconds(double seconds, std::int32_t timescale);
};

// Exact comparison of the times (cross-multiplied without overflow): 1/25
// equals 2/50. A time that is not numeric equals any other such time and is
// greater than every numeric one.
std::strong_ordering compare(MediaTime a, MediaTime b);

// The sum and difference, exact when the least common multiple of the two
// timescales fits a timescale, otherwise at the larger of them with halves
// rounded away from zero. Not numeric when either operand is not, or when the
// result overflows.
MediaTime add(MediaTime a, MediaTime b);
MediaTime subtract(MediaTime a, MediaTime b);

// `time` times `factor` at the same timescale; not numeric on overflow.
MediaTime multiplied(MediaTime time, std::int64_t factor);

// The same time at another (positive) timescale, halves rounded away from
// zero; not numeric when it does not fit or either timescale is not positive.
MediaTime convertScale(MediaTime time, std::int32_t timescale);

} // namespace orvel
