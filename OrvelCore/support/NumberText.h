#pragma once

#include <optional>
#include <string_view>

namespace orvel {

// Reads a whole text as a double, independent of the process locale: an
// optional sign, then a decimal number with optional fraction and exponent,
// or "inf", "infinity" or "nan" (any letter case). Leading or trailing
// spaces, a comma as decimal point, any other character, or a magnitude
// beyond the double range make the text unreadable.
std::optional<double> parseDouble(std::string_view text);

} // namespace orvel
