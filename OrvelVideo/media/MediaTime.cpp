/*
 * Adds, scales and converts rational times in 128-bit integers and narrows to 64 bits only at the
 * end, in fromWide(). Operands are first tested with isNumeric(), and failure is reported by
 * returning the default, non-numeric time, which then carries through further arithmetic.
 */
#include "OrvelVideo/media/MediaTime.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace orvel {
namespace {

using Wide = __int128;

constexpr Wide int64Min = std::numeric_limits<std::int64_t>::min();
constexpr Wide int64Max = std::numeric_limits<std::int64_t>::max();

MediaTime invalid()
{
    return {};
}

// numerator / denominator (denominator > 0), halves away from zero.
Wide divideRounded(Wide numerator, Wide denominator)
{
    const Wide magnitude = numerator < 0 ? -numerator : numerator;
    // Adding half the denominator before truncating rounds up from the half: 5 / 2 gives (5 + 1) /
    // 2 = 3, and working on the magnitude makes -5 / 2 give -3.
    const Wide quotient = (magnitude + denominator / 2) / denominator;
    // An even denominator splits exactly at the half; an odd one never does.
    return numerator < 0 ? -quotient : quotient;
}

MediaTime fromWide(Wide value, std::int32_t timescale)
{
    if (value < int64Min || value > int64Max)
        return invalid();
    return {static_cast<std::int64_t>(value), timescale};
}

// Both values at one common timescale, exact when the least common multiple
// fits, otherwise the larger scale with rounding.
MediaTime combine(MediaTime a, MediaTime b, int sign)
{
    if (!a.isNumeric() || !b.isNumeric())
        return invalid();
    // Widened to 64 bits first, as two 32-bit timescales can have a multiple near 2^62. Timescales
    // 25 and 30 give 150, so 1/25 + 1/30 becomes 6/150 + 5/150 = 11/150.
    const std::int64_t lcm =
        std::lcm(static_cast<std::int64_t>(a.timescale), static_cast<std::int64_t>(b.timescale));
    std::int32_t scale = 0;
    if (lcm <= std::numeric_limits<std::int32_t>::max())
        scale = static_cast<std::int32_t>(lcm);
    else
        scale = std::max(a.timescale, b.timescale);
    // A 64-bit value times a positive 32-bit scale stays within 2^94 in magnitude, so neither
    // product can overflow.
    const Wide left = divideRounded(static_cast<Wide>(a.value) * scale, a.timescale);
    const Wide right = divideRounded(static_cast<Wide>(b.value) * scale, b.timescale);
    return fromWide(sign > 0 ? left + right : left - right, scale);
}

} // namespace

MediaTime MediaTime::fromSeconds(double seconds, std::int32_t timescale)
{
    if (timescale <= 0 || !std::isfinite(seconds))
        return invalid();
    const double ticks = std::round(seconds * static_cast<double>(timescale));
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (!(ticks > -9223372036854775808.0 && ticks < 9223372036854775808.0))
        return invalid();
    return {static_cast<std::int64_t>(ticks), timescale};
}

std::strong_ordering compare(MediaTime a, MediaTime b)
{
    if (!a.isNumeric() || !b.isNumeric()) {
        if (!a.isNumeric() && !b.isNumeric())
            return std::strong_ordering::equal;
        return a.isNumeric() ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    // Both timescales are positive here, so cross-multiplying keeps the order: 1/25 and 2/50 both
    // give 50.
    const Wide left = static_cast<Wide>(a.value) * b.timescale;
    const Wide right = static_cast<Wide>(b.value) * a.timescale;
    return left <=> right;
}

MediaTime add(MediaTime a, MediaTime b)
{
    return combine(a, b, 1);
}

MediaTime subtract(MediaTime a, MediaTime b)
{
    return combine(a, b, -1);
}

MediaTime multiplied(MediaTime time, std::int64_t factor)
{
    if (!time.isNumeric())
        return invalid();
    return fromWide(static_cast<Wide>(time.value) * factor, time.timescale);
}

MediaTime convertScale(MediaTime time, std::int32_t timescale)
{
    if (!time.isNumeric() || timescale <= 0)
        return invalid();
    // Multiplying before dividing keeps the fraction for the rounding: 1001/30000 at timescale
    // 1000 is 1,001,000 / 30,000 = 33.37, so 33.
    return fromWide(divideRounded(static_cast<Wide>(time.value) * timescale, time.timescale), timescale);
}

} // namespace orvel
