/*
 * Turns a float or double into its shortest round-trip text through one template, which settles
 * the special values first and then picks fixed or exponent form by magnitude.
 */
#include "OrvelCore/support/FloatText.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace orvel {
namespace {

template <typename Float>
std::string format(Float value, Float exponentAbove)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    // Zero would otherwise count as below 1e-4 and come out in exponent form.
    if (value == 0)
        return std::signbit(value) ? "-0.0" : "0.0";

    char buffer[64];
    const Float magnitude = std::fabs(value);
    if (magnitude < Float(1e-4) || magnitude > exponentAbove) {
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
        return std::string(buffer, result.ptr);
    }
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    // Fixed form writes 2 as "2", which becomes "2.0"; 0.5 already has its point.
    if (text.find('.') == std::string::npos)
        text += ".0";
    return text;
}

} // namespace

std::string shortestText(float value) { return format<float>(value, 16777216.0f); }
std::string shortestText(double value) { return format<double>(value, 9007199254740992.0); }

} // namespace orvel
