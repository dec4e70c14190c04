#pragma once

#include <optional>
#include <string_view>

namespace orvel {

// Reads the whole text as a 32-bit float by the C library's rules in the "C"
// locale, whatever locale the process runs in: optional sign ("+" or "-"),
// decimal digits with optional fraction and exponent, hexadecimal floating
// forms ("0x1p-1"), and "inf"/"nan" spellings. Gives nothing unless every
// character is used. Values too large become infinity and tiny ones round
// towards zero, as strtof does; callers that need finite values check.
std::optional<float> parseCFloat(std::string_view text);
// The same for a 64-bit double, by strtod's rules.
std::optional<double> parseCDouble(std::string_view text);

} // namespace orvel
