#pragma once

#include "OrvelVideo/media/MediaTime.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace orvel::FilmRollMath {

// The clip of the roll that `seconds` falls in, given the clip durations in
// roll order. A time on a boundary belongs to the later clip; the end of the
// roll, and up to a microsecond past it, to the last. None for a time that is
// not finite, a negative time and an empty roll.
std::optional<std::size_t> index(double seconds, std::span<const double> durations);

// Seconds between two ticks of the timeline ruler at a scale of
// `pixelsPerSecond`, so that ticks are at least 64 points apart.
double tickStep(double pixelsPerSecond);

// The start of the frame that contains `seconds`, as a multiple of
// `frameDuration` at its timescale (frame numbers clamped to 0 ... 2^31 - 1).
MediaTime snapped(double seconds, MediaTime frameDuration);

// "HH:MM:SS.mmm", hours unwrapped; negative and non-finite times read 0.
std::string label(double seconds);

} // namespace orvel::FilmRollMath
