#pragma once

#include <optional>
#include <string_view>

namespace orvel {

// Reads a whole text as a double, independent of the process locale: an
// optional sign, then a decimal number with optional fraction and exponent,
// a hexadecimal float ("0x1.8p1"), "inf", "infinity" or "nan" (any letter
// case). Leading or trailing spaces, a comma as decimal point, or any other
// character make the text unreadable. Magnitudes beyond the double range read
// as infinity, tiny ones as zero.
std::optional<double> parseDouble(std::string_view text);

} // namespace orvel
