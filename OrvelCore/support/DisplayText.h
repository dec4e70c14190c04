#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvel {

// The longest run without white space (a path, a file name) and the longest
// message an alert or a status line shows, in code points.
inline constexpr std::size_t maxDisplayedRun = 160;
inline constexpr std::size_t maxDisplayedMessage = 1000;

// A message as an alert or a status line may show it: each run without
// white space longer than maxDisplayedRun keeps its start and its end around
// an ellipsis, and a message still longer than maxDisplayedMessage keeps its
// start and its end the same way. Cuts fall between code points; a message
// within the limits comes back as it is. Laying out a text of megabytes
// would hold the interface for minutes.
std::string shortenedForDisplay(std::string_view message);

} // namespace orvel
