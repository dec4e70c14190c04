#include "OrvelCore/imaging/ImageProperties.h"

#include <charconv>
#include <cmath>

namespace orvel {

std::optional<double> PropertyValue::number() const
{
    if (!numbers.empty())
        return numbers.front();
    // The whole text must be one decimal number, read without the locale.
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+') {
        ++begin; // from_chars refuses a leading plus; decimal text may carry one
        if (begin != end && *begin == '-')
            return std::nullopt;
    }
    double value = 0;
    auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end || begin == end)
        return std::nullopt;
    return value;
}

std::optional<std::array<double, 2>> PropertyValue::pair() const
{
    if (numbers.size() < 2 || !std::isfinite(numbers[0]) || !std::isfinite(numbers[1]))
        return std::nullopt;
    return std::array<double, 2>{numbers[0], numbers[1]};
}

} // namespace orvel
