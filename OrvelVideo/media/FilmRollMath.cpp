/*
 * Timeline arithmetic on plain seconds, in independent functions that keep no state and answer
 * unusable input with a fallback or empty value instead of throwing.
 */
#include "OrvelVideo/media/FilmRollMath.h"

#include <array>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>

namespace orvel::FilmRollMath {

std::optional<std::size_t> index(double seconds, std::span<const double> durations)
{
    // -0 compares equal to 0 and so passes.
    if (!std::isfinite(seconds) || seconds < 0 || durations.empty())
        return std::nullopt;
    double total = 0;
    // With durations 2 and 3, a time of 2 is not below the first total of 2 but is below 5, so it
    // gives index 1.
    for (std::size_t i = 0; i < durations.size(); ++i) {
        total += durations[i];
        if (seconds < total)
            return i;
    }
    if (seconds <= total + 0.000001)
        return durations.size() - 1;
    return std::nullopt;
}

double tickStep(double pixelsPerSecond)
{
    static constexpr std::array<double, 14> steps{0.1, 0.2, 0.5, 1,   2,   5,   10,
                                                  15,  30,  60,  120, 300, 600, 1800};
    // Ascending order makes the first match the finest step: at 100 pixels per second 0.5 gives
    // 50, too little, and 1 gives 100.
    for (const double step : steps) {
        if (pixelsPerSecond * step >= 64)
            return step;
    }
    return 3600;
}

MediaTime snapped(double seconds, MediaTime frameDuration)
{
    constexpr double most = std::numeric_limits<std::int32_t>::max();
    const double quotient = std::floor(seconds / frameDuration.seconds());
    double frame = 0;
    // NaN fails every comparison and would otherwise end as frame 0, so it has its own test. The
    // limit also keeps the cast below within range.
    if (std::isnan(quotient) || quotient >= most)
        frame = most;
    else if (quotient > 0)
        frame = quotient;
    return multiplied(frameDuration, static_cast<std::int64_t>(frame));
}

std::string label(double seconds)
{
    long long m = 0;
    if (std::isfinite(seconds) && seconds > 0) {
        // std::round rounds halves away from zero; the clamp keeps absurd
        // times printable instead of overflowing.
        const double rounded = std::round(seconds * 1000);
        m = rounded >= 9.2e18 ? 9200000000000000000LL : static_cast<long long>(rounded);
    }
    // 3661.5 s is 3,661,500 ms: 1 hour, 61 - 60 = 1 minute, 3661 - 60 * 61 = 1 second and 500 ms,
    // shown as 01:01:01.500.
    const long long hours = m / 3600000;
    const long long minutes = m / 60000 - 60 * hours;
    const long long secs = m / 1000 - 60 * (m / 60000);
    const long long millis = m % 1000;
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%02lld:%02lld:%02lld.%03lld", hours, minutes, secs, millis);
    return text.data();
}

} // namespace orvel::FilmRollMath
