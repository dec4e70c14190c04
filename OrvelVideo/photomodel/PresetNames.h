#pragma once

#include <string>
#include <string_view>

namespace orvel::presetnames {

inline constexpr std::size_t maximumLength = 120;

// The text without white space and line breaks (Unicode's) at either end.
std::string trimmed(std::string_view text);

// The name a preset is saved under: trimmed, then cut to its first 120
// user-perceived characters.
std::string savedName(std::string_view name);

// Whether a name can be saved: not blank once trimmed and at most 120
// user-perceived characters.
bool acceptable(std::string_view name);

// Orders names as a file browser does: case-insensitive, runs of digits by
// their value ("Look 1" < "look 2" < "Look 10"). Negative, 0 or positive.
int compare(std::string_view a, std::string_view b);

} // namespace orvel::presetnames
